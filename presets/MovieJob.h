#pragma once
// What a movie run hands to its worker thread: written before the thread starts,
// only read by it (the flags excepted).

#include "presets/CameraKeyframe.h"

#include <atomic>
#include <vector>

namespace vl {

class MovieEncoder;
class MovieProgress;
class MovieRenderTarget;

struct MovieJob {
    const std::vector<CameraKeyframe>* keyframes = nullptr;  // ascending in time
    bool recordSun = false;
    double frameInterval = 1.0 / 30.0;  // seconds of movie per frame
    float cameraSpeed = 1.0f;           // animation seconds per movie second
    MovieRenderTarget* renderer = nullptr;
    MovieEncoder* encoder = nullptr;
    bool preview = false;
    MovieProgress* progress = nullptr;  // may be null
    // Set by the GUI thread when Escape is pressed or the viewer closes.
    const std::atomic<bool>* stopRequested = nullptr;
};

}  // namespace vl
