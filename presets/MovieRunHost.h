#pragma once
// The world a movie run shows itself in, injected so that the run is plain C++:
// the viewer's windows (viewer/WxMovieRunHost) or a test's. It asks the user for
// the AVI compressor, shows the run's progress and takes its Cancel, keeps the GUI
// alive while the worker renders and sees Escape, and tells the user why a run
// made no movie or an incomplete one.
//
// Threads: MovieRunHost on the GUI thread, inside MovieCreator::CreateMovie;
// MovieProgress from the worker while the GUI thread is in WaitForWorker.

#include "platform/media/AviCompressorChoice.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vl {

// The run's progress window as the worker sees it.
class MovieProgress {
public:
    virtual ~MovieProgress() = default;
    // Frame `frame` of `frameCount` is next.
    virtual void Show(std::int64_t frame, std::int64_t frameCount) = 0;
    // The user asked the run to end (Cancel).
    virtual bool Cancelled() = 0;
};

// Why a run made no movie, or an incomplete one; the host words it for the user.
struct MovieRunFailure {
    enum class Kind {
        NoMemoryForFrames,  // the renderer cannot have frames of width x height
        CannotOpen,         // the file or its encoder could not be made
        CannotFinish,       // a frame or the end of the file could not be written
    };
    Kind kind = Kind::CannotOpen;
    std::filesystem::path path;
    int width = 0;
    int height = 0;
    std::string reason;  // the encoder's (UTF-8); empty for NoMemoryForFrames
};

class MovieRunHost {
public:
    virtual ~MovieRunHost() = default;
    // Asked when an AVI file is opened; false when the user cancelled.
    virtual bool ChooseAviCompressor(AviCompressorChoice& choice) = 0;
    // Shows the run's progress window (null: none) until EndProgress.
    virtual MovieProgress* BeginProgress() = 0;
    virtual void EndProgress() = 0;
    // Keeps the GUI alive until the worker sets `done`; Escape pressed meanwhile
    // sets `escape`.
    virtual void WaitForWorker(const std::atomic<bool>& done, std::atomic<bool>& escape) = 0;
    virtual void ReportFailure(const MovieRunFailure& failure) = 0;
};

}  // namespace vl
