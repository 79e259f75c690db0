/*
 * Keeps the viewer's outgoing queue. Add merges a message into a queued one or inserts it, Take
 * lends the head out until Written drops it or Returned puts it back first, and TakeAll hands
 * everything back in order.
 */
#include "Outbox.h"

#include <algorithm>
#include <iterator>

namespace vl::ipc {

void Outbox::Add(OutgoingMessage message) {
    if (message.mergeKey) {
        const auto same = std::find_if(queue_.begin(), queue_.end(), [&](const OutgoingMessage& queued) {
            return queued.id == message.id && queued.mergeKey == message.mergeKey;
        });
        // In its place: a save stays ahead of the reload notice that followed it.
        if (same != queue_.end()) {
            *same = std::move(message);
            return;
        }
    }
    auto at = queue_.end();
    // A non-final message slips in before a final one at the tail: with [save, quit] queued,
    // adding a reload gives [save, reload, quit]. A second final message is appended after the
    // first.
    if (!message.final && !queue_.empty() && queue_.back().final) at = std::prev(at);
    queue_.insert(at, std::move(message));
}

OutgoingMessage* Outbox::Take() {
    if (taken_ || queue_.empty()) return nullptr;
    taken_ = std::move(queue_.front());
    queue_.pop_front();
    return &*taken_;
}

void Outbox::Written() {
    taken_.reset();
}

void Outbox::Returned() {
    if (!taken_) return;
    queue_.push_front(std::move(*taken_));
    taken_.reset();
}

bool Outbox::Remove(std::uint32_t sequence) {
    const auto it = std::find_if(queue_.begin(), queue_.end(), [&](const OutgoingMessage& queued) {
        return queued.kind == MessageKind::Send && queued.sequence == sequence;
    });
    if (it == queue_.end()) return false;
    queue_.erase(it);
    return true;
}

std::vector<OutgoingMessage> Outbox::TakeAll() {
    // The taken message goes back to the front first, so it leads the returned list.
    Returned();
    std::vector<OutgoingMessage> all(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    return all;
}

}  // namespace vl::ipc
