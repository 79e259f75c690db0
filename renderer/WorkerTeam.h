#pragma once
// The renderer's worker threads, kept between passes. A Quick pass lasts a few tens
// of milliseconds, and starting a fresh thread per core for each one cost a
// noticeable share of it.

#include "common/FunctionRef.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace vl {

class WorkerTeam {
public:
    WorkerTeam() = default;
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;
    ~WorkerTeam();

    // Runs job(0) .. job(count - 1), each on a thread of the team at the workers'
    // lowered priority, and returns when all have returned. Threads start on first
    // use; when fewer could be started, fewer jobs run (the jobs share their work),
    // and with none at all job(0) runs on the caller. One Run at a time.
    void Run(int count, FunctionRef<void(int)> job);

private:
    // Each thread sleeps on a semaphore of its own. Woken together through one
    // condition variable, they queued on its mutex and piled onto few cores: one
    // of eight often started a whole scheduler period late.
    struct Worker {
        std::binary_semaphore wake{0};
        std::thread thread;
    };
    void Loop(Worker& self, int index);

    std::mutex runLock_;
    std::vector<std::unique_ptr<Worker>> workers_;
    // Written before the wakes that publish them.
    const FunctionRef<void(int)>* job_ = nullptr;
    bool quit_ = false;
    std::atomic<int> pending_{0};  // jobs of this run not yet returned
    std::binary_semaphore done_{0};
};

}  // namespace vl
