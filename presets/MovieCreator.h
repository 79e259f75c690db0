#pragma once
// A movie run: renders a camera animation frame by frame at the movie's size and
// feeds every frame to a MovieEncoder.
//
// CreateMovie runs on the GUI thread for the length of the run: it resizes the
// renderer, opens the encoder, shows the progress window and starts the worker
// (EncodeThreadProc, EncodeFrames), then has the host keep the GUI alive until the
// worker ends (all frames, Cancel or Escape). Each frame is the camera playback
// shows at its moment (KeyframeSampling.h); a frame whose camera and sun equal the
// last rendered one's (SamePose) is written again without a render. Afterwards the renderer gets back its
// size, antialias level and camera with a fresh full render. The caller disables
// the main frame and its panels for the run: nothing else may request renders.
// The windows (progress, AVI compressor, messages) are the host's (MovieRunHost.h;
// the viewer's is viewer/WxMovieRunHost).
//
// Failures (the file cannot be made, the encoder refuses its settings, a frame or
// the end of the file cannot be written) go to the host with the file's name and
// the reason, and CreateMovie returns false. A run that ends early (Cancel,
// Escape, RequestStop, a frame the renderer did not finish) still finishes the file
// with the frames written so far, so that it plays.

#include "presets/CameraKeyframe.h"
#include "presets/MovieJob.h"
#include "presets/MovieRunHost.h"
#include "presets/MovieSettings.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace vl {

class MovieCreator {
public:

    // antialiasLevel 0..2 for the movie's final renders.
    bool CreateMovie(const std::filesystem::path& outputPath, const MovieSettings& settings, float cameraSpeed,
                     const std::vector<CameraKeyframe>& keyframes, bool recordSun, int antialiasLevel,
                     MovieRenderTarget& renderer, MovieRunHost& host);

    // Worker: the frames of the job into its encoder; the number written, repeats included.
    static std::int64_t EncodeFrames(const MovieJob& job);
    // Any thread: the run ends after the frame under way (the viewer closes).
    void RequestStop() { stopRequested_ = true; }

private:
    // The frames, then the end of the file, so that the GUI runs on while it is written.
    static void EncodeThreadProc(const MovieJob& job, bool& closed, std::atomic<bool>& done);

    std::atomic<bool> stopRequested_{false};
};

// The gauge value of frame i of count, 0..100.
int MovieProgressPercent(std::int64_t frame, std::int64_t frameCount);

}  // namespace vl
