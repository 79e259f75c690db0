// The Linux stand-ins: manual-reset events, the shared block, the message channel,
// the host loop and child processes, within one process.

#include "platform/hostloop/HostLoop.h"
#include "platform/ipc/Event.h"
#include "platform/ipc/MessageChannel.h"
#include "platform/ipc/ReceiverWindow.h"
#include "platform/ipc/SharedBlock.h"
#include "platform/ipc/ViewerLink.h"
#include "platform/ipc/ViewerProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

using namespace vl::ipc;
using namespace std::chrono_literals;

namespace {

// A descriptor's twin as the other process would receive it.
UniqueFd Passed(int fd) {
    // Sends fd as the one descriptor of a Post over a fresh channel pair and returns the
    // descriptor the reading end received, so each test adopts a handle that crossed a channel
    // rather than the one it created.
    UniqueFd a, b;
    EXPECT_TRUE(MessageChannel::CreatePair(a, b));
    // Both channel ends are locals and go away when Passed returns, after the received descriptor
    // has been moved out of the message.
    MessageChannel from = MessageChannel::Adopt(std::move(a)), to = MessageChannel::Adopt(std::move(b));
    const int fds[1] = {fd};
    EXPECT_TRUE(from.Write(1, MessageKind::Post, 0, 0, {}, fds, 1s));
    Message m;
    EXPECT_EQ(to.Read(m), ReadResult::Received);
    EXPECT_EQ(m.descriptors.size(), 1u);
    // If nothing arrived, the failed expectation is reported and an empty UniqueFd is returned
    // instead of indexing an empty vector, so the caller's Adopt sees an invalid handle.
    return m.descriptors.empty() ? UniqueFd() : std::move(m.descriptors[0]);
}

}  // namespace

TEST(IpcPlatform, EventStaysSetUntilReset) {
    const Event event = Event::Create();
    // event and other are two handles on one event: a Set through one is seen by a Wait or IsSet
    // through the other, as the checks below rely on.
    const Event other = Event::Adopt(Passed(event.Descriptor()));
    ASSERT_TRUE(other.Valid());
    // A zero wait only polls, and a freshly created event is clear.
    EXPECT_EQ(other.Wait(0ms), WaitResult::TimedOut);
    EXPECT_TRUE(event.Set());
    // A second Set on a set event still succeeds and changes nothing; the three waits below all
    // return Signalled, because waiting never clears it.
    EXPECT_TRUE(event.Set());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(other.Wait(10ms), WaitResult::Signalled) << "a wait does not consume it";
    EXPECT_TRUE(other.Reset());
    // The Reset went through the other handle, yet the original reads clear.
    EXPECT_FALSE(event.IsSet());
    EXPECT_TRUE(other.Reset()) << "resetting a clear event is fine";
    // Either of two: whichever is set ends the wait, and neither is consumed.
    const Event second = Event::Create();
    // Both events are clear here, so a zero wait times out.
    EXPECT_EQ(WaitForEither(event, second, 0ms), WaitResult::TimedOut);
    EXPECT_TRUE(second.Set());
    // Only second is set; that alone ends the wait, and it stays set afterwards.
    EXPECT_EQ(WaitForEither(event, second, 10ms), WaitResult::Signalled);
    EXPECT_TRUE(second.IsSet());
    // A default Event is invalid, and pairing one with a valid event fails the whole wait instead
    // of waiting on the valid one.
    EXPECT_EQ(WaitForEither(event, Event(), 10ms), WaitResult::Failed);
    // Only an eventfd is taken as an event.
    const SharedBlock block = SharedBlock::Create(4096, 1 << 20);
    // The descriptor of a shared block is refused by Event::Adopt.
    EXPECT_FALSE(Event::Adopt(Passed(block.Descriptor())).Valid());
}

