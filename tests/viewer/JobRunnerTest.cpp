// The job runner with fake jobs on a window of its own, in its corners: a cancel
// during the questions, a lease dropped unused, a worker's end that comes after its
// job was ended, a throw that is no std::exception (from the work and from a step),
// a worker that cannot start, and a close (EndNow) during each. Whatever happens,
// the job's finish runs once, the viewer's restore (the end hook) once after it,
// the lease ends, and a job that failed says why.

#include "WxTestEnvironment.h"
#include "tests/support/MachineLoad.h"
#include "viewer/JobRunner.h"
#include "viewer/ProgressCancelDialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

using namespace vl;

namespace {

using namespace std::chrono_literals;

struct Ended {
    RendererJob job;
    JobMessage message;
};

class JobRunnerTest : public ::testing::Test {
protected:
    JobRunnerTest()
        : owner_(new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(40, 40), wxSize(400, 300))),
          runner(std::make_unique<JobRunner>(
              owner_, kept,
              JobRunner::Hooks{[this](RendererJob job) { begun.push_back(job); },
                               [this](RendererJob job, bool, const JobMessage& message) {
                                   ended.push_back({job, message});
                               }})) {
        owner_->Show();
    }
    ~JobRunnerTest() override {
        gate.Set();
        runner.reset();
        owner_->Destroy();
        wxTheApp->ProcessPendingEvents();
    }

    static bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
        const auto until = std::chrono::steady_clock::now() + test::LoadBound(limit);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            wxMilliSleep(2);
        }
        return true;
    }
    // Until the runner has let go of the job (its finish and the restore have run).
    bool PumpUntilFree() {
        return PumpUntil([this] { return !runner->Busy(); });
    }

    // A job whose finish records how it ended and tells the user nothing.
    Job FakeJob(std::function<void(JobControl&)> work = nullptr, std::function<bool()> step = nullptr) {
        Job job;
        job.work = std::move(work);
        job.step = std::move(step);
        // The work's wait ends with the cancel.
        job.cancel = [this] { gate.WakeWaiters(); };
        job.finish = [this](const JobEnd& end) {
            finishes.push_back(end);
            return JobMessage{};
        };
        return job;
    }
    // Work that waits for the gate (or a cancel).
    std::function<void(JobControl&)> WaitingWork() {
        return [this](JobControl& control) {
            ++runs;
            control.WaitFor(gate, 20s);
        };
    }
    // The job ended once: its finish, then the restore with what the user is told.
    void ExpectEndedOnce(const char* what) {
        EXPECT_EQ(finishes.size(), 1u) << what;
        ASSERT_EQ(ended.size(), 1u) << what;
        EXPECT_FALSE(runner->Busy()) << what;
        EXPECT_FALSE(runner->Progress().Running()) << what;
    }

    wxFrame* owner_;
    RendererJobs kept;
    std::unique_ptr<JobRunner> runner;
    std::vector<RendererJob> begun;
    std::vector<Ended> ended;
    std::vector<JobEnd> finishes;
    ManualResetEvent gate;
    std::atomic<int> runs{0};
};

}  // namespace

// A cancel during the questions (the progress window's, Escape, a newer job) and a
// close's EndNow then: the job ends as soon as it starts, its work never run.
TEST_F(JobRunnerTest, ACancelOrACloseDuringTheQuestionsEndsTheJobAsItStarts) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "EndNow" : "Cancel");
        begun.clear();
        ended.clear();
        finishes.clear();
        JobLease lease = runner->Lease(RendererJob::Capture);
        ASSERT_TRUE(lease);
        EXPECT_EQ(begun, std::vector<RendererJob>{RendererJob::Capture});
        close ? runner->EndNow() : runner->Cancel();
        EXPECT_TRUE(runner->Busy()) << "the questions still hold the lease";
        EXPECT_TRUE(ended.empty());
        runner->Start(std::move(lease), FakeJob(WaitingWork()));
        ExpectEndedOnce("at its start");
        EXPECT_TRUE(finishes[0].cancelled);
        EXPECT_EQ(runs, 0) << "its work never ran";
        EXPECT_EQ(ended[0].message.kind, JobMessage::Kind::None);
    }
}

// A lease whose questions were cancelled or refused ends without a finish; a close
// after it finds nothing to end, and the next lease is given.
TEST_F(JobRunnerTest, ALeaseDroppedUnusedEndsWithoutAFinish) {
    {
        JobLease lease = runner->Lease(RendererJob::Movie);
        ASSERT_TRUE(lease);
        JobRunner::Refusal refusal = JobRunner::Refusal::None;
        EXPECT_FALSE(runner->Lease(RendererJob::Capture, &refusal)) << "one lease at a time";
        EXPECT_EQ(refusal, JobRunner::Refusal::Busy);
    }
    EXPECT_TRUE(finishes.empty());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].job, RendererJob::Movie);
    EXPECT_FALSE(runner->Busy());
    runner->EndNow();
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_TRUE(runner->Lease(RendererJob::Capture));
    EXPECT_EQ(ended.size(), 2u);
}

