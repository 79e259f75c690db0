#pragma once
// The renderer's worker threads, kept between passes. A Quick pass lasts a few tens
// of milliseconds, and starting a fresh thread per core for each one cost a
// noticeable share of it.

#include "common/FunctionRef.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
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
    void Loop(int index);

    std::mutex runLock_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const FunctionRef<void(int)>* job_ = nullptr;
    std::uint64_t generation_ = 0;
    int active_ = 0;   // threads with a job in this generation
    int pending_ = 0;  // of those, not yet returned
    bool quit_ = false;
};

}  // namespace vl
