#pragma once
// The world a movie run shows itself in, injected so that the run is plain C++:
// the viewer's windows (viewer/WxMovieRunHost) or a test's. It asks the user for
// the AVI compressor and tells the user why a run made no movie or an incomplete
// one; the run's progress (with its Cancel) is a MovieProgress.
//
// Threads: MovieRunHost on the GUI thread, in MovieCreator's Begin and End;
// MovieProgress from the worker, in Encode.

#include "platform/media/AviCompressorChoice.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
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

// How a run ended, for the host to tell the user.
struct MovieRunEnd {
    std::filesystem::path path;
    double frameRate = 30.0;
    // The file was finished (closed whole, with the frames written).
    bool finished = false;
    std::int64_t framesWritten = 0;
    // The frames of the whole animation.
    std::int64_t frameCount = 0;
    // Ended before its last frame: a cancel, Escape, a stop request or a frame the
    // renderer did not finish. A run stopped before its first frame leaves no file.
    bool stoppedEarly = false;
    // The file could not be finished (a frame or its end not written).
    std::optional<MovieRunFailure> failure;
    // Set when a movie begun later to the same path took that name first: the name
    // beside it that this file was kept under (MovieEncoder.h).
    std::filesystem::path keptAs;
};

class MovieRunHost {
public:
    virtual ~MovieRunHost() = default;
    // Asked when an AVI file is opened; false when the user cancelled.
    virtual bool ChooseAviCompressor(AviCompressorChoice& choice) = 0;
    virtual void ReportFailure(const MovieRunFailure& failure) = 0;
};

}  // namespace vl
