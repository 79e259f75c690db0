/*
 * Reads the host's end of the channel. ReadWaiting is the one reader: Dispatch, Send, WaitForPost,
 * WaitForEvent and TakeUndelivered all drain through it, and it answers sends at once, queues
 * posts and hands back what a wait is looking for. The shared alive_ flag lets each of them stop
 * after a callback has destroyed the window. waits_ makes the host loop's Dispatch stand aside
 * while a wait owns the channel. Ours() is checked again after any callback, because a fork inside
 * one leaves the child holding a copy that must not talk.
 */
#include "ReceiverWindow.h"

#include "PollWait.h"
#include "ViewerProcess.h"

#include <utility>

namespace vl::ipc {
namespace {

// A reply that cannot be written within this is given up; the viewer's own time limit ends its wait.
constexpr std::chrono::milliseconds kReplyWriteLimit(1000);

}  // namespace

// Cleared first, so a ReadWaiting or Dispatch further up the stack, whose callback is destroying
// the window, sees it and touches no member afterwards.
ReceiverWindow::~ReceiverWindow() {
    *alive_ = false;
    Destroy();
}

bool ReceiverWindow::Create(UniqueFd channelEnd, Procedure procedure, HangUpHandler onHangUp) {
    // Leaves the loop and closes any earlier channel, so Create can be called again; the hungUp_
    // and drained_ flags Destroy sets are cleared below.
    Destroy();
    channel_ = MessageChannel::Adopt(std::move(channelEnd));
    if (!channel_.Valid()) return false;
    owner_ = CurrentProcessId();
    procedure_ = std::move(procedure);
    onHangUp_ = std::move(onHangUp);
    hungUp_ = drained_ = false;
    hostloop::Register(this);
    return true;
}

// Setting hungUp_ and drained_ makes Post, Send, Reply and ReadWaiting do nothing from here on,
// and clearing onHangUp_ keeps a late Dispatch from calling it.
void ReceiverWindow::Destroy() {
    hostloop::Unregister(this);
    onHangUp_ = {};
    channel_.Close();
    queued_.clear();
    hasQueued_ = false;
    hungUp_ = true;
    drained_ = true;
}

bool ReceiverWindow::Ours() const { return owner_ == CurrentProcessId(); }

bool ReceiverWindow::Valid() const { return channel_.Valid() && Ours(); }

int ReceiverWindow::PollDescriptor() const {
    // -1 takes the channel out of the loop's poll once it reached its end, and in a fork's child.
    return drained_ || !Ours() ? -1 : channel_.Descriptor();
}

void ReceiverWindow::HangUp() {
    // A fork's copy: the parent's viewer stays connected.
    if (Ours()) channel_.Shutdown();
    hungUp_ = true;
}

WaitResult ReceiverWindow::WaitReadable(std::chrono::milliseconds timeout, const Event* wake) const {
    // poll ignores a slot whose descriptor is -1. Only the channel's revents are read, so a set
    // wake falls through to TimedOut. POLLIN is tested before the hang-up bits, so what the viewer
    // wrote before closing is still read.
    pollfd fds[2] = {{channel_.Descriptor(), POLLIN, 0}, {wake ? wake->Descriptor() : -1, POLLIN, 0}};
    const int ready = PollUntil(fds, 2, timeout);
    if (ready < 0) return WaitResult::Failed;
    if (fds[0].revents & POLLIN) return WaitResult::Signalled;
    if (fds[0].revents != 0) return WaitResult::HungUp;
    return WaitResult::TimedOut;
}

void ReceiverWindow::MarkHungUp() {
    hungUp_ = true;
}

bool ReceiverWindow::Post(std::uint32_t id, std::span<const std::uint8_t> payload, std::span<const int> descriptors) {
    if (hungUp_ || !Ours()) return false;
    return channel_.Write(id, MessageKind::Post, 0, 0, payload, descriptors, kReplyWriteLimit);
}

// Needs only an open channel, not Ours(). The kind is forced to Post so that Dispatch delivers it
// like any post.
void ReceiverWindow::PostToSelf(Message message) {
    if (!channel_.Valid()) return;
    message.kind = MessageKind::Post;
    queued_.push_back(std::move(message));
    hasQueued_ = true;
}

std::deque<Message> ReceiverWindow::TakeUndelivered() {
    if (!Ours()) return {};
    const std::shared_ptr<bool> alive = alive_;
    // Reads the socket first, so what already waits there joins the queue behind the older posts.
    // A send's procedure may destroy the window, hence the check that follows.
    ReadWaiting(0, 0, nullptr);
    if (!*alive) return {};
    // Cleared before the queue is handed out, so the loop finds nothing left to dispatch.
    hasQueued_ = false;
    return std::exchange(queued_, {});
}

void ReceiverWindow::Reply(const Message& send, const ipc::Answer& answer) {
    if (hungUp_ || !Ours()) return;
    if (answer)
        channel_.Write(send.id, MessageKind::Reply, send.sequence, kReplyData, *answer, {}, kReplyWriteLimit);
    else
        channel_.Write(send.id, MessageKind::Reply, send.sequence, kReplyNoData, {}, {}, kReplyWriteLimit);
}

class ReceiverWindow::WaitScope {
public:
    // Counts the wait so that Dispatch stays out. The destructor skips the decrement when the
    // window has gone, since window_ would then refer to a destroyed object.
    explicit WaitScope(ReceiverWindow& window) : window_(window), alive_(window.alive_) { ++window_.waits_; }
    ~WaitScope() {
        if (*alive_) --window_.waits_;
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    ReceiverWindow& window_;
    const std::shared_ptr<bool> alive_;
};

ReceiverWindow::Drain ReceiverWindow::ReadWaiting(std::uint32_t awaitedSequence, std::uint32_t awaitedPost,
                                                  Message* matched) {
    const std::shared_ptr<bool> alive = alive_;
    // Asked at every message: a callback may have forked, and this may be the child.
    while (!drained_ && Ours()) {
        Message message;
        switch (channel_.Read(message)) {
        case ReadResult::Nothing:
            return Drain::Idle;
        case ReadResult::Malformed:
            continue;
        // Both end reading for good: drained_ stops this loop and takes the channel out of the
        // host loop's poll.
        case ReadResult::HungUp:
        case ReadResult::Failed:
            MarkHungUp();
            drained_ = true;
            return Drain::HungUp;
        case ReadResult::Received:
            break;
        }
        switch (message.kind) {
        case MessageKind::Reply:
            // Send never uses sequence 0 (nextSequence_ skips it), so 0 means no reply is awaited;
            // any reply that matches nothing is dropped.
            if (awaitedSequence != 0 && message.sequence == awaitedSequence) {
                *matched = std::move(message);
                return Drain::Matched;
            }
            break;  // the answer to a send that was given up
        case MessageKind::Post:
            if (awaitedPost != 0 && message.id == awaitedPost) {
                *matched = std::move(message);
                return Drain::Matched;
            }
            queued_.push_back(std::move(message));
            hasQueued_ = true;
            break;
        // A send is answered as soon as it is read, even in the middle of a host wait, so the
        // viewer's own blocking send is not held up. A thrown exception is answered as no data.
        case MessageKind::Send: {
            ipc::Answer answer;
            if (procedure_) {
                try {
                    answer = procedure_(message);
                } catch (...) {
                    answer.reset();
                }
            }
            // The procedure may have destroyed the window or forked.
            if (!*alive || !Ours()) return Drain::HungUp;
            Reply(message, answer);
            break;
        }
        }
    }
    // Reached only once the channel is drained, or in a fork's child.
    return Drain::HungUp;
}

ReceiverWindow::SendResult ReceiverWindow::Send(std::uint32_t id, std::span<const std::uint8_t> payload,
                                                std::chrono::milliseconds timeout, const StillWaiting& stillWaiting,
                                                const Event* wake) {
    SendResult result;
    if (hungUp_ || !Ours()) return result;
    // The counter skips 0 on wrap: after 0xFFFFFFFF is handed out, the next send gets 1.
    std::uint32_t sequence = nextSequence_++;
    if (nextSequence_ == 0) nextSequence_ = 1;
    const std::shared_ptr<bool> alive = alive_;
    const WaitScope scope(*this);
    if (!channel_.Write(id, MessageKind::Send, sequence, 0, payload, {}, timeout)) {
        // Most likely the viewer's end is gone; reading tells, and keeps what it left for the loop.
        ReadWaiting(0, 0, nullptr);
        return result;
    }
    // The deadline starts after the write, which may itself take up to timeout. A Send can
    // therefore last up to twice timeout before stillWaiting is first asked.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Message reply;
        const Drain drain = ReadWaiting(sequence, 0, &reply);
        if (!*alive || drain == Drain::HungUp) return result;
        if (drain == Drain::Matched) {
            result.answered = true;
            result.status = reply.status;
            result.payload = std::move(reply.payload);
            return result;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (wake && wake->IsSet())) {
            // Without stillWaiting, or when it returns zero or less, the send ends unanswered.
            // When it returns 500 ms, the wait goes on until 500 ms from now.
            const std::chrono::milliseconds more = stillWaiting ? stillWaiting() : std::chrono::milliseconds(0);
            if (more.count() <= 0 || !*alive) return result;
            deadline = std::chrono::steady_clock::now() + more;
            continue;
        }
        const WaitResult readable = WaitReadable(left, wake);
        // Loops back, so an expired time reaches stillWaiting above.
        if (readable == WaitResult::TimedOut) continue;
        if (readable != WaitResult::Signalled) {
            MarkHungUp();
            return result;
        }
    }
}

WaitResult ReceiverWindow::WaitForPost(std::uint32_t id, std::chrono::milliseconds timeout, const Event* wake) {
    const std::shared_ptr<bool> alive = alive_;
    const WaitScope scope(*this);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Message post;
        const Drain drain = ReadWaiting(0, id, &post);
        if (!*alive || drain == Drain::HungUp) return WaitResult::HungUp;
        if (drain == Drain::Matched) return WaitResult::Signalled;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (wake && wake->IsSet())) return WaitResult::TimedOut;
        const WaitResult readable = WaitReadable(left, wake);
        if (readable == WaitResult::TimedOut) return WaitResult::TimedOut;
        // A hang-up seen by WaitReadable is not returned here: the next ReadWaiting reads what is
        // left and then reports it.
        if (readable == WaitResult::Failed) return WaitResult::Failed;
    }
}

