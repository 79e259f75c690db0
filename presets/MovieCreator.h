#pragma once
// A movie run: renders a camera animation frame by frame at the movie's size and
// feeds every frame to a MovieEncoder.
//
// A run has three stages: Begin on the GUI thread resizes the renderer and opens
// the encoder; Encode on a worker thread renders the frames (EncodeFrames) and
// finishes the file, until all frames are written, the progress says Cancel or
// RequestStop is called; End on the GUI thread gives the renderer back its size,
// antialias level and camera with a fresh full render. Each frame is the camera
// playback shows at its moment (KeyframeSampling.h); a frame whose camera and sun
// equal the last rendered one's (SamePose) is written again without a render. The
// caller (the viewer's job runner) disables the main frame and its panels for the
// run: nothing else may request renders. The windows (AVI compressor, messages)
// are the host's (MovieRunHost.h; the viewer's is viewer/WxMovieRunHost).
//
// Failures (the file cannot be made, the encoder refuses its settings, a frame or
// the end of the file cannot be written) go to the host with the file's name and
// the reason, and CreateMovie returns false. A run that ends early (Cancel,
// Escape, RequestStop, a frame the renderer did not finish) still finishes the file
// with the frames written so far, so that it plays; a stop does not wait for the
// frame under way, which is left out, nor for the file's end: the encoder finishes
// it apart (StoppedMovieFiles.h, which tells its failures instead of End).

#include "presets/CameraKeyframe.h"
#include "presets/MovieJob.h"
#include "presets/MovieRunHost.h"
#include "presets/MovieSettings.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace vl {

class MovieCreator {
public:
    MovieCreator();
    ~MovieCreator();

    // GUI thread. antialiasLevel 0..2 for the movie's final renders. False when the
    // run cannot begin: the host was told why, and the renderer is as it was.
    bool Begin(const std::filesystem::path& outputPath, const MovieSettings& settings, float cameraSpeed,
               const std::vector<CameraKeyframe>& keyframes, bool recordSun, int antialiasLevel,
               MovieRenderTarget& renderer, MovieRunHost& host);
    // Worker thread, after a Begin that succeeded: the frames, then the end of the
    // file (a stopped run's apart).
    void Encode(MovieProgress* progress);
    // GUI thread, after Encode: the renderer back; a file not finished is told to
    // the host. True when the file was finished, or (a stopped run's) is being finished apart.
    bool End();
    // GUI thread, instead of Encode and End when the run is not to go on after
    // Begin: the renderer back, nothing told.
    void Abandon();
    // The three stages, the frames on a thread of their own.
    bool CreateMovie(const std::filesystem::path& outputPath, const MovieSettings& settings, float cameraSpeed,
                     const std::vector<CameraKeyframe>& keyframes, bool recordSun, int antialiasLevel,
                     MovieRenderTarget& renderer, MovieRunHost& host, MovieProgress* progress = nullptr);

    // Worker: the frames of the job into its encoder; the number written, repeats included.
    static std::int64_t EncodeFrames(const MovieJob& job);
    // Any thread between Begin and End: the run ends now (Cancel, Escape, the viewer
    // closes), the frame under way unfinished: a frame of a large movie takes seconds.
    void RequestStop();

private:
    struct Run;
    void Restore();

    std::unique_ptr<Run> run_;
    std::atomic<bool> stopRequested_{false};
};

// The gauge value of frame i of count, 0..100.
int MovieProgressPercent(std::int64_t frame, std::int64_t frameCount);

}  // namespace vl
