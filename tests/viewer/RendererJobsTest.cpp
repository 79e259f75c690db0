// The host's changes against the window's jobs: made at once without a job, kept
// while one runs and made in order once the last has ended; no job begins while a
// scene is being shown.

#include "viewer/RendererJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace vl;

namespace {

struct Log {
    std::vector<std::string> made;
    RendererJobs::Change Add(std::string what) {
        return [this, what] { made.push_back(what); };
    }
};

}  // namespace

TEST(RendererJobs, WithoutAJobChangesAreMadeAtOnce) {
    RendererJobs jobs;
    Log log;
    EXPECT_TRUE(jobs.Run(HostChange::Scene, log.Add("scene")));
    EXPECT_TRUE(jobs.Run(HostChange::Camera, log.Add("camera")));
    EXPECT_EQ(log.made, (std::vector<std::string>{"scene", "camera"}));
    EXPECT_FALSE(jobs.HasKept());
}

TEST(RendererJobs, KeptChangesWaitForTheJobAndComeInOrderWithTheCameraLast) {
    RendererJobs jobs;
    Log log;
    ASSERT_TRUE(jobs.Begin(RendererJob::Capture));
    EXPECT_FALSE(jobs.Begin(RendererJob::Playback)) << "one job at a time";
    EXPECT_EQ(jobs.Current(), RendererJob::Capture);
    // A re-export, then a second one: only the latest of each kind counts.
    EXPECT_FALSE(jobs.Run(HostChange::Sun, log.Add("sun 1")));
    EXPECT_FALSE(jobs.Run(HostChange::Scene, log.Add("scene 1")));
    EXPECT_FALSE(jobs.Run(HostChange::Camera, log.Add("camera 1")));
    EXPECT_FALSE(jobs.Run(HostChange::Scene, log.Add("scene 2")));
    EXPECT_FALSE(jobs.Run(HostChange::Camera, log.Add("camera 2")));
    EXPECT_FALSE(jobs.Run(HostChange::Sun, log.Add("sun 2")));
    EXPECT_TRUE(log.made.empty());

    EXPECT_FALSE(jobs.End(RendererJob::Playback)) << "not the job that runs";
    EXPECT_EQ(jobs.Current(), RendererJob::Capture);
    EXPECT_TRUE(jobs.End(RendererJob::Capture));
    EXPECT_FALSE(jobs.Current().has_value());
    jobs.RunKept();
    EXPECT_EQ(log.made, (std::vector<std::string>{"scene 2", "sun 2", "camera 2"}));
    EXPECT_FALSE(jobs.HasKept());

    // The next command makes what is kept first, should nobody have run it.
    ASSERT_TRUE(jobs.Begin(RendererJob::Movie));
    jobs.Run(HostChange::Camera, log.Add("camera 3"));
    jobs.End(RendererJob::Movie);
    jobs.Run(HostChange::Sun, log.Add("sun 3"));
    EXPECT_EQ(log.made.back(), "sun 3");
    EXPECT_EQ(log.made[log.made.size() - 2], "camera 3");
}

TEST(RendererJobs, DroppedChangesAreNeverMade) {
    RendererJobs jobs;
    Log log;
    ASSERT_TRUE(jobs.Begin(RendererJob::LightMaps));
    jobs.Run(HostChange::Scene, log.Add("scene"));
    jobs.DropKept();
    EXPECT_FALSE(jobs.End(RendererJob::LightMaps));
    jobs.RunKept();
    EXPECT_TRUE(log.made.empty());
}

TEST(RendererJobs, NoJobBeginsWhileASceneIsPrepared) {
    RendererJobs jobs;
    std::atomic<bool> preparing{false}, release{false};
    std::thread command([&] {
        jobs.Run(HostChange::Scene, [&] {
            preparing = true;
            while (!release) std::this_thread::yield();
        });
    });
    while (!preparing) std::this_thread::yield();
    EXPECT_FALSE(jobs.Begin(RendererJob::Capture));
    release = true;
    command.join();
    EXPECT_TRUE(jobs.Begin(RendererJob::Capture));
    EXPECT_TRUE(jobs.Running(RendererJob::Capture));
}