WaitResult ReceiverWindow::WaitForEvent(const Event& event, std::chrono::milliseconds timeout, bool serveSends,
                                        const Event* wake) {
    if (!event.Valid()) return WaitResult::Failed;
    const std::shared_ptr<bool> alive = alive_;
    const WaitScope scope(*this);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The event is shared with the viewer: a fork's child does not even look at it.
        if (!Ours()) return WaitResult::HungUp;
        // The event still counts after a hang-up, so a viewer that set it and then exited ends the
        // wait as Signalled.
        if (hungUp_) return event.IsSet() ? WaitResult::Signalled : WaitResult::HungUp;
        // Asking for no events on the channel still reports its hang-up.
        pollfd fds[3] = {{event.Descriptor(), POLLIN, 0},
                         {drained_ ? -1 : channel_.Descriptor(), static_cast<short>(serveSends ? POLLIN : 0), 0},
                         {wake ? wake->Descriptor() : -1, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A deadline already passed polls with 0, checking once without waiting.
        const int ready = PollUntil(fds, 3, left.count() < 0 ? std::chrono::milliseconds(0) : left);
        // Ruby code may run as the poll's runner takes the host's lock back (a signal's handler).
        if (!Ours()) return WaitResult::HungUp;
        if (ready < 0) return WaitResult::Failed;
        // The event comes before everything else, and a timeout or a set wake comes before serving
        // the channel.
        if (fds[0].revents & POLLIN) return WaitResult::Signalled;
        if (ready == 0 || (fds[2].revents & POLLIN)) return WaitResult::TimedOut;
        if (fds[1].revents & POLLIN) {
            const Drain drain = ReadWaiting(0, 0, nullptr);
            if (!*alive || !Ours()) return WaitResult::HungUp;
            if (drain == Drain::HungUp) return event.IsSet() ? WaitResult::Signalled : WaitResult::HungUp;
        } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            MarkHungUp();
            return event.IsSet() ? WaitResult::Signalled : WaitResult::HungUp;
        }
    }
}

