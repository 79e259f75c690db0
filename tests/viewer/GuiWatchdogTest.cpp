// The watch on the GUI thread, with a stand-in GUI thread that runs the calls
// handed to it, or stops running them.

#include "viewer/GuiWatchdog.h"
#include "tests/support/MachineLoad.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

using namespace vl;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// A GUI thread: runs what it is handed, in order, until frozen.
class FakeGui {
public:
    // thread_ is declared after every other member, so the mutex, queue and flags exist before Run
    // starts on the new thread.
    FakeGui() : thread_([this] { Run(); }) {}
    ~FakeGui() {
        {
            std::lock_guard lock(mutex_);
            // end_ is set under the lock, so Run's wait predicate cannot miss it. Calls still
            // queued are dropped, not run.
            end_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    GuiWatchdog::Post Poster() {
        return [this](std::function<void()> call) {
            {
                std::lock_guard lock(mutex_);
                calls_.push_back(std::move(call));
                ++posted_;
            }
            wake_.notify_all();
        };
    }
    void Freeze(bool frozen) {
        {
            std::lock_guard lock(mutex_);
            frozen_ = frozen;
        }
        wake_.notify_all();
    }
    int Posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // While frozen, posted calls stay queued and posted_ keeps counting. This is how the
            // watchdog sees a GUI thread that never answers.
            wake_.wait(lock, [&] { return end_ || (!frozen_ && !calls_.empty()); });
            if (end_) return;
            auto call = std::move(calls_.front());
            calls_.pop_front();
            // The lock is released around the call so that the call may post again, or Freeze may
            // run, without a deadlock.
            lock.unlock();
            call();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> calls_;
    int posted_ = 0;
    bool frozen_ = false;
    bool end_ = false;
    std::thread thread_;
};

// The host at work: a command every few milliseconds until stopped.
class BusyHost {
public:
    explicit BusyHost(GuiWatchdog& watchdog)
        : thread_([this, &watchdog] {
              while (!stop_) {
                  watchdog.HostActive();
                  std::this_thread::sleep_for(5ms);
              }
          }) {}
    ~BusyHost() {
        // The host's thread is joined before the watchdog it refers to goes out of scope, because
        // host is declared after it.
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

}  // namespace

TEST(GuiWatchdog, AGuiThreadThatRunsItsCallsIsNeverFrozenAndOneCallGoesPerLookAtMost) {
    FakeGui gui;
    std::atomic<int> frozen {0};
    GuiWatchdog watchdog;
    // Long beside a stall of the stand-in GUI thread on a busy machine.
    const auto limit = 1000ms;
    ASSERT_TRUE(watchdog.Start(limit, gui.Poster(), [&] { ++frozen; }));
    const auto started = Clock::now();
    {
        BusyHost host(watchdog);
        std::this_thread::sleep_for(3 * limit);
    }
    // Counts the look periods, each limit / kLooks long, that fit in the busy time. At most one
    // post per period, plus one, is allowed.
    const auto looks = (Clock::now() - started) / (limit / GuiWatchdog::kLooks);
    watchdog.Stop();
    EXPECT_EQ(frozen, 0);
    EXPECT_GE(gui.Posted(), 2) << "the GUI thread is looked at again while the host works";
    EXPECT_LE(gui.Posted(), looks + 1) << "not a call per command";
}

TEST(GuiWatchdog, AGuiThreadThatStopsIsFoundOnceAfterTheLimitOfTheWatchdogsOwnLooks) {
    FakeGui gui;
    std::atomic<int> frozen {0};
    GuiWatchdog watchdog;
    const auto limit = 500ms;
    ASSERT_TRUE(watchdog.Start(limit, gui.Poster(), [&] { ++frozen; }));
    gui.Freeze(true);
    const auto started = Clock::now();
    // Host activity after the freeze is what starts the looking. Without it nothing is posted, as
    // the third test shows.
    watchdog.HostActive();
    while (frozen == 0 && Clock::now() - started < 60s) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(frozen, 1);
    EXPECT_GE(Clock::now() - started, limit) << "ten looks a tenth of the limit apart";
    watchdog.HostActive();
    // Renewed activity over three limits gives no second report for the same freeze.
    std::this_thread::sleep_for(3 * limit);
    EXPECT_EQ(frozen, 1) << "once";
    watchdog.Stop();
}

TEST(GuiWatchdog, AViewerTheHostLeavesAloneIsNotLookedAtAndAStopEndsTheWatchAtOnce) {
    FakeGui gui;
    std::atomic<int> frozen {0};
    GuiWatchdog watchdog;
    const auto limit = 2000ms;
    ASSERT_TRUE(watchdog.Start(limit, gui.Poster(), [&] { ++frozen; }));
    // While one watch runs, a second Start is refused.
    EXPECT_FALSE(watchdog.Start(limit, gui.Poster(), {})) << "one watch at a time";
    gui.Freeze(true);
    std::this_thread::sleep_for(limit / 2);
    // With no host activity, the watchdog posts nothing at all.
    EXPECT_EQ(gui.Posted(), 0);
    EXPECT_EQ(frozen, 0) << "a frozen window nobody asks anything of is not given up";
    // A GUI thread that comes back within the limit is not frozen.
    watchdog.HostActive();
    std::this_thread::sleep_for(limit / 10);
    // Unfrozen a tenth of the limit after the activity, the queued call runs well within the
    // limit.
    gui.Freeze(false);
    std::this_thread::sleep_for(limit / 2);
    EXPECT_EQ(frozen, 0);
    // Stop while a look is due.
    gui.Freeze(true);
    watchdog.HostActive();
    const auto stopping = Clock::now();
    watchdog.Stop();
    // LoadBound stretches the 10 s on a loaded machine. Stop must not wait out the look that is
    // due.
    EXPECT_LT(Clock::now() - stopping, test::LoadBound(10s));
    EXPECT_EQ(frozen, 0);
}
