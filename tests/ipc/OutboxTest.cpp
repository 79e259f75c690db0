// The viewer's messages to its host: the outbox's order and merging, and the
// channel's reader writing them to a host that does not read for a while, reads
// again, or is gone, with the requests asked behind them.

#include "platform/ipc/MessageChannel.h"
#include "platform/ipc/Outbox.h"
#include "platform/ipc/ViewerLink.h"
#include "tests/support/MachineLoad.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace vl::ipc;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kCamera = 1, kDate = 2, kSave = 3, kReload = 4, kQuit = 5, kAsk = 6;

std::vector<std::uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }
std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A message as the tests write it: its label is its payload.
OutgoingMessage Labelled(std::uint32_t id, const std::string& label, std::optional<std::string> key = {}) {
    return {id, MessageKind::Post, 0, Text(label), std::move(key), id == kQuit};
}

std::vector<std::string> Labels(Outbox& outbox) {
    std::vector<std::string> labels;
    for (const OutgoingMessage& m : outbox.TakeAll()) labels.push_back(Text(m.payload));
    return labels;
}

// Waits for the condition, checking it often, up to a limit long beside any delay a busy machine makes.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s) {
    const auto deadline = Clock::now() + vl::test::LoadBound(limit);
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The host's end read by hand, and the viewer's link on the other end.
struct Linked {
    MessageChannel host;
    ViewerLink link;
    std::mutex mutex;
    std::vector<bool> busyTurns;

    explicit Linked(std::chrono::milliseconds busyDelay = 200ms) {
        UniqueFd hostEnd, viewerEnd;
        EXPECT_TRUE(MessageChannel::CreatePair(hostEnd, viewerEnd));
        host = MessageChannel::Adopt(std::move(hostEnd));
        link.SetBusyHandler(
            [this](bool busy) {
                std::lock_guard lock(mutex);
                busyTurns.push_back(busy);
            },
            busyDelay);
        EXPECT_TRUE(link.Start(MessageChannel::Adopt(std::move(viewerEnd)), nullptr));
    }
    std::vector<bool> BusyTurns() {
        std::lock_guard lock(mutex);
        return busyTurns;
    }
    // Reads until a message with that id came, or nothing came for a while.
    std::vector<Message> ReadUntil(std::uint32_t id) {
        std::vector<Message> read;
        while (host.WaitReadable(10s) == WaitResult::Signalled) {
            Message m;
            const ReadResult result = host.Read(m);
            if (result == ReadResult::Nothing) continue;
            if (result != ReadResult::Received) break;
            read.push_back(std::move(m));
            if (read.back().id == id) break;
        }
        return read;
    }
};

}  // namespace

TEST(Outbox, KeepsTheOrderMergesTheLatestStateAndKeepsTheFinalMessageLast) {
    struct Case {
        const char* name;
        std::vector<OutgoingMessage> added;
        std::vector<std::string> queued;
    };
    const std::string none;
    const std::vector<Case> cases = {
        {"a camera takes the place of the one queued",
         {Labelled(kCamera, "cam1", none), Labelled(kSave, "a1", "a"), Labelled(kCamera, "cam2", none)},
         {"cam2", "a1"}},
        {"cameras and dates merge apart",
         {Labelled(kCamera, "cam1", none), Labelled(kDate, "date1", none), Labelled(kCamera, "cam2", none),
          Labelled(kDate, "date2", none)},
         {"cam2", "date2"}},
        {"saves of one name merge, of others stay",
         {Labelled(kSave, "a1", "a"), Labelled(kSave, "b1", "b"), Labelled(kSave, "a2", "a")},
         {"a2", "b1"}},
        {"a save stays ahead of the reload that followed it",
         {Labelled(kSave, "a1", "a"), Labelled(kReload, "reload"), Labelled(kSave, "a2", "a")},
         {"a2", "reload"}},
        {"every reload is kept", {Labelled(kReload, "r1"), Labelled(kReload, "r2")}, {"r1", "r2"}},
        {"the quit notice stays last",
         {Labelled(kSave, "a1", "a"), Labelled(kQuit, "quit"), Labelled(kSave, "b1", "b"),
          Labelled(kCamera, "cam1", none)},
         {"a1", "b1", "cam1", "quit"}},
    };
    for (const Case& c : cases) {
        Outbox outbox;
        for (const OutgoingMessage& m : c.added) outbox.Add(m);
        EXPECT_EQ(Labels(outbox), c.queued) << c.name;
        EXPECT_TRUE(outbox.Empty()) << c.name;
    }
}

