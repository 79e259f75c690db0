#include "ViewerLink.h"

#include "HostWatch.h"
#include "PollWait.h"

#include <algorithm>
#include <cstdio>

namespace vl::ipc {
namespace {

constexpr std::chrono::milliseconds kReplyWriteLimit(1000);
// What the host may leave unread in the channel: a few dozen small messages, room
// for an answer or a save whole (a larger one travels in a file of its own).
// More would only leave the host stale cameras to read after a stop; what does
// not fit waits merged in the queue, and a host that makes no room soon shows busy.
constexpr int kUnreadRoom = 16 * 1024;

}  // namespace

ViewerLink::~ViewerLink() { Stop(); }

void ViewerLink::SetBusyHandler(BusyHandler handler, std::chrono::milliseconds delay) {
    busyHandler_ = std::move(handler);
    busyDelay_ = delay;
}

bool ViewerLink::Start(MessageChannel channel, Handler handler, HostGoneHandler hostGone, int hostProcessId) {
    Stop();
    if (!channel.Valid()) return false;
    stop_ = Event::Create();
    wake_ = Event::Create();
    if (!stop_.Valid() || !wake_.Valid()) return false;
    channel_ = std::move(channel);
    channel_.LimitUnread(kUnreadRoom);
    handler_ = std::move(handler);
    hostGone_ = std::move(hostGone);
    hostProcess_ = WatchHostProcess(hostProcessId);
    hungUp_ = false;
    busy_ = false;
    blockedSince_.reset();
    {
        std::lock_guard lock(mutex_);
        outbox_.TakeAll();
    }
    running_ = true;
    try {
        reader_ = std::thread(&ViewerLink::ReadLoop, this);
    } catch (...) {
        running_ = false;
        channel_.Close();
        return false;
    }
    return true;
}

void ViewerLink::Stop() {
    std::map<std::uint32_t, Pending> dropped;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        dropped.swap(asks_);
        changed_.notify_all();
    }
    if (reader_.joinable()) {
        stop_.Set();
        reader_.join();
    }
    hungUp_ = true;
    {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    channel_.Close();
}

std::uint32_t ViewerLink::NextSequence() {
    const std::uint32_t sequence = nextSequence_++;
    if (nextSequence_ == 0) nextSequence_ = 1;
    return sequence;
}

bool ViewerLink::Post(std::uint32_t id, std::vector<std::uint8_t> payload, std::optional<std::string> mergeKey,
                      bool final) {
    {
        std::lock_guard lock(mutex_);
        if (!running_ || hungUp_) return false;
        outbox_.Add({id, MessageKind::Post, 0, std::move(payload), std::move(mergeKey), final});
    }
    wake_.Set();
    return true;
}

bool ViewerLink::Ask(std::uint32_t id, std::vector<std::uint8_t> payload, std::chrono::milliseconds timeout,
                     Answered answered) {
    {
        std::lock_guard lock(mutex_);
        if (!running_ || hungUp_) return false;
        const std::uint32_t sequence = NextSequence();
        asks_[sequence] = {Clock::now() + timeout, std::move(answered)};
        outbox_.Add({id, MessageKind::Send, sequence, std::move(payload), std::nullopt, false});
    }
    // Also when the queue was not empty: the reader's next look may come later than this time limit.
    wake_.Set();
    return true;
}

std::optional<ViewerLink::Reply> ViewerLink::Send(std::uint32_t id, std::span<const std::uint8_t> payload,
                                                  std::chrono::milliseconds timeout) {
    struct Waiter {
        bool done = false;
        std::optional<Reply> reply;
    };
    const auto waiter = std::make_shared<Waiter>();
    const auto deadline = Clock::now() + timeout;
    const bool asked = Ask(id, std::vector<std::uint8_t>(payload.begin(), payload.end()), timeout,
                           [this, waiter](std::optional<Reply> reply) {
                               std::lock_guard lock(mutex_);
                               waiter->reply = std::move(reply);
                               waiter->done = true;
                               changed_.notify_all();
                           });
    if (!asked) return std::nullopt;
    std::unique_lock lock(mutex_);
    // The reader answers it with nothing at the deadline; the wait's own is for a reader that stopped meanwhile.
    changed_.wait_until(lock, deadline, [&] { return waiter->done || !running_; });
    return std::move(waiter->reply);
}

bool ViewerLink::Answer(std::uint32_t id, std::uint32_t sequence, std::int32_t status,
                        std::span<const std::uint8_t> payload) {
    if (hungUp_) return false;
    return channel_.Write(id, MessageKind::Reply, sequence, status, payload, {}, kReplyWriteLimit);
}

bool ViewerLink::Flush(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return outbox_.Empty() || hungUp_ || !running_; });
    return outbox_.Empty();
}

std::vector<OutgoingMessage> ViewerLink::TakeUnsent() {
    std::lock_guard lock(mutex_);
    return outbox_.TakeAll();
}

void ViewerLink::SetBusy(bool busy) {
    if (busy_.exchange(busy) != busy && busyHandler_) busyHandler_(busy);
}