TEST(IpcPlatform, BlockGrowsKeepingItsDataAndTheOtherSideRemaps) {
    // A block of 4096 bytes that may grow to 1 << 20, which is 1048576 bytes.
    SharedBlock host = SharedBlock::Create(4096, 1 << 20);
    ASSERT_TRUE(host.Valid());
    // iota on bytes wraps, so byte i holds i mod 256; byte 4095 holds 255, which is what the cast
    // of 4095 checked after the Grow gives.
    std::iota(host.Data(), host.Data() + 4096, 0);
    // The viewer sets its own upper limit; its size comes from the block itself, 4096 here.
    SharedBlock viewer = SharedBlock::Adopt(Passed(host.Descriptor()), 1 << 20);
    ASSERT_TRUE(viewer.Valid());
    EXPECT_EQ(viewer.Size(), 4096u);
    EXPECT_EQ(viewer.Data()[300], host.Data()[300]);

    // Growing keeps the first 4096 bytes, as the check of byte 4095 shows.
    ASSERT_TRUE(host.Grow(100000));
    EXPECT_EQ(host.Size(), 100000u);
    EXPECT_EQ(host.Data()[4095], static_cast<std::uint8_t>(4095));
    host.Data()[99999] = 42;
    // The viewer's mapping keeps its old size until Remap; the byte written at 99999 is not
    // reachable through it yet.
    EXPECT_EQ(viewer.Size(), 4096u) << "the old view stays until Remap";
    // Remap takes up the new size and shows both the host's new byte and the old contents.
    ASSERT_TRUE(viewer.Remap());
    EXPECT_EQ(viewer.Size(), 100000u);
    EXPECT_EQ(viewer.Data()[99999], 42);
    EXPECT_EQ(viewer.Data()[1], 1);

    // A Grow to a smaller size succeeds and leaves the size at 100000.
    EXPECT_TRUE(host.Grow(50000)) << "never shrinks";
    EXPECT_EQ(host.Size(), 100000u);
    // 2 << 20 is 2097152, above the 1048576 limit, so it fails and the size stays.
    EXPECT_FALSE(host.Grow(2 << 20)) << "beyond the limit";
    EXPECT_EQ(host.Size(), 100000u);
    // The block is now 100000 bytes but this receiver allows only 4096, so Adopt refuses it.
    EXPECT_FALSE(SharedBlock::Adopt(Passed(host.Descriptor()), 4096).Valid()) << "larger than the receiver allows";
    // An eventfd is not taken as a block.
    EXPECT_FALSE(SharedBlock::Adopt(Passed(Event::Create().Descriptor()), 1 << 20).Valid());
}

TEST(IpcPlatform, ChannelCarriesLargePayloadsAndReportsHangUp) {
    UniqueFd a, b;
    ASSERT_TRUE(MessageChannel::CreatePair(a, b));
    MessageChannel host = MessageChannel::Adopt(std::move(a)), viewer = MessageChannel::Adopt(std::move(b));
    // Each byte holds its index mod 256, so the std::equal against big's prefix also checks the
    // order of the bytes.
    std::vector<std::uint8_t> big(3 * 1024 * 1024 + 7);
    std::iota(big.begin(), big.end(), 0);
    // The sizes lie on both sides of kInlinePayload, from an empty payload up to more than 3 MiB.
    for (const std::size_t size : {std::size_t(0), std::size_t(100), MessageChannel::kInlinePayload,
                                   MessageChannel::kInlinePayload + 1, big.size()}) {
        // The id, kind, sequence and status written here are checked one by one on the receiving
        // side.
        ASSERT_TRUE(host.Write(0x80CD, MessageKind::Reply, 77, 1, std::span(big.data(), size), {}, 1s));
        ASSERT_EQ(viewer.WaitReadable(1s), WaitResult::Signalled);
        Message m;
        ASSERT_EQ(viewer.Read(m), ReadResult::Received);
        EXPECT_EQ(m.id, 0x80CDu);
        EXPECT_EQ(m.kind, MessageKind::Reply);
        EXPECT_EQ(m.sequence, 77u);
        EXPECT_EQ(m.status, 1);
        // std::equal reads only as many bytes as the payload holds, so the size is compared as
        // well.
        EXPECT_TRUE(std::equal(m.payload.begin(), m.payload.end(), big.begin()) && m.payload.size() == size) << size;
        EXPECT_TRUE(m.descriptors.empty());
    }
    Message none;
    // Every message has been read and the host end is still open, so the result is Nothing and not
    // HungUp.
    EXPECT_EQ(viewer.Read(none), ReadResult::Nothing);
    host.Close();
    // Closing the host end makes the viewer end readable, and that read then reports HungUp.
    EXPECT_EQ(viewer.WaitReadable(1s), WaitResult::Signalled);
    EXPECT_EQ(viewer.Read(none), ReadResult::HungUp);
    // A write to an end whose peer has hung up fails, even with a zero wait.
    EXPECT_FALSE(viewer.Write(1, MessageKind::Post, 0, 0, {}, {}, 0ms));
}

