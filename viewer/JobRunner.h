#pragma once
// The one owner of the viewer's long jobs: an image capture, a movie, a light-map
// bake, and a preset played or reached. A job holds the renderer from its first
// question (its settings, a file, the AVI compressor) to its end, by a lease the
// runner gives (Lease); the questions stay modal and belong to whoever asks them,
// and Start hands the lease to the job's work:
//
// - at most one lease is out; Lease refuses another (Refusal says why, for the user);
// - RendererJobs (the runner's kept changes) is the one record of the job that holds
//   the renderer, read on any thread; its kind is named once, to Lease, and its row
//   (RendererJobKinds.h) decides what the viewer around it does;
// - a job's work runs on a worker thread of its own and tells its end by an event,
//   or the job is stepped by the runner's timer on the GUI thread (playback);
// - the progress window (with Cancel) is the runner's, shown for worker jobs, and
//   takes the keyboard as it shows;
// - Cancel is the one way to end a job early: the progress window's Cancel, Escape
//   and its window manager's close, a close of the viewer and a newer job's start
//   all come here; a cancel during the questions ends the job as soon as it starts;
// - the job's finish, then the viewer's restore (the renderer, the windows, the
//   host's kept changes), then what the job tells the user, run once on the GUI
//   thread, also when the work or a step threw (anything: the user is told it
//   failed), when its worker could not start (the user is told why), and also for
//   a lease whose questions were cancelled (without a finish).
// Nothing waits for a job in a loop of its own: the GUI thread only ever waits for
// a worker that was told to end (EndNow, before the renderer goes).
//
// Threads: GUI thread, but for JobControl, which the work uses from its thread.

#include "renderer/ManualResetEvent.h"
#include "viewer/RendererJobs.h"

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class wxWindow;

namespace vl {

class JobRunner;
class ProgressCancelDialog;

// The runner as a job's work sees it from its worker thread.
class JobControl {
public:
    bool Cancelled() const { return cancelled_; }
    // Waits for event up to limit: true once set, false when the time ran out or
    // the job was cancelled (the job's cancel wakes the event's waiters).
    bool WaitFor(const ManualResetEvent& event, std::chrono::milliseconds limit) const {
        return event.WaitFor(limit, cancelled_);
    }
    // The job's one stop, for work that looks at it where it cannot ask (a bake's
    // stages and its solver's workers); once set, it stays so until the job has ended.
    const std::atomic<bool>& Stop() const { return cancelled_; }
    void SetPercent(int percent);
    void SetText(const wxString& text);

private:
    friend class JobRunner;
    std::atomic<bool> cancelled_{false};
    ProgressCancelDialog* progress_ = nullptr;
};

// How a job ended, for its finish step.
struct JobEnd {
    bool cancelled = false;
    // What the work threw, worded for the user; empty when it returned.
    wxString failure;
};

// What a job tells the user once it has ended and the windows are back.
struct JobMessage {
    enum class Kind { None, Notice, Error };
    Kind kind = Kind::None;
    wxString text;
};

// A job's own part; its kind is its lease's.
struct Job {
    // Worker thread: the job's work; it polls control.Cancelled().
    std::function<void(JobControl& control)> work;
    // GUI thread, on the runner's timer, for a job without work: false once it has ended.
    std::function<bool()> step;
    // Any thread: asks the job to end soon, besides the flag the work polls.
    std::function<void()> cancel;
    // GUI thread, on the progress window's timer: the gauge, for work that leaves
    // its progress to another's telling (a render's passes); else the work sets it.
    std::function<int()> percent;
    // GUI thread, once, after the work or the last step, before the restore: what
    // the job keeps of its end, and what to tell the user after the restore.
    std::function<JobMessage(const JobEnd& end)> finish;
    // The progress window's first line.
    wxString progressText;
};

// A job's hold on the renderer from its first question until Start hands it to the
// job, or until it goes unused (the questions cancelled or refused): then the runner
// ends it as it ends a job, without a finish. Move-only; GUI thread.
class JobLease {
public:
    JobLease() = default;
    JobLease(JobLease&& other) noexcept;
    JobLease& operator=(JobLease&& other) noexcept;
    JobLease(const JobLease&) = delete;
    JobLease& operator=(const JobLease&) = delete;
    ~JobLease();

