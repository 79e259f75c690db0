#pragma once
// A movie run: renders a camera animation frame by frame at the movie's size and
// feeds every frame to a MovieEncoder.
//
// CreateMovie runs on the GUI thread for the length of the run: it resizes the
// renderer, opens the encoder, shows the progress window and starts the worker
// (EncodeThreadProc, EncodeFrames), then keeps the GUI alive until the worker ends
// (all frames, Cancel or Escape). Afterwards the renderer gets back its size,
// antialias level and camera with a fresh full render. The caller disables the
// main frame and its panels for the run: nothing else may request renders.
//
// Failures (the file cannot be made, the encoder refuses its settings, a frame or
// the end of the file cannot be written) are shown to the user with the file's
// name and the reason, and CreateMovie returns false. A run that ends early (Cancel,
// Escape, RequestStop, a frame the renderer did not finish) still finishes the file
// with the frames written so far, so that it plays.

#include "platform/media/AviCompressorChoice.h"
#include "presets/CameraKeyframe.h"
#include "presets/MovieJob.h"
#include "presets/MovieSettings.h"

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class wxWindow;

namespace vl {

class MovieCreator {
public:
    MovieCreator();
    ~MovieCreator() = default;

    // antialiasLevel 0..2 for the movie's final renders; parent owns the progress
    // window and the AVI compressor chooser.
    bool CreateMovie(const wxString& outputPath, const MovieSettings& settings, float cameraSpeed,
                     const std::vector<CameraKeyframe>& keyframes, bool recordSun, int antialiasLevel,
                     MovieRenderTarget& renderer, wxWindow* parent);

    // Worker: the frames of the job into its encoder; the number written, repeats included.
    static std::int64_t EncodeFrames(const MovieJob& job);
    // Any thread: the run ends after the frame under way (the viewer closes).
    void RequestStop() { stopRequested_ = true; }

    // Shows a failure to the user (a message box by default).
    std::function<void(const wxString& message)> reportError;
    // Asked for the compressor of AVI files (our chooser dialog by default).
    AviCompressorChooser chooseAviCompressor;

private:
    // The frames, then the end of the file, so that the GUI runs on while it is written.
    static void EncodeThreadProc(const MovieJob& job, bool& closed, std::atomic<bool>& done);

    std::atomic<bool> stopRequested_{false};
};

// The progress text of frame i of count: "Encoding  i/count frames (p%)", p = 100 when count is 0.
wxString MovieProgressText(const wxString& format, std::int64_t frame, std::int64_t frameCount);
// The gauge value of frame i of count, 0..100.
int MovieProgressPercent(std::int64_t frame, std::int64_t frameCount);

}  // namespace vl