// A worker's end queued for a job that a close (EndNow) has ended already is not
// taken for the next job's: that one runs on until its own worker ends.
TEST_F(JobRunnerTest, AStaleWorkerEndIsNotTakenForTheNextJob) {
    std::atomic<bool> returned{false};
    ASSERT_EQ(runner->Start(RendererJob::Capture, FakeJob([&](JobControl&) { returned = true; })),
              JobRunner::Refusal::None);
    // Its end is queued, and not yet handled: the GUI thread runs no events meanwhile.
    while (!returned) wxMilliSleep(1);
    wxMilliSleep(50);
    runner->EndNow();
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_TRUE(finishes[0].cancelled) << "the close came first";

    ASSERT_EQ(runner->Start(RendererJob::Capture, FakeJob(WaitingWork())), JobRunner::Refusal::None);
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(PumpUntil([this] { return runs == 1; }));
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(finishes.size(), 1u) << "the stale end did not end it";
    EXPECT_TRUE(runner->Busy());
    EXPECT_TRUE(runner->Progress().Running());
    gate.Set();
    ASSERT_TRUE(PumpUntilFree());
    ASSERT_EQ(finishes.size(), 2u);
    EXPECT_FALSE(finishes[1].cancelled);
    EXPECT_EQ(ended.size(), 2u);
}

// Work or a step that throws, a std::exception or anything else, ends the job with
// a message, also when the job's finish makes nothing of it; a close (EndNow) that
// comes as it throws ends it once.
TEST_F(JobRunnerTest, AThrowOfAnyKindEndsTheJobWithAMessage) {
    struct Thrower {
        const char* name;
        std::function<void()> toss;
        const char* told;
    };
    const Thrower throwers[] = {
        {"a std::exception", [] { throw std::runtime_error("the disk is full"); }, "the disk is full"},
        {"an int", [] { throw 42; }, "The job failed."},
        {"a std::exception without a text", [] { throw std::runtime_error(""); }, "The job failed."},
    };
    for (const Thrower& thrower : throwers) {
        for (const bool fromStep : {false, true}) {
            for (const bool close : {false, true}) {
                SCOPED_TRACE(std::string(thrower.name) + (fromStep ? " from a step" : " from the work") +
                             (close ? ", EndNow" : ""));
                ended.clear();
                finishes.clear();
                std::atomic<bool> thrown{false};
                const auto toss = [&] {
                    thrown = true;
                    thrower.toss();
                };
                Job job = fromStep ? FakeJob(nullptr, [&] {
                    toss();
                    return true;
                })
                                   : FakeJob([&](JobControl&) { toss(); });
                ASSERT_EQ(runner->Start(RendererJob::Capture, std::move(job)), JobRunner::Refusal::None);
                if (close) {
                    // The worker's end queued, or the step's timer not yet run.
                    if (!fromStep) {
                        while (!thrown) wxMilliSleep(1);
                        wxMilliSleep(50);
                    }
                    runner->EndNow();
                    wxTheApp->ProcessPendingEvents();
                } else {
                    ASSERT_TRUE(PumpUntilFree());
                }
                ExpectEndedOnce("the job ended");
                if (close && fromStep) {
                    EXPECT_FALSE(thrown) << "the close came before its first step";
                    EXPECT_TRUE(finishes[0].cancelled);
                    continue;
                }
                EXPECT_EQ(finishes[0].failure, thrower.told);
                EXPECT_EQ(ended[0].message.kind, JobMessage::Kind::Error);
                EXPECT_EQ(ended[0].message.text, thrower.told);
            }
        }
    }
}

// A worker that cannot start (no thread to be had): the progress window goes, the
// windows come back, the lease ends, and the user is told why; a close after it
// finds nothing to end, and the next job runs.
TEST_F(JobRunnerTest, AWorkerThatCannotStartGivesTheWindowsBackAndSaysWhy) {
    runner->SetThreadStart([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
    });
    ASSERT_EQ(runner->Start(RendererJob::Capture, FakeJob(WaitingWork())), JobRunner::Refusal::None);
    ExpectEndedOnce("at its start");
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(finishes[0].cancelled);
    EXPECT_TRUE(finishes[0].failure.Contains("no thread")) << finishes[0].failure;
    EXPECT_EQ(ended[0].message.kind, JobMessage::Kind::Error);
    EXPECT_TRUE(ended[0].message.text.StartsWith("The job could not start")) << ended[0].message.text;
    EXPECT_FALSE(runner->Progress().IsShown());
    runner->EndNow();
    EXPECT_EQ(finishes.size(), 1u);

    runner->SetThreadStart([](std::function<void()> body) { return std::thread(std::move(body)); });
    ASSERT_EQ(runner->Start(RendererJob::Capture, FakeJob([](JobControl&) {})), JobRunner::Refusal::None);
    ASSERT_TRUE(PumpUntilFree());
    EXPECT_EQ(finishes.size(), 2u);
}

// A close (EndNow) while a worker waits and while steps run: the job is cancelled
// and has ended on return, once; the worker's end, queued meanwhile, changes nothing.
TEST_F(JobRunnerTest, ACloseEndsARunningJobOnceBeforeItReturns) {
    for (const bool stepped : {false, true}) {
        SCOPED_TRACE(stepped ? "steps" : "a worker");
        ended.clear();
        finishes.clear();
        runs = 0;
        std::atomic<int> steps{0};
        Job job = stepped ? FakeJob(nullptr, [&] {
            ++steps;
            return true;
        })
                          : FakeJob(WaitingWork());
        ASSERT_EQ(runner->Start(RendererJob::Capture, std::move(job)), JobRunner::Refusal::None);
        ASSERT_TRUE(PumpUntil([&] { return (stepped ? steps.load() : runs.load()) > 0; }));
        runner->EndNow();
        ExpectEndedOnce("on return");
        EXPECT_TRUE(finishes[0].cancelled);
        EXPECT_TRUE(finishes[0].failure.empty());
        const int stepsAtTheEnd = steps;
        wxMilliSleep(3 * JobRunner::kStepPeriodMs);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        EXPECT_EQ(finishes.size(), 1u);
        EXPECT_EQ(steps, stepsAtTheEnd) << "no step after the end";
    }
}
