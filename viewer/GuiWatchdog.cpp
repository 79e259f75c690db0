#include "viewer/GuiWatchdog.h"

#include <algorithm>

namespace vl {

bool GuiWatchdog::Start(std::chrono::milliseconds limit, Post post, std::function<void()> frozen) {
    if (thread_.joinable() || !post) return false;
    look_ = std::max(limit / kLooks, std::chrono::milliseconds(1));
    post_ = std::move(post);
    frozen_ = std::move(frozen);
    stop_ = false;
    try {
        thread_ = std::thread(&GuiWatchdog::Watch, this);
    } catch (...) {
        return false;
    }
    return true;
}

void GuiWatchdog::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void GuiWatchdog::HostActive() {
    // Each command comes here: only the first since the last look wakes the watchdog.
    if (hostActive_.exchange(true)) return;
    // Taken, so the watchdog is either before its test or asleep when notified.
    { std::lock_guard lock(mutex_); }
    wake_.notify_all();
}

void GuiWatchdog::Watch() {
    std::unique_lock lock(mutex_);
    for (std::uint64_t sent = 0;;) {
        wake_.wait(lock, [&] { return stop_ || hostActive_; });
        if (stop_) return;
        hostActive_ = false;
        const std::uint64_t call = ++sent;
        lock.unlock();
        post_([answered = answered_, call] { answered->store(call); });
        lock.lock();
        // A look at most: the host's next commands are not each a call.
        for (int stale = 0;;) {
            if (wake_.wait_for(lock, look_, [&] { return stop_; })) return;
            if (answered_->load() == call) break;
            if (++stale < kLooks) continue;
            lock.unlock();
            if (frozen_) frozen_();
            return;
        }
    }
}

}  // namespace vl
