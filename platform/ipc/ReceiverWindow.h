#pragma once
// The host's end of the message channel, in place of the extension's hidden
// receiver window. It lives on the host's thread: the host loop dispatches what
// the viewer posts or sends, and the waits below answer sent messages the way a
// blocked thread of the platform would, keeping posted ones for the loop.
//
// The channel belongs to the process that created the window. In a fork's child
// the copy of a window is not valid: it reads, writes and answers nothing there and
// never shuts the channel down (its parent still talks over it); Destroy only
// closes the child's descriptor. A dispatch or a wait that the fork carried into the
// child (the fork ran inside a callback) ends as at a hang-up.

#include "Event.h"
#include "MessageChannel.h"
#include "platform/hostloop/HostLoop.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vl::ipc {

// The answer to a sent message; nullopt is "no data" (the protocol's result 0).
using Answer = std::optional<std::vector<std::uint8_t>>;

class ReceiverWindow final : public hostloop::Receiver {
public:
    // The window procedure, for posted and sent messages alike; a post's answer is dropped.
    using Procedure = std::function<Answer(const Message& message)>;

    struct SendResult {
        bool answered = false;  // false: no reply within the time limit, or the viewer is gone
        std::int32_t status = kReplyNoData;
        std::vector<std::uint8_t> payload;
    };

    ReceiverWindow() = default;
    ReceiverWindow(const ReceiverWindow&) = delete;
    ReceiverWindow& operator=(const ReceiverWindow&) = delete;
    ~ReceiverWindow() override;

    // Called once, from the host loop, when it finds the viewer's end closed.
    using HangUpHandler = std::function<void()>;

    // Takes the host's end of the channel and joins the host loop.
    bool Create(UniqueFd channelEnd, Procedure procedure, HangUpHandler onHangUp = {});
    // Leaves the host loop and closes the channel; messages not yet dispatched are dropped.
    void Destroy();
    // Created by this process, and not destroyed.
    bool Valid() const;
    // The viewer's end is closed (it exited or closed its objects).
    bool HungUp() const { return hungUp_; }
    // Hangs up on the viewer (it sees its channel closed at once) while this window
    // stays in the host loop to deliver what is queued.
    void HangUp();

    bool Post(std::uint32_t id, std::span<const std::uint8_t> payload, std::span<const int> descriptors = {});
    // Queues a message as though the viewer had posted it: the host loop delivers it after what came before.
    void PostToSelf(Message message);
    // The posts the host loop has not delivered yet, in order, with what the channel
    // holds now (sends among it are answered); the loop then delivers none of them.
    std::deque<Message> TakeUndelivered();
    // How much longer a Send waits once its time has passed without a reply; it ends at zero or less.
    using StillWaiting = std::function<std::chrono::milliseconds()>;
    // Sends and waits up to timeout for the reply, answering the viewer's own sends
    // meanwhile. With stillWaiting, each time the wait's time passes without a reply
    // (or wake is set) it is asked how long to wait further.
    SendResult Send(std::uint32_t id, std::span<const std::uint8_t> payload, std::chrono::milliseconds timeout,
                    const StillWaiting& stillWaiting = {}, const Event* wake = nullptr);
    // Waits up to timeout for a posted message with this id, answering sends meanwhile;
    // other posts are kept for the loop. Ends as at the timeout once wake is set.
    WaitResult WaitForPost(std::uint32_t id, std::chrono::milliseconds timeout, const Event* wake = nullptr);
    // Waits up to timeout for the event, or until the viewer hangs up. With serveSends
    // the viewer's sent messages are answered meanwhile; otherwise nothing is read.
    // Ends as at the timeout once wake is set.
    WaitResult WaitForEvent(const Event& event, std::chrono::milliseconds timeout, bool serveSends,
                            const Event* wake = nullptr);

    int PollDescriptor() const override;
    bool HasQueued() const override { return hasQueued_; }
    void Dispatch() override;

private:
    enum class Drain { Idle, Matched, HungUp };
    // Reads what waits: sends are answered, posts queued, the reply to awaitedSequence
    // (or the post with awaitedPost) handed back through matched.
    Drain ReadWaiting(std::uint32_t awaitedSequence, std::uint32_t awaitedPost, Message* matched);
    void Reply(const Message& send, const ipc::Answer& answer);
    void MarkHungUp();
    // The channel is this process's (not a fork's inherited copy).
    bool Ours() const;
    // Waits until the channel has something to read (Signalled), hangs up, or the
    // time passes or wake is set (TimedOut).
    WaitResult WaitReadable(std::chrono::milliseconds timeout, const Event* wake) const;

    MessageChannel channel_;
    int owner_ = -1;  // the process that created it
    Procedure procedure_;
    HangUpHandler onHangUp_;
    std::deque<Message> queued_;
    // What a waiting thread of the host loop reads while this thread reads the channel.
    std::atomic<bool> hasQueued_ {false};
    std::uint32_t nextSequence_ = 1;
    bool hungUp_ = false;
    std::atomic<bool> drained_ {false};
    bool dispatching_ = false;
    // Waits in progress. A host thread may pump the loop while another waits here
    // (the waiting one has let go of the host's lock); the loop then leaves the
    // channel to the wait.
    int waits_ = 0;
    class WaitScope;
    // Cleared on destruction, so a dispatch whose callback destroyed this window stops.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vl::ipc
