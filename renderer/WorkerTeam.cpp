#include "renderer/WorkerTeam.h"

#include "platform/thread/ThreadPlatform.h"

#include <system_error>

namespace vl {

WorkerTeam::~WorkerTeam() {
    {
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerTeam::Run(int count, FunctionRef<void(int)> job) {
    std::lock_guard run(runLock_);
    while (static_cast<int>(threads_.size()) < count) {
        try {
            threads_.emplace_back(&WorkerTeam::Loop, this, static_cast<int>(threads_.size()));
        } catch (const std::system_error&) {
            break;
        }
    }
    const int workers = std::min(count, static_cast<int>(threads_.size()));
    if (workers <= 0) {
        if (count > 0) job(0);
        return;
    }
    std::unique_lock guard(lock_);
    job_ = &job;
    active_ = workers;
    pending_ = workers;
    ++generation_;
    wake_.notify_all();
    done_.wait(guard, [this] { return pending_ == 0; });
    job_ = nullptr;
}

void WorkerTeam::Loop(int index) {
    platform::LowerCurrentThreadPriority();
    std::uint64_t seen = 0;
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
        if (index >= active_) continue;
        const FunctionRef<void(int)>& job = *job_;
        guard.unlock();
        job(index);
        guard.lock();
        if (--pending_ == 0) done_.notify_one();
    }
}

}  // namespace vl
