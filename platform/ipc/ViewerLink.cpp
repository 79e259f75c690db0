#include "ViewerLink.h"

#include "HostWatch.h"
#include "PollWait.h"

namespace vl::ipc {
namespace {

constexpr std::chrono::milliseconds kReplyWriteLimit(1000);

}  // namespace

ViewerLink::~ViewerLink() { Stop(); }

bool ViewerLink::Start(MessageChannel channel, Handler handler, HostGoneHandler hostGone, int hostProcessId) {
    Stop();
    if (!channel.Valid()) return false;
    stop_ = Event::Create();
    if (!stop_.Valid()) return false;
    channel_ = std::move(channel);
    handler_ = std::move(handler);
    hostGone_ = std::move(hostGone);
    hostProcess_ = WatchHostProcess(hostProcessId);
    hungUp_ = false;
    try {
        reader_ = std::thread(&ViewerLink::ReadLoop, this);
    } catch (...) {
        channel_.Close();
        return false;
    }
    return true;
}

void ViewerLink::Stop() {
    if (reader_.joinable()) {
        stop_.Set();
        reader_.join();
    }
    hungUp_ = true;
    WakeWaiters();
    channel_.Close();
}

void ViewerLink::WakeWaiters() {
    std::lock_guard lock(mutex_);
    replied_.notify_all();
}

bool ViewerLink::Post(std::uint32_t id, std::span<const std::uint8_t> payload, std::chrono::milliseconds timeout) {
    if (hungUp_) return false;
    return channel_.Write(id, MessageKind::Post, 0, 0, payload, {}, timeout);
}

std::optional<ViewerLink::Reply> ViewerLink::Send(std::uint32_t id, std::span<const std::uint8_t> payload,
                                                  std::chrono::milliseconds timeout) {
    if (hungUp_) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::uint32_t sequence;
    {
        std::lock_guard lock(mutex_);
        sequence = nextSequence_++;
        if (nextSequence_ == 0) nextSequence_ = 1;
        waiting_[sequence];
    }
    std::optional<Reply> reply;
    if (channel_.Write(id, MessageKind::Send, sequence, 0, payload, {}, timeout)) {
        std::unique_lock lock(mutex_);
        replied_.wait_until(lock, deadline, [&] { return hungUp_ || waiting_[sequence].has_value(); });
        reply = std::move(waiting_[sequence]);
    }
    std::lock_guard lock(mutex_);
    waiting_.erase(sequence);
    return reply;
}

bool ViewerLink::Answer(std::uint32_t id, std::uint32_t sequence, std::int32_t status,
                        std::span<const std::uint8_t> payload) {
    if (hungUp_) return false;
    return channel_.Write(id, MessageKind::Reply, sequence, status, payload, {}, kReplyWriteLimit);
}

void ViewerLink::ReadLoop() {
    bool stopped = false;
    for (;;) {
        // The reader's idle wait: it ends with a message, a hang-up, the host's end or Stop.
        pollfd fds[3] = {{channel_.Descriptor(), POLLIN, 0}, {stop_.Descriptor(), POLLIN, 0},
                         {hostProcess_.Valid() ? hostProcess_.Get() : -1, POLLIN, 0}};
        if (PollUntil(fds, 3, std::chrono::milliseconds(-1)) < 0) break;
        if (fds[1].revents & POLLIN) {
            stopped = true;
            break;
        }
        if (fds[2].revents != 0) break;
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
                    std::lock_guard lock(mutex_);
                    // Only a sender still waiting takes it; a late reply is dropped.
                    if (auto it = waiting_.find(message.sequence); it != waiting_.end())
                        it->second = Reply {message.status, std::move(message.payload)};
                    replied_.notify_all();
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
        if (gone) break;
    }
    hungUp_ = true;
    WakeWaiters();
    if (!stopped && hostGone_) hostGone_();
}

}  // namespace vl::ipc