TEST(Outbox, AMessageBeingWrittenIsNotMergedIntoAndGoesFirstWhenItDidNotGo) {
    for (const bool written : {true, false}) {
        Outbox outbox;
        outbox.Add(Labelled(kCamera, "cam1", ""));
        OutgoingMessage* taken = outbox.Take();
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(Text(taken->payload), "cam1");
        EXPECT_EQ(outbox.Take(), nullptr) << "one at a time";
        outbox.Add(Labelled(kCamera, "cam2", ""));
        outbox.Add(Labelled(kCamera, "cam3", ""));
        EXPECT_FALSE(outbox.Empty());
        if (written)
            outbox.Written();
        else
            outbox.Returned();
        const std::vector<std::string> queued = written ? std::vector<std::string> {"cam3"}
                                                        : std::vector<std::string> {"cam1", "cam3"};
        EXPECT_EQ(Labels(outbox), queued);
    }
    // A request its asker gave up goes no more, unless it is being written.
    Outbox outbox;
    outbox.Add({kAsk, MessageKind::Send, 7, {}, std::nullopt, false});
    outbox.Add({kAsk, MessageKind::Send, 8, {}, std::nullopt, false});
    EXPECT_TRUE(outbox.Remove(8));
    EXPECT_FALSE(outbox.Remove(8));
    ASSERT_NE(outbox.Take(), nullptr);
    EXPECT_FALSE(outbox.Remove(7));
    outbox.Written();
    EXPECT_TRUE(outbox.Empty());
}

// A host that reads nothing for a while: every post returns at once, the socket
// fills, the rest waits merged, the host counts as busy; once it reads it gets
// everything, the last camera and the last save of each name among it, the
// reload after the save before it, the quit notice last, and is no longer busy.
TEST(ViewerLinkOutbox, PostsNeverWaitAndAllOfItReachesAHostThatReadsAgain) {
    Linked l;
    const auto started = Clock::now();
    // More than the channel holds of what cannot merge: it fills, however fast the reader is.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(l.link.Post(kSave, Text("f" + std::to_string(i)), "f" + std::to_string(i)));
    for (int i = 0; i < 1000; ++i) {
        EXPECT_TRUE(l.link.Post(kCamera, Text("cam" + std::to_string(i)), std::string()));
        if (i % 100 == 0) {
            EXPECT_TRUE(l.link.Post(kSave, Text("k" + std::to_string(i)), std::string("k")));
        }
        if (i == 500) {
            EXPECT_TRUE(l.link.Post(kReload, Text("reload")));
        }
    }
    EXPECT_TRUE(l.link.Post(kQuit, Text("quit"), std::nullopt, true));
    // A post that waited for room as long as the host read nothing would take a second or more each.
    EXPECT_LT(Clock::now() - started, vl::test::LoadBound(30s));
    ASSERT_TRUE(Eventually([&] { return l.link.HostBusy(); })) << "the socket fills and stays full";
    EXPECT_EQ(l.BusyTurns(), std::vector<bool>{true});

    const std::vector<Message> read = l.ReadUntil(kQuit);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back().id, kQuit);
    int lastCamera = -1, lastSave = -1, reloads = 0, fills = 0;
    bool savedBeforeReload = false;
    for (const Message& m : read) {
        const std::string label = Text(m.payload);
        if (label[0] == 'f') {
            EXPECT_EQ(label, "f" + std::to_string(fills++)) << "kept, in order";
        } else if (m.id == kCamera) {
            const int camera = std::stoi(label.substr(3));
            EXPECT_GT(camera, lastCamera) << "in order";
            lastCamera = camera;
        } else if (m.id == kSave) {
            const int save = std::stoi(label.substr(1));
            EXPECT_GT(save, lastSave) << "in order";
            lastSave = save;
        } else if (m.id == kReload) {
            ++reloads;
            savedBeforeReload = lastSave >= 500;
        }
    }
    EXPECT_EQ(lastCamera, 999);
    EXPECT_EQ(lastSave, 900);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(fills, 100);
    EXPECT_TRUE(savedBeforeReload) << "the save before the reload (or a newer one of its name) came first";
    EXPECT_LT(read.size(), 1100u) << "merged while the host read nothing";
    ASSERT_TRUE(Eventually([&] { return !l.link.HostBusy(); }));
    EXPECT_EQ(l.BusyTurns(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(l.link.Flush(Clock::now()));
}

// Requests go behind what was queued before them; the answer comes to its asker
// on the reader thread, or nothing once the time limit has passed; a request
// the host never read by then goes no more. Asks still open at Stop are dropped.
TEST(ViewerLinkOutbox, AsksAreAnsweredInTheirTurnOrEndAtTheirLimit) {
    Linked l;
    struct Answers {
        std::mutex mutex;
        std::vector<std::string> got;
        void Add(const std::string& what) {
            std::lock_guard lock(mutex);
            got.push_back(what);
        }
        std::vector<std::string> Got() {
            std::lock_guard lock(mutex);
            return got;
        }
    } answers;
    const auto asker = [&](const std::string& name) {
        return [&answers, name](std::optional<ViewerLink::Reply> reply) {
            answers.Add(name + (reply ? "=" + Text(reply->payload) : " none"));
        };
    };
    ASSERT_TRUE(l.link.Post(kCamera, Text("cam"), std::string()));
    ASSERT_TRUE(l.link.Ask(kAsk, Text("first"), 30s, asker("first")));
    std::vector<Message> read = l.ReadUntil(kAsk);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].id, kCamera) << "the post queued first goes first";
    EXPECT_EQ(read[1].kind, MessageKind::Send);
    ASSERT_TRUE(l.host.Write(kAsk, MessageKind::Reply, read[1].sequence, kReplyData, Text("yes"), {}, 1s));
    ASSERT_TRUE(Eventually([&] { return answers.Got().size() == 1; }));
    EXPECT_EQ(answers.Got()[0], "first=yes");

    // Not answered: nothing, at the limit; a reply after it is dropped.
    ASSERT_TRUE(l.link.Ask(kAsk, Text("second"), 200ms, asker("second")));
    read = l.ReadUntil(kAsk);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_TRUE(Eventually([&] { return answers.Got().size() == 2; }));
    EXPECT_EQ(answers.Got()[1], "second none");
    ASSERT_TRUE(l.host.Write(kAsk, MessageKind::Reply, read[0].sequence, kReplyData, Text("late"), {}, 1s));

    // Behind a full socket: given up before it went, it does not go.
    for (Message m; l.host.Read(m) == ReadResult::Received;) {
    }
    for (int i = 0; i < 1000; ++i) l.link.Post(kSave, Text("s" + std::to_string(i)), "k" + std::to_string(i));
    ASSERT_TRUE(l.link.Ask(kAsk, Text("third"), 200ms, asker("third")));
    ASSERT_TRUE(Eventually([&] { return answers.Got().size() == 3; }));
    EXPECT_EQ(answers.Got()[2], "third none");
    l.link.Post(kQuit, Text("quit"), std::nullopt, true);
    read = l.ReadUntil(kQuit);
    EXPECT_EQ(read.size(), 1001u);
    for (const Message& m : read) EXPECT_NE(m.id, kAsk) << "a request given up is not sent";

    // Send waits for its reply on the caller's thread.
    std::thread host([&] {
        const auto asked = l.ReadUntil(kAsk);
        if (!asked.empty())
            l.host.Write(kAsk, MessageKind::Reply, asked.back().sequence, kReplyData, Text("sent"), {}, 1s);
    });
    const auto reply = l.link.Send(kAsk, Text("fourth"), 30s);
    host.join();
    ASSERT_TRUE(reply);
    EXPECT_EQ(Text(reply->payload), "sent");

    ASSERT_TRUE(l.link.Ask(kAsk, Text("fifth"), 30s, asker("fifth")));
    l.link.Stop();
    EXPECT_EQ(answers.Got().size(), 3u) << "dropped, not answered, at Stop";
    EXPECT_FALSE(l.link.Post(kCamera, Text("after"), std::string()));
}

