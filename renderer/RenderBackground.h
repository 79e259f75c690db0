#pragma once
// What the renderer needs of its environment: an update before each frame and the
// colour seen along given directions (misses, sky-coloured ambient).

#include "renderer/SceneRecords.h"

#include <atomic>

namespace vl {

class RenderBackground {
public:
    virtual ~RenderBackground() = default;
    // Once per loaded model, after the scene is built; window is the owner's, or null.
    virtual void Prepare(void* window) { (void)window; }
    // Render thread, at the start of every frame, before the passes (sun, sky,
    // clouds when changed); a rebuild makes `sun`, the scene's light 0, the
    // directional light of the sky's sun or moon. Once `stop` is set (the renderer
    // is being stopped) it returns soon, leaving what it has not done for the next
    // frame: a stop waits for nothing long.
    virtual void UpdateForFrame(RenderLight& sun, const std::atomic<bool>& stop) {
        (void)sun;
        (void)stop;
    }
    // Worker threads, concurrently: colours of count unit directions.
    virtual void ColoursOf(int count, const float* dirX, const float* dirY, const float* dirZ, float* outR,
                           float* outG, float* outB) const = 0;
};

}  // namespace vl
