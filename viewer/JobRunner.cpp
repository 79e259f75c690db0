#include "viewer/JobRunner.h"

#include "viewer/ProgressCancelDialog.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/window.h>

#include <exception>
#include <utility>

namespace vl {
namespace {

// Escape in any window of the program cancels a job that shows its progress.
class EscapeCancels final : public wxEventFilter {
public:
    explicit EscapeCancels(JobRunner& runner) : runner_(runner) { wxEvtHandler::AddFilter(this); }
    ~EscapeCancels() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if ((type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK) &&
            static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE) {
            runner_.Cancel();
            return Event_Processed;
        }
        return Event_Skip;
    }

private:
    JobRunner& runner_;
};

// Runs what a job hands the runner; what it threw, worded for the user (empty when
// it returned).
template <typename Call>
wxString FailureOf(Call&& call) {
    try {
        call();
        return {};
    } catch (const std::exception& error) {
        const wxString text = wxString::FromUTF8(error.what());
        if (!text.empty()) return text;
    } catch (...) {
    }
    return _("The job failed.");
}

}  // namespace

void JobControl::SetPercent(int percent) {
    if (progress_) progress_->SetPercent(percent);
}

void JobControl::SetText(const wxString& text) {
    if (progress_) progress_->SetText(text);
}

JobLease::JobLease(JobLease&& other) noexcept : runner_(other.runner_), kind_(other.kind_) { other.runner_ = nullptr; }

JobLease& JobLease::operator=(JobLease&& other) noexcept {
    if (this != &other) {
        Let();
        runner_ = std::exchange(other.runner_, nullptr);
        kind_ = other.kind_;
    }
    return *this;
}

JobLease::~JobLease() { Let(); }

void JobLease::Let() {
    if (JobRunner* runner = std::exchange(runner_, nullptr)) runner->EndUnused(kind_);
}

JobRunner::JobRunner(wxWindow* owner, RendererJobs& kept, Hooks hooks)
    : owner_(owner),
      kept_(kept),
      hooks_(std::move(hooks)),
      threadStart_([](std::function<void()> body) { return std::thread(std::move(body)); }),
      stepTimer_(this) {
    Bind(wxEVT_TIMER, &JobRunner::OnStep, this, stepTimer_.GetId());
}

JobRunner::~JobRunner() {
    // The owner ends its jobs before it goes; a worker is never left running.
    if (worker_.joinable()) {
        control_.cancelled_ = true;
        if (job_ && job_->cancel) job_->cancel();
        worker_.join();
    }
    stepTimer_.Stop();
    Unbind(wxEVT_TIMER, &JobRunner::OnStep, this, stepTimer_.GetId());
}

ProgressCancelDialog& JobRunner::Progress() {
    if (progress_ == nullptr) {
        progress_ = new ProgressCancelDialog(owner_);
        progress_->onCancel = [this] { Cancel(); };
    }
    return *progress_;
}

wxString JobRunner::RefusalText(Refusal refusal) {
    switch (refusal) {
        case Refusal::Busy: return _("The viewer is busy with another job.");
        case Refusal::HostModel: return _("The viewer is busy with the model the host sent.");
        case Refusal::None: break;
    }
    return wxEmptyString;
}

JobLease JobRunner::Lease(RendererJob kind, Refusal* refusal) {
    Refusal why = Refusal::None;
    if (Busy())
        why = Refusal::Busy;
    // A model of the host on its way to the view has the renderer for now.
    else if (!kept_.Begin(kind))
        why = Refusal::HostModel;
    if (refusal) *refusal = why;
    if (why != Refusal::None) return {};
    cancelledEarly_ = false;
    if (hooks_.begin) hooks_.begin(kind);
    return JobLease(this, kind);
}

JobRunner::Refusal JobRunner::Start(RendererJob kind, Job job) {
    Refusal refusal = Refusal::None;
    JobLease lease = Lease(kind, &refusal);
    if (lease) Start(std::move(lease), std::move(job));
    return refusal;
}

