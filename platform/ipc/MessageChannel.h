#pragma once
// The message channel between the host process and the viewer, in place of window
// messages: one end of a socketpair(AF_UNIX, SOCK_SEQPACKET) in each process.
// A message is {id, kind, sequence, status, length, payload} plus, when asked, a few
// descriptors. Payloads above a few pages travel in a memfd passed with the message.

#include "Event.h"
#include "UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace vl::ipc {

enum class MessageKind : std::uint8_t { Post = 1, Send = 2, Reply = 3 };

// status of a Reply: 0 means "no data" (the protocol's result 0), 1 means the payload is the answer.
inline constexpr std::int32_t kReplyNoData = 0;
inline constexpr std::int32_t kReplyData = 1;

struct Message {
    std::uint32_t id = 0;
    MessageKind kind = MessageKind::Post;
    std::uint32_t sequence = 0;
    std::int32_t status = kReplyNoData;
    std::vector<std::uint8_t> payload;
    std::vector<UniqueFd> descriptors;
};

enum class ReadResult {
    Received,   // message filled
    Nothing,    // nothing waits
    Malformed,  // a message that breaks the framing was read and dropped
    HungUp,     // the other end is closed
    Failed,
};

enum class WriteResult {
    Written,
    NoRoom,   // the socket is full: the other end has not read for a while
    Refused,  // this message cannot be written (too large, or its payload's file could not be made)
    HungUp,   // the other end is closed, or the socket failed
};

class MessageChannel {
public:
    static constexpr std::size_t kMaxDescriptors = 4;
    static constexpr std::size_t kInlinePayload = 16 * 1024;
    static constexpr std::size_t kMaxPayload = 512u * 1024 * 1024;

    MessageChannel() = default;
    // Both ends close on exec; the one handed to the viewer is let through by the spawn.
    static bool CreatePair(UniqueFd& first, UniqueFd& second);
    // Takes a descriptor that must be a connected AF_UNIX SOCK_SEQPACKET socket;
    // any other descriptor is left open and an invalid channel returned.
    static MessageChannel Adopt(UniqueFd fd);

    bool Valid() const { return fd_.Valid(); }
    int Descriptor() const { return fd_.Get(); }
    // The process at the other end as the kernel recorded it; -1 when unknown.
    int PeerProcessId() const;

    // Writes one whole message, waiting up to timeout for room in the socket.
    // The descriptors are duplicated into the receiver; the caller keeps its own.
    bool Write(std::uint32_t id, MessageKind kind, std::uint32_t sequence, std::int32_t status,
               std::span<const std::uint8_t> payload, std::span<const int> descriptors,
               std::chrono::milliseconds timeout) const;
    // The same without waiting: written whole or not at all.
    WriteResult WriteNow(std::uint32_t id, MessageKind kind, std::uint32_t sequence, std::int32_t status,
                         std::span<const std::uint8_t> payload, std::span<const int> descriptors = {}) const;
    // Reads one waiting message without blocking. What the other end wrote before
    // it closed is read first, also when it closed with messages of ours unread.
    ReadResult Read(Message& message);
    // Waits until a message waits (Signalled) or the other end hangs up.
    WaitResult WaitReadable(std::chrono::milliseconds timeout) const;
    // How many bytes of written messages the other end may leave unread before a
    // write finds no room (the kernel counts each message's bookkeeping too).
    bool LimitUnread(int bytes) const;
    // Makes a waiting reader in another thread see a hang-up; Close releases the descriptor.
    void Shutdown() const;
    void Close() { fd_.Reset(); }

private:
    explicit MessageChannel(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace vl::ipc
