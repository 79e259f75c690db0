// libFuzzer target: arbitrary packets, with and without passed descriptors, read by
// the channel's framing as the other process would send them. Every message must be
// refused or taken whole, and no descriptor that came along may stay open after it.

#include "platform/ipc/MessageChannel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace vl::ipc;

int OpenDescriptors() {
    int count = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr) ++count;
        ::closedir(d);
    }
    return count;
}

// One packet as the fuzzer describes it: [flags][length: 2 bytes][bytes...].
// flags bits 0-2: descriptors to pass (0-7); bit 3: the first is a memfd whose size
// is the next 2 bytes x 16; otherwise they are /dev/null.
bool SendPacket(int socket, const std::uint8_t*& data, std::size_t& size) {
    if (size < 3) return false;
    const std::uint8_t flags = data[0];
    std::size_t length = data[1] | (data[2] << 8);
    data += 3, size -= 3;
    std::size_t memfdSize = 0;
    if ((flags & 8) && size >= 2) {
        memfdSize = (data[0] | (data[1] << 8)) * 16u;
        data += 2, size -= 2;
    }
    length = std::min(length, size);

    std::vector<int> passed;
    const int count = flags & 7;
    for (int i = 0; i < count; ++i) {
        int fd;
        if (i == 0 && (flags & 8)) {
            fd = ::memfd_create("fuzz", MFD_CLOEXEC);
            if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(memfdSize)) != 0) {
                ::close(fd);
                fd = -1;
            }
        } else {
            fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        if (fd >= 0) passed.push_back(fd);
    }

    iovec part {const_cast<std::uint8_t*>(data), length};
    msghdr msg {};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    std::vector<char> control(CMSG_SPACE(sizeof(int) * 8));
    if (!passed.empty()) {
        msg.msg_control = control.data();
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * passed.size());
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * passed.size());
        std::memcpy(CMSG_DATA(c), passed.data(), sizeof(int) * passed.size());
    }
    const bool sent = ::sendmsg(socket, &msg, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0;
    for (int fd : passed) ::close(fd);
    data += length, size -= length;
    return sent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int before = OpenDescriptors();
    {
        UniqueFd ours, theirs;
        if (!MessageChannel::CreatePair(ours, theirs)) std::abort();
        const int sender = theirs.Get();
        MessageChannel channel = MessageChannel::Adopt(std::move(ours));
        if (!channel.Valid()) std::abort();
        for (int packets = 0; packets < 64 && SendPacket(sender, data, size); ++packets) {
            Message message;
            for (;;) {
                const ReadResult r = channel.Read(message);
                if (r != ReadResult::Received && r != ReadResult::Malformed) break;
                if (r == ReadResult::Received &&
                    (message.payload.size() > MessageChannel::kMaxPayload ||
                     message.descriptors.size() > MessageChannel::kMaxDescriptors))
                    std::abort();
                message = Message {};
            }
        }
    }
    // Everything the messages brought along has been closed with them.
    if (OpenDescriptors() != before) std::abort();
    return 0;
}
