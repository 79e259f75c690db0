#pragma once
// The one owner of the viewer's long jobs: an image capture, a movie, a light-map
// bake, and a preset played or reached. The questions a job asks before it starts
// (its settings, a file) stay modal and belong to whoever starts it; from Start on,
// the job is the runner's:
//
// - at most one job runs; Start refuses another (Refusal says why, for the user);
// - a job's work runs on a worker thread of its own and tells its end by an event,
//   or the job is stepped by the runner's timer on the GUI thread (playback);
// - the progress window (with Cancel) is the runner's, shown for worker jobs;
// - Cancel is the one way to end a job early: the progress window's Cancel, Escape
//   and its window manager's close, a close of the viewer and a newer job's start
//   all come here;
// - the job's finish and the restore (windows, progress, the host's kept changes)
//   run once on the GUI thread, also when the work failed or threw.
// Nothing waits for a job in a loop of its own: the GUI thread only ever waits for
// a worker that was told to end (EndNow, before the renderer goes).
//
// Threads: GUI thread, but for JobControl, which the work uses from its thread.

#include "viewer/RendererJobs.h"

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class wxWindow;

namespace vl {

class ProgressCancelDialog;

// The runner as a job's work sees it from its worker thread.
class JobControl {
public:
    bool Cancelled() const { return cancelled_; }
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

struct Job {
    RendererJob kind = RendererJob::Playback;
    // Worker thread: the job's work; it polls control.Cancelled().
    std::function<void(JobControl& control)> work;
    // GUI thread, on the runner's timer, for a job without work: false once it has ended.
    std::function<bool()> step;
    // Any thread: asks the job to end soon, besides the flag the work polls.
    std::function<void()> cancel;
    // GUI thread, once, after the work or the last step.
    std::function<void(const JobEnd& end)> finish;
    // The progress window's first line.
    wxString progressText;
};

class JobRunner : public wxEvtHandler {
public:
    // What the viewer around the runner does as a job begins and ends (GUI thread).
    struct Hooks {
        std::function<void(const Job& job)> begin;
        // After the job's finish; keptWaiting: the host's changes kept meanwhile are to be made.
        std::function<void(const Job& job, bool keptWaiting)> end;
    };
    enum class Refusal { None, Busy, HostModel };
    // The progress window belongs to owner and is centred on it.
    JobRunner(wxWindow* owner, RendererJobs& kept, Hooks hooks);
    ~JobRunner() override;

    // The job begins now, or is refused (and nothing of it runs).
    Refusal Start(Job job);
    // The one cancel path: the running job is asked to end; its finish follows.
    void Cancel();
    // Cancels the running job and waits for it to let go: its finish has run on
    // return. For what must not wait (a job's start ending playback, Reload, close).
    void EndNow();
    // Ends a playing preset at once; any other job is left alone.
    void EndPlayback();

    bool Busy() const { return job_ != nullptr; }
    std::optional<RendererJob> Current() const;
    ProgressCancelDialog& Progress();
    // What the user is told when Start refused for that reason.
    static wxString RefusalText(Refusal refusal);

    static constexpr int kStepPeriodMs = 10;

private:
    void OnWorkEnded();
    void OnStep(wxTimerEvent& event);
    void Finish(JobEnd end);

    wxWindow* owner_;
    RendererJobs& kept_;
    Hooks hooks_;
    std::unique_ptr<Job> job_;
    // Counts the jobs begun, so that a worker's end queued for one is not taken for the next's.
    std::uint64_t jobNumber_ = 0;
    JobControl control_;
    std::thread worker_;
    wxString failure_;  // written by the worker before it posts its end
    wxTimer stepTimer_;
    std::unique_ptr<wxEventFilter> escapeFilter_;
    ProgressCancelDialog* progress_ = nullptr;  // a child of owner_
};

}  // namespace vl
