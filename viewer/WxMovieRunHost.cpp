/*
 * Turns a movie run into what the viewer shows and runs: a job for the job runner, user messages
 * for its end, and the wx side of the run's host. MakeMovieJob puts the creator's Encode on the
 * worker through a JobMovieProgress. That progress object forwards each frame's text and percent
 * to JobControl and polls its cancel flag. The job's cancel asks the creator to stop. Its finish
 * reads End once, gives it to the caller's done, then returns MovieEndMessage, which builds on
 * MovieFailureText. ShowMovieRunEndLater posts that same message as a box on the GUI thread.
 */
#include "viewer/WxMovieRunHost.h"

#include "platform/media/AviCompressorDialog.h"
#include "presets/MovieCreator.h"
#include "viewer/MessageDialog.h"

#include <wx/app.h>
#include <wx/intl.h>

namespace vl {
namespace {

// This is the default for reportError: an OK box with the error icon, centred.
void ShowError(const wxString& message) { ShowMessageBox(message, _("Message"), wxOK | wxICON_ERROR | wxCENTRE); }

}  // namespace

// The format must take two long long values and then a double, in that order, which is why
// MakeMovieJob rewrites its %d to %lld. A frameCount of 0 or less gives 100% instead of dividing
// by zero; frame 30 of 120 gives 25.0.
wxString MovieProgressText(const wxString& format, std::int64_t frame, std::int64_t frameCount) {
    const double percent = frameCount > 0 ? static_cast<double>(frame) / static_cast<double>(frameCount) * 100.0 : 100.0;
    return wxString::Format(format, static_cast<long long>(frame), static_cast<long long>(frameCount), percent);
}

namespace {

// The runner's progress window as the worker sees it.
class JobMovieProgress final : public MovieProgress {
public:
    JobMovieProgress(JobControl& control, const wxString& format) : control_(control), format_(format.wc_str()) {}

