#pragma once
// The viewer's end of the message channel. One reader thread owns the channel:
// it takes every message (replies go to whoever asked, messages from the host to
// the handler), watches for the host's end (its channel closing, or its process
// ending), and writes what the viewer's threads queue for the host (Outbox.h)
// as the host makes room for it. Posting and asking never wait, whatever the
// host does; Send waits for its reply with a time limit, for the threads that
// may (the command thread). Replies to the host's own sends are written at once.

#include "Event.h"
#include "MessageChannel.h"
#include "Outbox.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vl::ipc {

class ViewerLink {
public:
    using Clock = std::chrono::steady_clock;
    struct Reply {
        std::int32_t status = kReplyNoData;
        std::vector<std::uint8_t> payload;
    };
    // Runs on the reader thread for each message from the host. For a sent message
    // the result is the reply; nullopt leaves the reply to a later call of Answer.
    using Handler = std::function<std::optional<Reply>(const Message& message)>;
    // Runs once on the reader thread when the host is gone: its end of the channel
    // closed, or its process (hostProcessId, watched when it is this process's
    // parent) ended. Not after Stop.
    using HostGoneHandler = std::function<void()>;
    // Runs on the reader thread with the reply to an Ask, or with nullopt once its
    // time limit has passed or the host is gone. Never after Stop.
    using Answered = std::function<void(std::optional<Reply>)>;
    // Runs on the reader thread when the host turns busy (it has made no room for
    // what is queued for the busy delay) and when it takes messages again.
    using BusyHandler = std::function<void(bool busy)>;

    ViewerLink() = default;
    ViewerLink(const ViewerLink&) = delete;
    ViewerLink& operator=(const ViewerLink&) = delete;
    ~ViewerLink();

    // Before Start.
    void SetBusyHandler(BusyHandler handler, std::chrono::milliseconds delay);
    bool Start(MessageChannel channel, Handler handler, HostGoneHandler hostGone = {}, int hostProcessId = -1);
    // Ends the reader thread and closes the channel. Waiting senders get no reply,
    // asks are dropped unanswered; what was not written stays for TakeUnsent.
    void Stop();
    bool Running() const { return running_; }
    bool HungUp() const { return hungUp_; }
    bool HostBusy() const { return busy_; }

    // Any thread; never waits. Queues a message for the host behind those queued
    // before it (merged and ordered as Outbox.h says). false when there is no host.
    bool Post(std::uint32_t id, std::vector<std::uint8_t> payload, std::optional<std::string> mergeKey = {},
              bool final = false);
    // Any thread; never waits. Queues a request behind the messages queued before
    // it; answered runs as its type says. false (answered not run) when there is no host.
    bool Ask(std::uint32_t id, std::vector<std::uint8_t> payload, std::chrono::milliseconds timeout,
             Answered answered);
    // Asks and waits up to timeout for the reply; nullopt when none came or the host is gone.
    std::optional<Reply> Send(std::uint32_t id, std::span<const std::uint8_t> payload,
                              std::chrono::milliseconds timeout);
    // Replies to a message the host sent, at once (the host waits for it).
    bool Answer(std::uint32_t id, std::uint32_t sequence, std::int32_t status, std::span<const std::uint8_t> payload);

    // Waits until everything queued is in the channel (where the host reads it,
    // also once this end has closed), the host is gone, or deadline. True when
    // nothing is left.
    bool Flush(Clock::time_point deadline);
    // After Stop: what never went into the channel, in order.
    std::vector<OutgoingMessage> TakeUnsent();
    // Any thread, before Stop: closes the channel under everyone. The host sees the
    // viewer hang up; the reader sees the host gone.
    void HangUp() const { channel_.Shutdown(); }

private:
    void ReadLoop();
    // Writes what is queued until the socket is full or nothing is left; false once the host is gone.
    bool WriteQueued();
    // Asks past their time limit are answered with nothing.
    void ExpireAsks(Clock::time_point now);
    // When the reader must look again without anything to read or write (a time limit, the busy delay).
    std::optional<Clock::time_point> NextLook() const;
    void SetBusy(bool busy);
    std::uint32_t NextSequence();

    MessageChannel channel_;
    Handler handler_;
    HostGoneHandler hostGone_;
    BusyHandler busyHandler_;
    std::chrono::milliseconds busyDelay_ {2000};
    UniqueFd hostProcess_;  // readable once the host's process has ended; invalid when not watched
    Event stop_;
    Event wake_;  // something was queued: the reader looks at the queue again
    std::thread reader_;
    std::atomic<bool> running_ {false};
    std::atomic<bool> hungUp_ {false};
    std::atomic<bool> busy_ {false};

    struct Pending {
        Clock::time_point deadline;
        Answered answered;
    };
    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a reply came, the queue emptied, the host went, Stop
    std::uint32_t nextSequence_ = 1;
    Outbox outbox_;
    std::map<std::uint32_t, Pending> asks_;
    // Since when the host has made no room for what is queued (reader thread).
    std::optional<Clock::time_point> blockedSince_;
};

}  // namespace vl::ipc