// A close hands the host what it takes by the deadline; the rest is handed back
// in order, the quit notice last. A host that is gone ends the flush at once,
// and every ask with nothing.
TEST(ViewerLinkOutbox, WhatDidNotGoIsHandedBackInOrderAndAHostThatIsGoneEndsTheWaits) {
    Linked viewer;
    for (int i = 0; i < 1000; ++i) viewer.link.Post(kSave, Text("s" + std::to_string(i)), "k" + std::to_string(i));
    viewer.link.Post(kQuit, Text("quit"), std::nullopt, true);
    // The host reads nothing: the flush gives up at its deadline.
    const auto deadline = Clock::now() + 300ms;
    EXPECT_FALSE(viewer.link.Flush(deadline));
    EXPECT_GE(Clock::now(), deadline);
    viewer.link.Stop();
    const std::vector<OutgoingMessage> unsent = viewer.link.TakeUnsent();
    ASSERT_FALSE(unsent.empty());
    EXPECT_EQ(unsent.back().id, kQuit);
    // What went into the channel is read after the viewer's end has closed.
    std::size_t read = 0;
    for (;;) {
        Message m;
        const ReadResult result = viewer.host.Read(m);
        if (result != ReadResult::Received) {
            EXPECT_EQ(result, ReadResult::HungUp);
            break;
        }
        EXPECT_EQ(Text(m.payload), "s" + std::to_string(read));
        ++read;
    }
    ASSERT_GT(unsent.size(), 1u);
    EXPECT_EQ(Text(unsent.front().payload), "s" + std::to_string(read));
    EXPECT_EQ(read + unsent.size() - 1, 1000u) << "every save is either read or handed back";

    Linked gone;
    std::atomic<int> answered {0};
    for (int i = 0; i < 1000; ++i) gone.link.Post(kSave, Text("s"), "k" + std::to_string(i));
    ASSERT_TRUE(gone.link.Ask(kAsk, {}, 60s, [&](std::optional<ViewerLink::Reply> reply) {
        if (!reply) ++answered;
    }));
    gone.host.Close();
    EXPECT_FALSE(gone.link.Flush(Clock::now() + 60s));
    EXPECT_TRUE(gone.link.HungUp());
    EXPECT_TRUE(Eventually([&] { return answered == 1; }));
    EXPECT_FALSE(gone.link.Post(kSave, Text("s"), std::string("late")));
}
