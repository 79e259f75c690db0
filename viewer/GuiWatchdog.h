#pragma once
// Finds a GUI thread that no longer runs. The command thread answers the host's
// cameras on its own, so a viewer whose window froze would look alive to the
// host for good; the watchdog tells it otherwise. Whenever the host has been at
// work since the last look (HostActive), it hands the GUI thread a call through
// post (which runs it between events, inside the nested loops of dialogs, file
// choosers and popup menus too) and looks again every tenth of the limit until
// the call has run. Only its own looks count: a process that was stopped as a
// whole (a debugger, Ctrl+Z, SIGSTOP) has frozen nothing. Once ten looks in a
// row found the call not run, frozen runs, once, on the watchdog's thread.
// A viewer the host leaves alone is not looked at: the watchdog then waits
// without waking, as the viewer's other threads do.
//
// Threads: HostActive from any thread; Start and Stop from the owner's.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vl {

class GuiWatchdog {
public:
    using Post = std::function<void(std::function<void()>)>;

    GuiWatchdog() = default;
    GuiWatchdog(const GuiWatchdog&) = delete;
    GuiWatchdog& operator=(const GuiWatchdog&) = delete;
    ~GuiWatchdog() { Stop(); }

    // false when it watches already or no thread could be started.
    bool Start(std::chrono::milliseconds limit, Post post, std::function<void()> frozen);
    void Stop();
    // The host is at work: the GUI thread is looked at soon.
    void HostActive();

    static constexpr int kLooks = 10;

private:
    void Watch();

    std::chrono::milliseconds look_ {0};
    Post post_;
    std::function<void()> frozen_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> hostActive_ {false};
    // The last call the GUI thread ran; shared with the calls, which may outlive the watchdog.
    std::shared_ptr<std::atomic<std::uint64_t>> answered_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace vl