    // The encoder calls this on the worker thread; both values go through JobControl, the part the
    // header lets the worker write.
    void Show(std::int64_t frame, std::int64_t frameCount) override {
        control_.SetText(MovieProgressText(format_, frame, frameCount));
        control_.SetPercent(MovieProgressPercent(frame, frameCount));
    }
    // Cancel or Escape in the progress window reaches the encoder only through this poll.
    bool Cancelled() override { return control_.Cancelled(); }

private:
    JobControl& control_;
    wxString format_;
};

}  // namespace

// The path is decoded with the file-name converter and the reason as UTF-8. NoMemoryForFrames
// cites the frame size, and CannotOpen cites the reason.
wxString MovieFailureText(const MovieRunFailure& failure) {
    const wxString path(failure.path.c_str(), wxConvFile);
    const wxString reason = wxString::FromUTF8(failure.reason);
    switch (failure.kind) {
    case MovieRunFailure::Kind::NoMemoryForFrames:
        return wxString::Format(_("The movie \"%s\" could not be made: there is not enough memory for frames of "
                                  "%d x %d."),
                                path, failure.width, failure.height);
    case MovieRunFailure::Kind::CannotOpen:
        return wxString::Format(_("The movie \"%s\" could not be made: %s."), path, reason);
    case MovieRunFailure::Kind::CannotFinish:
        // CannotFinish breaks out to the shared "not written completely" text, which also covers
        // any kind value the cases don't list.
        break;
    }
    return wxString::Format(_("The movie \"%s\" could not be written completely: %s."), path, reason);
}

// A failure wins and is the only case that gives an Error. A run that ended whole says nothing
// unless its file was kept under another name. A stopped run says either that no file was made
// (zero frames) or how much the file holds.
JobMessage MovieEndMessage(const MovieRunEnd& end) {
    if (end.failure) return {JobMessage::Kind::Error, MovieFailureText(*end.failure)};
    const wxString path(end.path.c_str(), wxConvFile);
    const wxString kept(end.keptAs.c_str(), wxConvFile);
    if (!end.stoppedEarly) {
        // This returns a default-built message; ShowMovieRunEndLater posts nothing when its kind
        // is None.
        if (kept.empty()) return {};
        return {JobMessage::Kind::Notice,
                wxString::Format(_("A newer movie took the name \"%s\" first, so this one was kept as \"%s\"."), path,
                                 kept)};
    }
    if (end.framesWritten == 0)
        return {JobMessage::Kind::Notice,
                wxString::Format(_("The movie was stopped before its first frame; \"%s\" was not made."), path)};
    // A rate of zero or below falls back to 1, so the seconds equal the frame counts instead of
    // dividing by zero. For example, 45 of 300 frames at 30 fps reads "1.5 of 10.0 seconds".
    const double rate = end.frameRate > 0.0 ? end.frameRate : 1.0;
    const auto written = static_cast<long long>(end.framesWritten), count = static_cast<long long>(end.frameCount);
    const double seconds = static_cast<double>(end.framesWritten) / rate;
    const double length = static_cast<double>(end.frameCount) / rate;
    if (!kept.empty())
        return {JobMessage::Kind::Notice,
                wxString::Format(_("The movie was stopped before its end. A newer movie took the name \"%s\" first, "
                                   "so the stopped one was kept as \"%s\": it holds its first %lld of %lld frames "
                                   "(%.1f of %.1f seconds) and plays as it is."),
                                 path, kept, written, count, seconds, length)};
    return {JobMessage::Kind::Notice,
            wxString::Format(_("The movie was stopped before its end. \"%s\" holds its first %lld of %lld frames "
                               "(%.1f of %.1f seconds) and plays as it is."),
                             path, written, count, seconds, length)};
}

Job MakeMovieJob(std::shared_ptr<MovieCreator> creator, std::shared_ptr<WxMovieRunHost> host,
                 std::function<void(const MovieRunEnd& end)> done) {
    Job job;
    // Every %d becomes %lld so the text matches the long long values MovieProgressText passes,
    // giving "Encoding  %lld/%lld frames (%.1f%%)".
    wxString format(_("Encoding  %d/%d frames (%.1f%%)"));
    format.Replace("%d", "%lld");
    // The progress object lives on the worker's stack only for the length of Encode.
    job.work = [creator, format = wxString(format.wc_str())](JobControl& control) {
        JobMovieProgress progress(control, format);
        creator->Encode(&progress);
    };
    // This only requests a stop; per the header, the run ends after the frame under way.
    job.cancel = [creator] { creator->RequestStop(); };
    // Capturing host keeps it alive as long as the job. End is read once, and done sees it before
    // the message is built; done may be empty.
    job.finish = [creator, host, done = std::move(done)](const JobEnd&) {
        const MovieRunEnd end = creator->End();
        if (done) done(end);
        return MovieEndMessage(end);
    };
    return job;
}

// The vl:: qualifier picks the free chooser from AviCompressorDialog.h, since inside the class the
// bare name is this member function. Either default can be replaced after construction.
WxMovieRunHost::WxMovieRunHost(wxWindow* parent)
    : reportError(ShowError), chooseAviCompressor(vl::ChooseAviCompressor), parent_(parent) {}

WxMovieRunHost::~WxMovieRunHost() = default;

// When a chooser is set, its answer decides, and parent_ is the dialog's owner.
bool WxMovieRunHost::ChooseAviCompressor(AviCompressorChoice& choice) {
    // Without a chooser the frames go uncompressed, as the encoder has it.
    return !chooseAviCompressor || chooseAviCompressor(parent_, choice);
}

// Failures go through reportError, so replacing that member redirects every report.
void WxMovieRunHost::ReportFailure(const MovieRunFailure& failure) { reportError(MovieFailureText(failure)); }

// The message is built on the calling thread. Nothing is posted when there is nothing to tell or
// no app object. CallAfter queues the box for the GUI thread with a copy of the message. It shows
// the error icon for Error and the information icon otherwise.
void ShowMovieRunEndLater(const MovieRunEnd& end) {
    const JobMessage message = MovieEndMessage(end);
    if (message.kind == JobMessage::Kind::None || !wxTheApp) return;
    wxTheApp->CallAfter([message] {
        const long icon = message.kind == JobMessage::Kind::Error ? wxICON_ERROR : wxICON_INFORMATION;
        ShowMessageBox(message.text, _("Message"), wxOK | icon | wxCENTRE);
    });
}

}  // namespace vl