// An end that closes with the other's messages unread: what it wrote before is
// still read, then the hang-up (the kernel reports the unread ones first, once).
TEST(IpcPlatform, WhatAClosedEndWroteIsReadThoughItLeftMessagesUnread) {
    UniqueFd a, b;
    ASSERT_TRUE(MessageChannel::CreatePair(a, b));
    MessageChannel host = MessageChannel::Adopt(std::move(a)), viewer = MessageChannel::Adopt(std::move(b));
    // The host's message is never read by the viewer before it closes.
    ASSERT_TRUE(host.Write(1, MessageKind::Post, 0, 0, {}, {}, 1s));
    for (std::uint32_t id = 10; id < 13; ++id) ASSERT_TRUE(viewer.Write(id, MessageKind::Post, 0, 0, {}, {}, 1s));
    viewer.Close();
    // The viewer's three messages come out in the order written, even though it closed.
    for (std::uint32_t id = 10; id < 13; ++id) {
        Message m;
        ASSERT_EQ(host.Read(m), ReadResult::Received) << id;
        EXPECT_EQ(m.id, id);
    }
    Message none;
    EXPECT_EQ(host.Read(none), ReadResult::HungUp);
    // WriteNow reports the hang-up as a WriteResult rather than as a bool.
    EXPECT_EQ(host.WriteNow(2, MessageKind::Post, 0, 0, {}), WriteResult::HungUp);
}

TEST(IpcPlatform, SenderAnswersSendsWhileWaitingAndKeepsPostsForTheLoop) {
    UniqueFd hostEnd, viewerEnd;
    ASSERT_TRUE(MessageChannel::CreatePair(hostEnd, viewerEnd));
    std::vector<std::uint32_t> seen;
    ReceiverWindow window;
    // The host's callback records each id; a Send gets the one-byte answer 9, while a Post gets no
    // answer.
    ASSERT_TRUE(window.Create(std::move(hostEnd), [&](const Message& m) -> Answer {
        seen.push_back(m.id);
        if (m.kind == MessageKind::Send) return std::vector<std::uint8_t>{9};
        return std::nullopt;
    }));
    ViewerLink viewer;
    std::thread gui;
    // The viewer's callback answers nothing at once; it hands the reply to a thread and returns an
    // empty optional.
    ASSERT_TRUE(viewer.Start(MessageChannel::Adopt(std::move(viewerEnd)), [&](const Message& m) {
        // The answer comes later from another viewer thread, which first posts and
        // sends to the host while the host waits.
        gui = std::thread([&viewer, id = m.id, sequence = m.sequence] {
            viewer.Post(0x80C9, {});
            // This Send reaches the host while the host is still blocked in window.Send below; the
            // host's callback answers it with 9 during that wait.
            const auto answer = viewer.Send(0x80CE, {}, 5s);
            // The reply is the low byte of the host's id, 0x80D2 & 0xFF = 0xD2, followed by the
            // host's answer 9, or 0 if none came.
            const std::uint8_t reply[2] = {static_cast<std::uint8_t>(id & 0xFF), answer ? answer->payload.at(0) : std::uint8_t(0)};
            // The answer is tied to the host's waiting send by its id and sequence, with status 1.
            viewer.Answer(id, sequence, 1, reply);
        });
        return std::optional<ViewerLink::Reply>();
    }));
    // Blocks until the viewer's Answer; in the meantime incoming Sends are dispatched to the
    // callback, and Posts are queued.
    const auto result = window.Send(0x80D2, {}, 5s);
    // The gui thread must have finished with viewer before the checks and before Stop.
    gui.join();
    ASSERT_TRUE(result.answered);
    EXPECT_EQ(result.payload, (std::vector<std::uint8_t>{0xD2, 9}));
    EXPECT_EQ(seen, std::vector<std::uint32_t>{0x80CE}) << "the send is answered, the post waits";
    EXPECT_TRUE(window.HasQueued());
    // Pump runs the queued post and returns how many it dispatched, so the post is seen only now.
    EXPECT_GE(vl::hostloop::Pump(0ms), 1);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0x80CE, 0x80C9}));

    viewer.Stop();
    // After Stop the send returns unanswered as soon as the hang-up is seen, well inside the 5 s
    // limit.
    EXPECT_FALSE(window.Send(0x80D3, {}, 5s).answered) << "a hang-up ends the wait at once";
    EXPECT_TRUE(window.HungUp());
}

TEST(IpcPlatform, ReceiverClosedByItsOwnCallbackStopsThere) {
    UniqueFd hostEnd, viewerEnd;
    ASSERT_TRUE(MessageChannel::CreatePair(hostEnd, viewerEnd));
    MessageChannel viewer = MessageChannel::Adopt(std::move(viewerEnd));
    auto window = std::make_unique<ReceiverWindow>();
    int calls = 0;
    ASSERT_TRUE(window->Create(std::move(hostEnd), [&](const Message&) -> Answer {
        ++calls;
        // The window frees itself in its first callback; the two posts still waiting must not
        // reach the freed object.
        window.reset();
        return std::nullopt;
    }));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(viewer.Write(0x80CB, MessageKind::Post, 0, 0, {}, {}, 1s));
    vl::hostloop::Pump(100ms);
    EXPECT_EQ(calls, 1);
    // The callback's reset left the unique_ptr empty.
    EXPECT_FALSE(window);
    // Nothing of the freed receiver is left for the loop to dispatch.
    EXPECT_EQ(vl::hostloop::Pump(0ms), 0);
}

