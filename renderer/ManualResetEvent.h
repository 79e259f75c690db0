#pragma once
// In-process manual-reset event: stays signalled until reset, wakes every waiter.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vl {

class ManualResetEvent {
public:
    explicit ManualResetEvent(bool signalled = false) : signalled_(signalled) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set() {
        {
            std::lock_guard lock(mutex_);
            signalled_ = true;
        }
        changed_.notify_all();
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        signalled_ = false;
    }
    bool IsSet() const {
        std::lock_guard lock(mutex_);
        return signalled_;
    }
    void Wait() const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return signalled_; });
    }
    // True when the event was signalled within the time.
    bool WaitFor(std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return signalled_; });
    }
    // The same, ended early (false) once stop is set and WakeWaiters is called
    // after it: a waiter whose work was cancelled need not wait on.
    bool WaitFor(std::chrono::milliseconds timeout, const std::atomic<bool>& stop) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this, &stop] { return signalled_ || stop.load(); }) && signalled_;
    }
    // Has every waiter look again at what it waits for, the event unchanged.
    void WakeWaiters() {
        // Under the lock: a waiter between its look and its sleep is not passed over.
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool signalled_;
};

}  // namespace vl
