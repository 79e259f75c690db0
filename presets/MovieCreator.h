#pragma once
// A movie run: renders a camera animation frame by frame at the movie's size and
// feeds every frame to a MovieEncoder.
//
// A run has three stages: Begin on the GUI thread resizes the renderer to the
// movie's size and opens the encoder; Encode on a worker thread renders the frames
// (EncodeFrames) and finishes the file, until all frames are written, the progress
// says Cancel or RequestStop is called; End on the GUI thread says how the run
// ended. Each frame is the camera playback shows at its moment
// (KeyframeSampling.h); a frame whose camera and sun equal the last rendered one's
// (SamePose) is written again without a render. The renderer is the caller's to
// hand over and take back (the viewer's job runner: stopped with its callbacks
// suppressed before Begin, its view's size, antialias level and camera with a
// fresh full render after End or a failed Begin), and nothing else may request
// renders meanwhile. The windows (AVI compressor, messages) are the host's
// (MovieRunHost.h; the viewer's is viewer/WxMovieRunHost).
//
// Failures of Begin (the file cannot be made, the encoder refuses its settings) go
// to the host with the file's name and the reason; End says whether the file was
// finished and why not. A run that ends early (Cancel, Escape, RequestStop, a frame
// the renderer did not finish) still finishes the file with the frames written so
// far, so that it plays; one that ended before its first frame leaves no file. A
// stop does not wait for the frame under way, which is left out, nor for the
// file's end: the encoder finishes it apart (StoppedMovieFiles.h, which tells its
// failures, and the name it keeps the file under when a newer movie took the
// chosen one first, instead of End). The file takes its name only once finished
// (MovieEncoder.h): a run that ends before its first frame leaves whatever held
// the name as it was.

#include "presets/CameraKeyframe.h"
#include "presets/MovieJob.h"
#include "presets/MovieRunHost.h"
#include "presets/MovieSettings.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace vl {

class MovieCreator {
public:
    MovieCreator();
    ~MovieCreator();

    // GUI thread. antialiasLevel 0..2 for the movie's final renders. False when the
    // run cannot begin: the host was told why (not after a cancelled compressor choice).
    bool Begin(const std::filesystem::path& outputPath, const MovieSettings& settings, float cameraSpeed,
               const std::vector<CameraKeyframe>& keyframes, bool recordSun, int antialiasLevel,
               MovieRenderTarget& renderer, MovieRunHost& host);
    // Worker thread, after a Begin that succeeded: the frames, then the end of the
    // file (a stopped run's apart).
    void Encode(MovieProgress* progress);
    // GUI thread, after Begin (and Encode, unless the run was stopped before it
    // began): the file finished (or, a stopped run's, being finished apart), or what
    // became of it.
    MovieRunEnd End();
    // The three stages, the frames on a thread of their own; a failure to finish is
    // told to the host. True when the file was finished.
    bool CreateMovie(const std::filesystem::path& outputPath, const MovieSettings& settings, float cameraSpeed,
                     const std::vector<CameraKeyframe>& keyframes, bool recordSun, int antialiasLevel,
                     MovieRenderTarget& renderer, MovieRunHost& host, MovieProgress* progress = nullptr);

    // Worker: the frames of the job into its encoder; the number written, repeats included.
    static std::int64_t EncodeFrames(const MovieJob& job);
    // The frames an animation whose last keyframe is at lastTime gives at step
    // seconds of animation a frame: one for each step before the last keyframe.
    static std::int64_t FrameCount(double lastTime, double step);
    // Any thread between Begin and End: the run ends now (Cancel, Escape, the viewer
    // closes), the frame under way unfinished: a frame of a large movie takes seconds.
    void RequestStop();

private:
    struct Run;

    std::unique_ptr<Run> run_;
    std::atomic<bool> stopRequested_{false};
};

// The gauge value of frame i of count, 0..100.
int MovieProgressPercent(std::int64_t frame, std::int64_t frameCount);

}  // namespace vl