void ReceiverWindow::Dispatch() {
    // No nesting: a procedure that pumps the loop comes back here and returns at once, and a wait
    // in progress keeps the channel to itself.
    if (dispatching_ || waits_ > 0 || !Ours()) return;
    dispatching_ = true;
    const std::shared_ptr<bool> alive = alive_;
    // Sends are answered as they are read; posts are delivered in their order.
    if (ReadWaiting(0, 0, nullptr) == Drain::HungUp) {
        if (!*alive || !Ours()) return;
        // Once: the hang-up leaves nothing more to read.
        if (HangUpHandler onHangUp = std::exchange(onHangUp_, {})) {
            onHangUp();
            if (!*alive) return;
        }
    }
    while (!queued_.empty() && Ours()) {
        // Popped before the procedure runs and hasQueued_ updated for other threads, so a post is
        // never delivered twice. For a post the procedure's answer is discarded and exceptions are
        // swallowed.
        Message post = std::move(queued_.front());
        queued_.pop_front();
        hasQueued_ = !queued_.empty();
        if (procedure_) {
            try {
                procedure_(post);
            } catch (...) {
            }
        }
        // Stops delivering once a procedure destroyed the window; the remaining posts went with
        // it.
        if (!*alive) return;
    }
    dispatching_ = false;
}

}  // namespace vl::ipc
