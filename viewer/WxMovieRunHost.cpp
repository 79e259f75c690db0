#include "viewer/MessageDialog.h"
#include "viewer/WxMovieRunHost.h"

#include "platform/media/AviCompressorDialog.h"
#include "presets/MovieCreator.h"
#include "viewer/ProgressCancelDialog.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/intl.h>

#include <chrono>
#include <thread>

namespace vl {
namespace {

// How long the GUI thread waits on the worker between two rounds of its events.
constexpr auto kPumpPeriod = std::chrono::milliseconds(20);

// Sees Escape in any window of the program while a movie runs.
class EscapeKeyFilter : public wxEventFilter {
public:
    explicit EscapeKeyFilter(std::atomic<bool>& pressed) : pressed_(pressed) { wxEvtHandler::AddFilter(this); }
    ~EscapeKeyFilter() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if ((type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK) &&
            static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE) {
            pressed_ = true;
            return Event_Processed;
        }
        return Event_Skip;
    }

private:
    std::atomic<bool>& pressed_;
};

void ShowError(const wxString& message) { ShowMessageBox(message, _("Message"), wxOK | wxICON_ERROR | wxCENTRE); }

}  // namespace

wxString MovieProgressText(const wxString& format, std::int64_t frame, std::int64_t frameCount) {
    const double percent = frameCount > 0 ? static_cast<double>(frame) / static_cast<double>(frameCount) * 100.0 : 100.0;
    return wxString::Format(format, static_cast<long long>(frame), static_cast<long long>(frameCount), percent);
}

// The progress window of one run; the worker writes its text and gauge.
class WxMovieRunHost::Progress final : public MovieProgress {
public:
    explicit Progress(wxWindow* owner) : window_(new ProgressCancelDialog(owner)) {
        window_->Begin(true);
        // wxString::Format takes the frame numbers as long long.
        format_.Replace("%d", "%lld");
    }
    ~Progress() override {
        window_->Finish();
        window_->Destroy();
    }

    void Show(std::int64_t frame, std::int64_t frameCount) override {
        window_->SetText(MovieProgressText(format_, frame, frameCount));
        window_->SetPercent(MovieProgressPercent(frame, frameCount));
    }
    bool Cancelled() override { return window_->Cancelled(); }

private:
    ProgressCancelDialog* window_;
    // Translated on the GUI thread, before the worker starts.
    wxString format_ = _("Encoding  %d/%d frames (%.1f%%)");
};

WxMovieRunHost::WxMovieRunHost(wxWindow* parent)
    : reportError(ShowError), chooseAviCompressor(vl::ChooseAviCompressor), parent_(parent) {}

WxMovieRunHost::~WxMovieRunHost() = default;

bool WxMovieRunHost::ChooseAviCompressor(AviCompressorChoice& choice) {
    // Without a chooser the frames go uncompressed, as the encoder has it.
    return !chooseAviCompressor || chooseAviCompressor(parent_, choice);
}

MovieProgress* WxMovieRunHost::BeginProgress() {
    // The progress window belongs to the main window and is centred on it, whichever
    // of its windows started the run.
    wxWindow* owner = parent_;
    while (owner && owner->GetParent()) owner = owner->GetParent();
    progress_ = std::make_unique<Progress>(owner);
    return progress_.get();
}

void WxMovieRunHost::EndProgress() { progress_.reset(); }

void WxMovieRunHost::WaitForWorker(const std::atomic<bool>& done, std::atomic<bool>& escape) {
    EscapeKeyFilter filter(escape);
    while (!done) {
        std::this_thread::sleep_for(kPumpPeriod);
        if (wxTheApp) wxTheApp->Yield(true);
    }
}

void WxMovieRunHost::ReportFailure(const MovieRunFailure& failure) {
    const wxString path(failure.path.c_str(), wxConvFile);
    const wxString reason = wxString::FromUTF8(failure.reason);
    switch (failure.kind) {
    case MovieRunFailure::Kind::NoMemoryForFrames:
        reportError(wxString::Format(_("The movie \"%s\" could not be made: there is not enough memory for frames of "
                                       "%d x %d."),
                                     path, failure.width, failure.height));
        break;
    case MovieRunFailure::Kind::CannotOpen:
        reportError(wxString::Format(_("The movie \"%s\" could not be made: %s."), path, reason));
        break;
    case MovieRunFailure::Kind::CannotFinish:
        reportError(wxString::Format(_("The movie \"%s\" could not be written completely: %s."), path, reason));
        break;
    }
}

}  // namespace vl
