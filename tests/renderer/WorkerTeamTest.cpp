#include "renderer/WorkerTeam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vl {
namespace {

// The team's threads are reused from run to run, more start when a run wants more,
// and every run calls each of its jobs exactly once on a thread other than the caller's.
TEST(WorkerTeam, EachRunCallsEveryJobOnceOnTheTeamsThreads) {
    WorkerTeam team;
    std::set<std::thread::id> threadsSeen;
    for (const int count : {4, 2, 6, 6, 1}) {
        std::vector<std::atomic<int>> calls(static_cast<std::size_t>(count));
        std::mutex lock;
        std::set<std::thread::id> threads;
        team.Run(count, [&](int job) {
            calls[static_cast<std::size_t>(job)]++;
            std::lock_guard guard(lock);
            threads.insert(std::this_thread::get_id());
        });
        for (int job = 0; job < count; ++job) EXPECT_EQ(calls[static_cast<std::size_t>(job)], 1) << count;
        EXPECT_EQ(threads.size(), static_cast<std::size_t>(count));
        EXPECT_FALSE(threads.count(std::this_thread::get_id()));
        threadsSeen.insert(threads.begin(), threads.end());
    }
    EXPECT_EQ(threadsSeen.size(), 6u);
}

// Runs back to back, each waking a different number of threads: a wake lost or
// handed to the wrong run would hang here or miss a job's write.
TEST(WorkerTeam, BackToBackRunsSeeEveryJobsWrites) {
    WorkerTeam team;
    std::vector<int> written(8, -1);
    for (int run = 0; run < 2000; ++run) {
        const int count = 1 + run % 8;
        team.Run(count, [&](int job) { written[static_cast<std::size_t>(job)] = run; });
        for (int job = 0; job < count; ++job) ASSERT_EQ(written[static_cast<std::size_t>(job)], run) << job;
    }
}

TEST(WorkerTeam, NoJobsAtAllReturnsAtOnce) {
    WorkerTeam team;
    int calls = 0;
    team.Run(0, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace vl
