/*
 * Runs one job on several threads that are kept between calls. Run grows the team to count
 * threads, points job_ at the job, sets pending_ and releases the wake semaphore of each worker it
 * needs; each Loop calls the job with its index, and the last to finish releases done_, on which
 * Run waits. runLock_ makes Run calls and the destructor take turns.
 */
#include "renderer/WorkerTeam.h"

#include "platform/thread/ThreadPlatform.h"

#include <algorithm>
#include <system_error>

namespace vl {

WorkerTeam::~WorkerTeam() {
    // Taking runLock_ waits for any Run in progress to finish before the workers are told to quit.
    std::lock_guard run(runLock_);
    quit_ = true;
    for (auto& worker : workers_) worker->wake.release();
    for (auto& worker : workers_) worker->thread.join();
}

void WorkerTeam::Run(int count, FunctionRef<void(int)> job) {
    std::lock_guard run(runLock_);
    // Room first: a started thread must never lose its record to a failed push.
    if (count > 0) workers_.reserve(static_cast<std::size_t>(count));
    while (static_cast<int>(workers_.size()) < count) {
        auto worker = std::make_unique<Worker>();
        try {
            worker->thread = std::thread(&WorkerTeam::Loop, this, std::ref(*worker), static_cast<int>(workers_.size()));
        } catch (const std::system_error&) {
            break;
        }
        workers_.push_back(std::move(worker));
    }
    // If some threads failed to start, only indices 0 to workers - 1 run; if none exist, the
    // caller runs job(0) itself.
    const int workers = std::min(count, static_cast<int>(workers_.size()));
    if (workers <= 0) {
        if (count > 0) job(0);
        return;
    }
    job_ = &job;
    pending_.store(workers, std::memory_order_relaxed);
    for (int i = 0; i < workers; ++i) workers_[static_cast<std::size_t>(i)]->wake.release();
    done_.acquire();
    job_ = nullptr;
}

void WorkerTeam::Loop(Worker& self, int index) {
    platform::LowerCurrentThreadPriority();
    for (;;) {
        self.wake.acquire();
        if (quit_) return;
        (*job_)(index);
        // The last to return hands every job's writes to the caller.
        if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) done_.release();
    }
}

}  // namespace vl
