/*
 * Sends and receives framed messages over a Unix sequenced-packet socket, so each recvmsg returns
 * exactly one message. A message is a 20-byte Header followed by its payload inline. When the
 * payload exceeds kInlinePayload, the header goes alone and the payload is written into a memfd
 * passed as the first descriptor. Packet builds a message once: Write retries it until a deadline,
 * while WriteNow tries once. Read checks every header field and owns each received descriptor
 * before it decides.
 */
#include "MessageChannel.h"

#include "PollWait.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vl::ipc {
namespace {

// The only flag bit Read accepts; any other bit set makes the message Malformed.
constexpr std::uint8_t kPayloadInMemfd = 1;

struct Header {
    std::uint32_t id;
    std::uint8_t kind;
    std::uint8_t flags;
    std::uint16_t reserved;
    std::uint32_t sequence;
    std::int32_t status;
    std::uint32_t length;
};
// Both ends copy this struct byte for byte: 4+1+1+2+4+4+4 bytes leave no padding, and the assert
// keeps the layout at 20.
static_assert(sizeof(Header) == 20);

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes is treated as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAllAt(int fd, std::uint8_t* data, std::size_t size) {
    off_t at = 0;
    while (size > 0) {
        // pread at an explicit offset from zero ignores the file's own position, which the
        // sender's writes left at the end.
        const ssize_t n = ::pread(fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        // A file shorter than size reaches end of file (zero) and fails rather than leaving the
        // payload partly filled.
        if (n <= 0) return false;
        data += n;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool MessageChannel::CreatePair(UniqueFd& first, UniqueFd& second) {
    int fds[2];
    // SOCK_SEQPACKET keeps message boundaries, which Read relies on to see one header per receive.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return false;
    first.Reset(fds[0]);
    second.Reset(fds[1]);
    return true;
}

MessageChannel MessageChannel::Adopt(UniqueFd fd) {
    if (!fd) return {};
    // A descriptor that is no channel is not ours to close.
    int type = 0;
    socklen_t length = sizeof type;
    sockaddr_storage address {};
    socklen_t addressLength = sizeof address;
    if (::getsockopt(fd.Get(), SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET ||
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &addressLength) != 0 ||
        address.ss_family != AF_UNIX) {
        // Release keeps the unchecked descriptor open for whoever really owns it.
        fd.Release();
        return {};
    }
    // The viewer's own children must not inherit the channel.
    const int flags = ::fcntl(fd.Get(), F_GETFD);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFD, flags | FD_CLOEXEC) != 0) return {};
    return MessageChannel(std::move(fd));
}

int MessageChannel::PeerProcessId() const {
    ucred credentials {};
    socklen_t length = sizeof credentials;
    // Answers -1 when there is no socket or the kernel will not report the peer's credentials.
    if (!fd_ || ::getsockopt(fd_.Get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return -1;
    return credentials.pid;
}

namespace {

// One message made ready for the socket: the header, the payload inline or in a
// file of its own, and the descriptors. Sent whole or not at all.
class Packet {
public:
    // false when the message cannot be sent (too large, too many descriptors, no file for its payload).
    bool Prepare(std::uint32_t id, MessageKind kind, std::uint32_t sequence, std::int32_t status,
                 std::span<const std::uint8_t> payload, std::span<const int> descriptors) {
        // One descriptor slot is always reserved for a possible payload file, so callers may pass
        // at most kMaxDescriptors - 1 of their own.
        if (payload.size() > MessageChannel::kMaxPayload || descriptors.size() + 1 > MessageChannel::kMaxDescriptors)
            return false;
        header_ = {id, static_cast<std::uint8_t>(kind), 0, 0, sequence, status, static_cast<std::uint32_t>(payload.size())};
        // A large payload goes into its own memfd, so the socket never holds more than a header.
        if (payload.size() > MessageChannel::kInlinePayload) {
            payloadFile_.Reset(::memfd_create("VL_Answer", MFD_CLOEXEC));
            if (!payloadFile_ || !WriteAll(payloadFile_.Get(), payload.data(), payload.size())) return false;
            header_.flags = kPayloadInMemfd;
            // The payload file goes first; Read takes received.front() as the file whenever the
            // flag is set.
            fds_[fdCount_++] = payloadFile_.Get();
            // Emptying the span makes SendOnce send the header alone, as Read expects for a
            // file-borne payload.
            payload = {};
        }
        for (int d : descriptors) fds_[fdCount_++] = d;
        // Only the caller's payload is referred to here, not copied, so it must outlive the
        // Packet; Write and WriteNow send it within the same call.
        payload_ = payload;
        return true;
    }

    // The number sendmsg answered; errno tells why not.
    ssize_t SendOnce(int socket) {
        iovec parts[2] = {{&header_, sizeof header_},
                          {const_cast<std::uint8_t*>(payload_.data()), payload_.size()}};
        msghdr msg {};
        msg.msg_iov = parts;
        // An empty payload sends one iovec rather than a zero-length second part.
        msg.msg_iovlen = payload_.empty() ? 1 : 2;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * MessageChannel::kMaxDescriptors)] = {};
        if (fdCount_ > 0) {
            msg.msg_control = control;
            // The buffer has room for the maximum, but the control length covers only the
            // descriptors actually sent, so the peer counts them right.
            msg.msg_controllen = CMSG_SPACE(sizeof(int) * fdCount_);
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int) * fdCount_);
            std::memcpy(CMSG_DATA(c), fds_, sizeof(int) * fdCount_);
        }
        ssize_t n;
        do {
            // MSG_DONTWAIT leaves waiting to the callers. MSG_NOSIGNAL turns a closed peer into an
            // EPIPE error rather than a SIGPIPE.
            n = ::sendmsg(socket, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

private:
    Header header_ {};
    std::span<const std::uint8_t> payload_;
    // Kept open until the Packet is destroyed; once sendmsg succeeds, the message in flight holds
    // its own reference to the file.
    UniqueFd payloadFile_;
    int fds_[MessageChannel::kMaxDescriptors] = {};
    std::size_t fdCount_ = 0;
};

bool NoRoom(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

bool MessageChannel::Write(std::uint32_t id, MessageKind kind, std::uint32_t sequence, std::int32_t status,
                           std::span<const std::uint8_t> payload, std::span<const int> descriptors,
                           std::chrono::milliseconds timeout) const {
    Packet packet;
    if (!fd_ || !packet.Prepare(id, kind, sequence, status, payload, descriptors)) return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (packet.SendOnce(fd_.Get()) >= 0) return true;
        if (!NoRoom(errno)) return false;
        // The cast truncates: with 0.6 ms left, left is 0 and the write gives up rather than poll
        // for nothing. A zero timeout allows exactly one attempt.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p {fd_.Get(), POLLOUT, 0};
        const int ready = PollUntil(&p, 1, left);
        // A hang-up or error while waiting for room means no retry can succeed.
        if (ready <= 0 || (p.revents & (POLLHUP | POLLERR))) return false;
    }
}

WriteResult MessageChannel::WriteNow(std::uint32_t id, MessageKind kind, std::uint32_t sequence, std::int32_t status,
                                     std::span<const std::uint8_t> payload, std::span<const int> descriptors) const {
    if (!fd_) return WriteResult::HungUp;
    Packet packet;
    if (!packet.Prepare(id, kind, sequence, status, payload, descriptors)) return WriteResult::Refused;
    if (packet.SendOnce(fd_.Get()) >= 0) return WriteResult::Written;
    // The peer is alive but has not read enough; the caller may try again later.
    if (NoRoom(errno)) return WriteResult::NoRoom;
    // A message larger than the socket could ever hold would never go.
    if (errno == EMSGSIZE || errno == ENOBUFS || errno == ENOMEM) return WriteResult::Refused;
    // Every other error, EPIPE among them, is taken as the peer being gone.
    return WriteResult::HungUp;
}

ReadResult MessageChannel::Read(Message& message) {
    if (!fd_) return ReadResult::Failed;
    // Room for a header and the largest inline payload, plus one byte.
    buffer_.resize(sizeof(Header) + kInlinePayload + 1);
    iovec part {buffer_.data(), buffer_.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
    msghdr msg {};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    bool reset = false;
    for (;;) {
        // MSG_CMSG_CLOEXEC marks received descriptors close-on-exec as they arrive, with no window
        // in between.
        n = ::recvmsg(fd_.Get(), &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n >= 0) break;
        if (errno == EINTR) continue;
        // The other end closed with messages of ours unread: the error comes once,
        // ahead of what it wrote before it closed, which is still there to read.
        if (errno == ECONNRESET && !reset) {
            reset = true;
            continue;
        }
        break;
    }
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::Nothing;
        if (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN) return ReadResult::HungUp;
        return ReadResult::Failed;
    }
    // Every descriptor that came along is owned from here on, so none leaks when
    // the message is refused (an empty message may carry some too).
    std::vector<UniqueFd> received;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // The descriptor count comes from the length beyond an empty control header: for example,
        // a length three ints longer than CMSG_LEN(0) yields 3.
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int d;
            std::memcpy(&d, CMSG_DATA(c) + i * sizeof(int), sizeof d);
            received.emplace_back(d);
        }
    }
    // Zero bytes with no descriptors is the peer's orderly close; zero bytes carrying descriptors
    // is no valid message.
    if (n == 0) return received.empty() ? ReadResult::HungUp : ReadResult::Malformed;
    // MSG_CTRUNC means descriptors were dropped for lack of room, and MSG_TRUNC means the packet
    // was cut, so either makes the message untrustworthy.
    if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || static_cast<std::size_t>(n) < sizeof(Header))
        return ReadResult::Malformed;

    Header header;
    std::memcpy(&header, buffer_.data(), sizeof header);
    // Only kinds 1 to 3 are accepted, and the declared length is checked before anything is sized
    // from it.
    if (header.kind < 1 || header.kind > 3 || (header.flags & ~kPayloadInMemfd) || header.length > kMaxPayload)
        return ReadResult::Malformed;

    // The previous contents are cleared first, so no field survives from an earlier message.
    message = Message {};
    message.id = header.id;
    message.kind = static_cast<MessageKind>(header.kind);
    message.sequence = header.sequence;
    message.status = header.status;
    if (header.flags & kPayloadInMemfd) {
        // A file-borne message is exactly the header, with its file first among the descriptors.
        if (static_cast<std::size_t>(n) != sizeof(Header) || received.empty()) return ReadResult::Malformed;
        struct stat st {};
        const int file = received.front().Get();
        // The file must be a regular file of exactly the declared length: with length 100000, a
        // file of 99999 or 100001 bytes is refused.
        if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(header.length))
            return ReadResult::Malformed;
        message.payload.resize(header.length);
        if (!ReadAllAt(file, message.payload.data(), header.length)) return ReadResult::Malformed;
        // The payload file is closed here, so message.descriptors holds only what the sender
        // passed on purpose.
        received.erase(received.begin());
    } else {
        // An inline message must match its header exactly: a length of 10 needs a 30-byte packet.
        if (static_cast<std::size_t>(n) != sizeof(Header) + header.length) return ReadResult::Malformed;
        message.payload.assign(buffer_.begin() + sizeof(Header), buffer_.begin() + n);
    }
    message.descriptors = std::move(received);
    return ReadResult::Received;
}

WaitResult MessageChannel::WaitReadable(std::chrono::milliseconds timeout) const {
    if (!fd_) return WaitResult::Failed;
    pollfd p {fd_.Get(), POLLIN, 0};
    const int ready = PollUntil(&p, 1, timeout);
    if (ready < 0) return WaitResult::Failed;
    if (ready == 0) return WaitResult::TimedOut;
    // POLLIN wins even alongside a hang-up, so messages sent before the close are still read.
    if (p.revents & POLLIN) return WaitResult::Signalled;
    // Ready without POLLIN means only a hang-up or error remains.
    return WaitResult::HungUp;
}

bool MessageChannel::LimitUnread(int bytes) const {
    // Caps the socket's send buffer, which for a Unix socket bounds how much can sit unread at the
    // peer before writes find no room.
    return fd_ && ::setsockopt(fd_.Get(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

void MessageChannel::Shutdown() const {
    // Both directions end while the descriptor stays open: the peer's Read then answers HungUp
    // once it has drained what was sent.
    if (fd_) ::shutdown(fd_.Get(), SHUT_RDWR);
}

}  // namespace vl::ipc
