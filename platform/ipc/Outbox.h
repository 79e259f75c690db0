#pragma once
// What the viewer has for its host and has not yet put into the channel, in the
// order it goes. A message with a merge key stands for the latest state of one
// thing (the camera, the date, one stored setting): a newer one of the same id
// and key takes the place of the one still queued, so the queue stays small
// however long the host does not read, and the latest always goes. One without
// a key (a reload notice, a request) is kept as it is. The final message (the
// quit notice) stays last: what is added after it goes before it.
//
// Not thread-safe: its owner guards it (ViewerLink, under its lock).

#include "MessageChannel.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vl::ipc {

struct OutgoingMessage {
    std::uint32_t id = 0;
    MessageKind kind = MessageKind::Post;
    std::uint32_t sequence = 0;  // a send's, for its reply
    std::vector<std::uint8_t> payload;
    std::optional<std::string> mergeKey;
    bool final = false;
};

class Outbox {
public:
    void Add(OutgoingMessage message);
    // Nothing queued, and nothing being written.
    bool Empty() const { return queue_.empty() && !taken_; }
    // The next message to write (null when none, or while one is taken). It leaves
    // the queue until Written or Returned: nothing merges into it meanwhile, and a
    // newer one of its key goes after it.
    OutgoingMessage* Take();
    void Written();
    // Not written: it goes first again.
    void Returned();
    // Drops a queued send whose asker gave up; false when it is not queued (taken or gone).
    bool Remove(std::uint32_t sequence);
    // Everything not written, in order (the taken one first), and the outbox empty.
    std::vector<OutgoingMessage> TakeAll();

private:
    std::deque<OutgoingMessage> queue_;
    std::optional<OutgoingMessage> taken_;
};

}  // namespace vl::ipc