    explicit operator bool() const { return runner_ != nullptr; }

private:
    friend class JobRunner;
    JobLease(JobRunner* runner, RendererJob kind) : runner_(runner), kind_(kind) {}
    void Let();

    JobRunner* runner_ = nullptr;
    RendererJob kind_ = RendererJob::Playback;
};

class JobRunner : public wxEvtHandler {
public:
    // What the viewer around the runner does as a lease begins and as it ends (GUI
    // thread): the renderer handed to the job and taken back, the windows.
    struct Hooks {
        std::function<void(RendererJob job)> begin;
        // After the job's finish (none for a lease left unused); keptWaiting: the
        // host's changes kept meanwhile are to be made; message: what to tell the user.
        std::function<void(RendererJob job, bool keptWaiting, const JobMessage& message)> end;
    };
    enum class Refusal { None, Busy, HostModel };
    // The progress window belongs to owner and is centred on it.
    JobRunner(wxWindow* owner, RendererJobs& kept, Hooks hooks);
    ~JobRunner() override;

    // The renderer for a job of that kind, from its first question on; none when
    // refused (refusal says why).
    JobLease Lease(RendererJob kind, Refusal* refusal = nullptr);
    // The job begins now under its lease (of its kind), which it takes over; after a
    // Cancel during the questions it ends at once as cancelled, its work not run.
    void Start(JobLease lease, Job job);
    // A lease and the job at once (a job without questions), or a refusal (and nothing of it runs).
    Refusal Start(RendererJob kind, Job job);
    // The one cancel path: the running job is asked to end; its finish follows.
    // During a lease's questions, the job ends as soon as it starts.
    void Cancel();
    // Cancels the running job and waits for it to let go: its finish has run on
    // return. For what must not wait (a job's start ending playback, Reload, close).
    // During a lease's questions the job ends as soon as it starts, as for Cancel.
    void EndNow();
    // Ends at once a job that a newer one ends (a playing preset); any other job is left alone.
    void EndPlayback();

    // A lease is out (its questions or its job).
    bool Busy() const { return Current().has_value(); }
    std::optional<RendererJob> Current() const { return kept_.Current(); }
    ProgressCancelDialog& Progress();
    // What the user is told when Start refused for that reason.
    static wxString RefusalText(Refusal refusal);

    // How a job's worker thread is started (the system's way unless set); a start
    // that throws, as std::thread's does when no thread can be had, ends the job.
    using ThreadStart = std::function<std::thread(std::function<void()> body)>;
    void SetThreadStart(ThreadStart start) { threadStart_ = std::move(start); }

    static constexpr int kStepPeriodMs = 10;

private:
    friend class JobLease;
    // A lease that no job took over ends.
    void EndUnused(RendererJob kind);
    void OnWorkEnded();
    void OnStep(wxTimerEvent& event);
    void Finish(JobEnd end);

    wxWindow* owner_;
    RendererJobs& kept_;
    Hooks hooks_;
    std::unique_ptr<Job> job_;
    RendererJob kind_ = RendererJob::Playback;  // job_'s, from its lease
    // Counts the jobs begun, so that a worker's end queued for one is not taken for the next's.
    std::uint64_t jobNumber_ = 0;
    JobControl control_;
    // Cancel came during the lease's questions.
    bool cancelledEarly_ = false;
    std::thread worker_;
    ThreadStart threadStart_;
    wxString failure_;  // written by the worker before it posts its end
    wxTimer stepTimer_;
    std::unique_ptr<wxEventFilter> escapeFilter_;
    ProgressCancelDialog* progress_ = nullptr;  // a child of owner_
};

}  // namespace vl