// A receiver whose descriptor never turns readable; it counts the waits' calls,
// and those made once it was unregistered.
class QuietReceiver final : public vl::hostloop::Receiver {
public:
    // Both atomics belong to the test and must outlive the receiver; unregistered is set by the
    // test once Unregister has returned.
    explicit QuietReceiver(const std::atomic<bool>& unregistered, std::atomic<int>& late)
        : unregistered_(unregistered), late_(late) {}
    // The host loop's waits ask for this descriptor; it belongs to an event that is never set, so
    // polling never wakes for this receiver.
    int PollDescriptor() const override {
        Touched();
        return quiet_.Descriptor();
    }
    // Also counted, so any call the loop makes into the receiver shows up in touches and late.
    bool HasQueued() const override {
        Touched();
        return false;
    }
    void Dispatch() override {}
    // The test spins on this count to know that the waits have reached the receiver.
    mutable std::atomic<int> touches {0};

private:
    // A call made once unregistered is true counts as late; the test expects none.
    void Touched() const {
        ++touches;
        if (unregistered_) ++late_;
    }
    // Never set, so its descriptor stays unreadable.
    Event quiet_ = Event::Create();
    const std::atomic<bool>& unregistered_;
    std::atomic<int>& late_;
};

// Threads wait in the host loop (as the host's pump does, without its lock) while
// this one unregisters and frees a receiver they poll: the waits let go of it
// first and end, and none touches it afterwards.
TEST(IpcPlatform, AReceiverIsFreedOnlyOnceNoWaitTouchesIt) {
    // late is summed over all rounds and checked once at the end.
    std::atomic<int> late {0};
    // Twenty rounds give the race between the waits and the unregister more chances to show up.
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> unregistered {false};
        auto receiver = std::make_unique<QuietReceiver>(unregistered, late);
        vl::hostloop::Register(receiver.get());
        std::vector<std::thread> waiters;
        std::atomic<int> ended {0};
        for (int i = 0; i < 2; ++i)
            waiters.emplace_back([&] {
                // The wait returns false when woken without anything to dispatch; 60 s is far
                // longer than a round, so returning at all means the unregister woke it.
                EXPECT_FALSE(vl::hostloop::Wait(60s)) << "woken by the unregister, not by something to do";
                ++ended;
            });
        while (receiver->touches < 4) std::this_thread::yield();
        // Order matters: the flag is set only after Unregister returns, so any later call counts
        // as late, and the receiver is freed only after that.
        vl::hostloop::Unregister(receiver.get());
        unregistered = true;
        receiver.reset();
        // Both waiters must have ended before the next round's receiver is made.
        for (auto& waiter : waiters) waiter.join();
        EXPECT_EQ(ended, 2);
    }
    EXPECT_EQ(late, 0);
}

// The viewer ended from outside tells nobody: the host loop reaps it all the same,
// whether its holder still holds it or has let it go, and no zombie is left.
TEST(IpcPlatform, ChildrenThatEndAreReapedByTheHostLoop) {
    // Each child is a shell that sleeps 0.2 s and then ends by itself, without telling anyone.
    auto child = [] { return ViewerProcess::Spawn("/bin/sh", {"sh", "-c", "sleep 0.2"}, -1); };
    // Still our child: running, or a zombie nobody has waited for.
    auto zombieOrRunning = [](int pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto name = text.rfind(") ");
        if (name == std::string::npos) return false;
        char state = 0;
        int parent = 0;
        // The state is read but not checked: a running child and an unreaped zombie both count.
        return std::sscanf(text.c_str() + name + 2, "%c %d", &state, &parent) == 2 && parent == CurrentProcessId();
    };
    ViewerProcess held = child();
    ViewerProcess released = child();
    ASSERT_TRUE(held.Valid());
    ASSERT_TRUE(released.Valid());
    const int heldId = held.Id(), releasedId = released.Id();
    // Release gives up the holder's claim on the child; the loop must reap it all the same.
    released.Release();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Pumps in 50 ms steps until both children are gone or 10 s have passed.
    while ((zombieOrRunning(heldId) || zombieOrRunning(releasedId)) && std::chrono::steady_clock::now() < deadline)
        vl::hostloop::Pump(50ms);
    EXPECT_FALSE(zombieOrRunning(heldId));
    EXPECT_FALSE(zombieOrRunning(releasedId));
    // The held object reports its child as ended, even though the loop reaped it.
    EXPECT_FALSE(held.IsRunning());
}
