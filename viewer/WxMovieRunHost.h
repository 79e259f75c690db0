#pragma once
// The viewer's world for a movie run: the progress window, owned by the main
// window and centred on it, whichever of its windows started the run; the AVI
// compressor chooser over the parent window; Escape in any window of the program
// and the toolkit's events while the worker renders; failures in a message box.
// GUI thread only, but for the progress, which the worker writes (see
// ProgressCancelDialog).

#include "presets/MovieRunHost.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>

class wxWindow;

namespace vl {

class WxMovieRunHost final : public MovieRunHost {
public:
    explicit WxMovieRunHost(wxWindow* parent);
    ~WxMovieRunHost() override;

    bool ChooseAviCompressor(AviCompressorChoice& choice) override;
    MovieProgress* BeginProgress() override;
    void EndProgress() override;
    void WaitForWorker(const std::atomic<bool>& done, std::atomic<bool>& escape) override;
    void ReportFailure(const MovieRunFailure& failure) override;

    // Shows a failure's message to the user (a message box by default).
    std::function<void(const wxString& message)> reportError;
    // Asked for the compressor of AVI files with the parent window (our chooser dialog by default).
    AviCompressorChooser chooseAviCompressor;

private:
    class Progress;

    wxWindow* parent_;
    std::unique_ptr<Progress> progress_;
};

// The progress text of frame i of count: "Encoding  i/count frames (p%)", p = 100 when count is 0.
wxString MovieProgressText(const wxString& format, std::int64_t frame, std::int64_t frameCount);

}  // namespace vl