void JobRunner::Start(JobLease lease, Job job) {
    // The job takes the lease over: from here on its end is the job's.
    if (!lease || lease.runner_ != this || job_) return;
    lease.runner_ = nullptr;
    kind_ = lease.kind_;
    job_ = std::make_unique<Job>(std::move(job));
    ++jobNumber_;
    control_.cancelled_ = cancelledEarly_;
    failure_.clear();
    if (cancelledEarly_) {
        Finish({true, {}});
        return;
    }
    if (!job_->work) {
        stepTimer_.Start(kStepPeriodMs);
        return;
    }
    ProgressCancelDialog& progress = Progress();
    control_.progress_ = &progress;
    progress.Begin(true);
    progress.SetPercent(0);
    progress.SetText(job_->progressText);
    progress.percentSource = job_->percent;
    progress.ShowProgress();
    escapeFilter_ = std::make_unique<EscapeCancels>(*this);
    const wxString unstarted = FailureOf([this] {
        worker_ = threadStart_([this, work = job_->work, number = jobNumber_] {
            failure_ = FailureOf([&] { work(control_); });
            CallAfter([this, number] {
                // A worker that EndNow joined has been handled; its end, queued, comes late.
                if (number == jobNumber_) OnWorkEnded();
            });
        });
    });
    // No worker: the windows come back, and the user is told why.
    if (!unstarted.empty()) Finish({false, wxString::Format(_("The job could not start: %s"), unstarted)});
}

void JobRunner::EndUnused(RendererJob kind) {
    const bool keptWaiting = kept_.End(kind);
    if (hooks_.end) hooks_.end(kind, keptWaiting, {});
}

void JobRunner::Cancel() {
    if (!job_) {
        // Its questions are under way: the job ends as soon as it starts.
        if (Busy()) cancelledEarly_ = true;
        return;
    }
    if (control_.cancelled_) return;
    control_.cancelled_ = true;
    if (job_->cancel) job_->cancel();
}

void JobRunner::EndNow() {
    Cancel();
    if (!job_) return;
    if (worker_.joinable()) {
        worker_.join();
        OnWorkEnded();
        return;
    }
    Finish({true, {}});
}

void JobRunner::EndPlayback() {
    if (job_ && KindOf(kind_).endedByNewerJob) EndNow();
}

void JobRunner::OnWorkEnded() {
    if (!job_ || !job_->work) return;
    if (worker_.joinable()) worker_.join();
    Finish({control_.cancelled_.load(), failure_});
}

void JobRunner::OnStep(wxTimerEvent&) {
    if (!job_ || job_->work) return;
    bool more = false;
    const wxString failure = FailureOf([this, &more] { more = !control_.cancelled_ && job_->step && job_->step(); });
    if (!more) Finish({control_.cancelled_.load(), failure});
}

void JobRunner::Finish(JobEnd end) {
    // Taken first: a cancel or an end that the finish leads to finds no job to end
    // again. The lease holds until the viewer's restore below, so nothing new begins
    // in between; what the job tells the user comes after the restore.
    std::unique_ptr<Job> job = std::move(job_);
    stepTimer_.Stop();
    escapeFilter_.reset();
    control_.progress_ = nullptr;
    if (progress_ && progress_->Running()) progress_->Finish();
    if (progress_) progress_->percentSource = nullptr;
    JobMessage message;
    const wxString thrown = FailureOf([&] {
        if (job->finish) message = job->finish(end);
    });
    // A job that failed says so, whatever its finish made of its end.
    if (!thrown.empty())
        message = {JobMessage::Kind::Error, thrown};
    else if (!end.failure.empty() && message.kind != JobMessage::Kind::Error)
        message = {JobMessage::Kind::Error, end.failure};
    // The job's end, then the viewer's restore, whatever the finish did.
    const bool keptWaiting = kept_.End(kind_);
    if (hooks_.end) hooks_.end(kind_, keptWaiting, message);
}

}  // namespace vl
