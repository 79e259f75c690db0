#pragma once
// The viewer's world for a movie run: the AVI compressor chooser over the parent
// window and failures in a message box; and the run as a job of the viewer's job
// runner, whose progress window shows the frames and takes Cancel and Escape, and
// whose end tells the user what the file holds when the run did not end whole.
// GUI thread only, but for the progress, which the worker writes (JobControl).

#include "presets/MovieRunHost.h"
#include "viewer/JobRunner.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>

class wxWindow;

namespace vl {

class MovieCreator;

class WxMovieRunHost final : public MovieRunHost {
public:
    explicit WxMovieRunHost(wxWindow* parent);
    ~WxMovieRunHost() override;

    bool ChooseAviCompressor(AviCompressorChoice& choice) override;
    void ReportFailure(const MovieRunFailure& failure) override;

    // Shows a failure's message to the user (a message box by default).
    std::function<void(const wxString& message)> reportError;
    // Asked for the compressor of AVI files with the parent window (our chooser dialog by default).
    AviCompressorChooser chooseAviCompressor;

private:
    wxWindow* parent_;
};

// A run whose Begin succeeded, as a job: the frames on the runner's worker with
// their progress, Cancel and Escape ending it after the frame under way, End in the
// job's finish, then done; what the user is told of the end is the job's message.
// The job keeps both alive.
Job MakeMovieJob(std::shared_ptr<MovieCreator> creator, std::shared_ptr<WxMovieRunHost> host,
                 std::function<void(const MovieRunEnd& end)> done);

// The progress text of i frames written of count: "Encoding  i/count frames (p%)",
// p = 100 when count is 0.
wxString MovieProgressText(const wxString& format, std::int64_t frame, std::int64_t frameCount);
// Why a run made no movie, or an incomplete one, for the user.
wxString MovieFailureText(const MovieRunFailure& failure);
// Any thread: what a stopped run's file, finished apart, came to (it could not be
// finished, or was kept beside its name: StoppedMovieFiles), in a message box shown
// on the GUI thread.
void ShowMovieRunEndLater(const MovieRunEnd& end);
// What the user is told of a run's end: why the file is not whole, or what a run
// that stopped early left in it, and under which name; nothing for a movie made
// whole under its name.
JobMessage MovieEndMessage(const MovieRunEnd& end);

}  // namespace vl