bool ViewerLink::WriteQueued() {
    for (;;) {
        OutgoingMessage* next;
        {
            std::lock_guard lock(mutex_);
            next = outbox_.Take();
            if (next == nullptr) {
                changed_.notify_all();
                return true;
            }
        }
        // Taken out of the queue: the other threads neither merge into it nor touch it meanwhile.
        const WriteResult result = channel_.WriteNow(next->id, next->kind, next->sequence, 0, next->payload);
        {
            std::lock_guard lock(mutex_);
            if (result == WriteResult::NoRoom || result == WriteResult::HungUp) {
                outbox_.Returned();
            } else {
                if (result == WriteResult::Refused)
                    std::fprintf(stderr, "VLApp: a message of %zu bytes could not be written for the host; it is left out\n",
                                 next->payload.size());
                outbox_.Written();
            }
        }
        if (result == WriteResult::HungUp) return false;
        if (result == WriteResult::NoRoom) {
            if (!blockedSince_) blockedSince_ = Clock::now();
            return true;
        }
        blockedSince_.reset();
        SetBusy(false);
    }
}

void ViewerLink::ExpireAsks(Clock::time_point now) {
    std::vector<Answered> expired;
    {
        std::lock_guard lock(mutex_);
        for (auto it = asks_.begin(); it != asks_.end();) {
            if (it->second.deadline > now) {
                ++it;
                continue;
            }
            // Not sent yet: it goes no more. Sent: its late reply is dropped.
            outbox_.Remove(it->first);
            expired.push_back(std::move(it->second.answered));
            it = asks_.erase(it);
        }
    }
    for (Answered& answered : expired)
        if (answered) answered(std::nullopt);
}

std::optional<ViewerLink::Clock::time_point> ViewerLink::NextLook() const {
    std::optional<Clock::time_point> next;
    for (const auto& [sequence, pending] : asks_)
        if (!next || pending.deadline < *next) next = pending.deadline;
    if (blockedSince_ && !busy_) {
        const auto busyAt = *blockedSince_ + busyDelay_;
        if (!next || busyAt < *next) next = busyAt;
    }
    return next;
}

void ViewerLink::ReadLoop() {
    bool stopped = false;
    for (;;) {
        bool queued;
        std::chrono::milliseconds timeout(-1);
        {
            std::lock_guard lock(mutex_);
            queued = !outbox_.Empty();
            if (const auto next = NextLook())
                timeout = std::max(std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()),
                                   std::chrono::milliseconds(0));
        }
        // The reader's idle wait: it ends with a message, room for what is queued,
        // something newly queued, a time limit, a hang-up, the host's end or Stop.
        const short channelEvents = static_cast<short>(POLLIN | (queued ? POLLOUT : 0));
        pollfd fds[4] = {{channel_.Descriptor(), channelEvents, 0},
                         {stop_.Descriptor(), POLLIN, 0},
                         {hostProcess_.Valid() ? hostProcess_.Get() : -1, POLLIN, 0},
                         {wake_.Descriptor(), POLLIN, 0}};
        if (PollUntil(fds, 4, timeout) < 0) break;
        if (fds[1].revents & POLLIN) {
            stopped = true;
            break;
        }
        if (fds[2].revents != 0) break;
        // Cleared before the queue is looked at: what is queued after this sets it again.
        if (fds[3].revents & POLLIN) wake_.Reset();
        bool gone = false;
        for (bool more = true; more && !gone;) {
            Message message;
            switch (channel_.Read(message)) {
            case ReadResult::Nothing:
                more = false;
                break;
            case ReadResult::Malformed:
                break;
            case ReadResult::HungUp:
            case ReadResult::Failed:
                gone = true;
                break;
            case ReadResult::Received:
                if (message.kind == MessageKind::Reply) {
                    Answered answered;
                    {
                        std::lock_guard lock(mutex_);
                        // Only an asker still waiting takes it; a late reply is dropped.
                        if (auto it = asks_.find(message.sequence); it != asks_.end()) {
                            answered = std::move(it->second.answered);
                            asks_.erase(it);
                        }
                    }
                    if (answered) answered(Reply {message.status, std::move(message.payload)});
                } else {
                    std::optional<Reply> reply;
                    if (handler_) reply = handler_(message);
                    else if (message.kind == MessageKind::Send) reply = Reply {};
                    if (message.kind == MessageKind::Send && reply)
                        Answer(message.id, message.sequence, reply->status, reply->payload);
                }
                break;
            }
        }
        if (gone || !WriteQueued()) break;
        const auto now = Clock::now();
        ExpireAsks(now);
        if (blockedSince_ && now - *blockedSince_ >= busyDelay_) SetBusy(true);
    }
    std::map<std::uint32_t, Pending> unanswered;
    {
        std::lock_guard lock(mutex_);
        hungUp_ = true;
        if (!stopped) unanswered.swap(asks_);
        changed_.notify_all();
    }
    if (stopped) return;
    // The host hears nothing more: the viewer closes first (the close drops the
    // answers still owed to it), the askers then learn there is none.
    if (hostGone_) hostGone_();
    for (auto& [sequence, pending] : unanswered)
        if (pending.answered) pending.answered(std::nullopt);
    SetBusy(false);
}

}  // namespace vl::ipc
