#pragma once
// The viewer's end of the message channel. A reader thread takes every message:
// replies go to the thread that waits for them, messages from the host go to the
// handler. Any thread may post or send; a sender waits for its reply with a time
// limit, and messages from the host are served meanwhile by the reader. The reader
// also watches for the host's end: its channel closing, or its process ending.

#include "Event.h"
#include "MessageChannel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace vl::ipc {

class ViewerLink {
public:
    struct Reply {
        std::int32_t status = kReplyNoData;
        std::vector<std::uint8_t> payload;
    };
    // Runs on the reader thread for each message from the host. For a sent message
    // the result is the reply; nullopt leaves the reply to a later call of Answer.
    using Handler = std::function<std::optional<Reply>(const Message& message)>;

    ViewerLink() = default;
    ViewerLink(const ViewerLink&) = delete;
    ViewerLink& operator=(const ViewerLink&) = delete;
    ~ViewerLink();

    // Runs once on the reader thread when the host is gone: its end of the channel
    // closed, or its process (hostProcessId, watched when it is this process's
    // parent) ended. Not after Stop.
    using HostGoneHandler = std::function<void()>;

    bool Start(MessageChannel channel, Handler handler, HostGoneHandler hostGone = {}, int hostProcessId = -1);
    // Ends the reader thread and closes the channel; waiting senders get no reply.
    void Stop();
    bool Running() const { return reader_.joinable(); }
    bool HungUp() const { return hungUp_; }

    bool Post(std::uint32_t id, std::span<const std::uint8_t> payload, std::chrono::milliseconds timeout);
    // nullopt: no reply within the time limit, or the host is gone.
    std::optional<Reply> Send(std::uint32_t id, std::span<const std::uint8_t> payload,
                              std::chrono::milliseconds timeout);
    bool Answer(std::uint32_t id, std::uint32_t sequence, std::int32_t status, std::span<const std::uint8_t> payload);

private:
    void ReadLoop();
    void WakeWaiters();

    MessageChannel channel_;
    Handler handler_;
    HostGoneHandler hostGone_;
    UniqueFd hostProcess_;  // readable once the host's process has ended; invalid when not watched
    Event stop_;
    std::thread reader_;
    std::atomic<bool> hungUp_ {false};

    std::mutex mutex_;
    std::condition_variable replied_;
    std::uint32_t nextSequence_ = 1;
    std::map<std::uint32_t, std::optional<Reply>> waiting_;
};

}  // namespace vl::ipc
