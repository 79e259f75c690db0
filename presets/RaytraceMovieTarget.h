#pragma once
// The viewer's renderer as a movie run's render target.

#include "presets/MovieRenderTarget.h"

#include <atomic>

namespace vl {

class RaytraceImpl;

class RaytraceMovieTarget : public MovieRenderTarget {
public:
    explicit RaytraceMovieTarget(RaytraceImpl& renderer) : renderer_(renderer) {}

    int ImageWidth() const override;
    int ImageHeight() const override;
    bool Resize(int width, int height, int antialiasLevel) override;
    void SetSunDate(double julianDate) override;
    bool RenderFrame(const CameraSnapshot& camera, bool preview) override;
    void StopFrame() override;
    const std::uint8_t* OutputImage() const override;

private:
    RaytraceImpl& renderer_;
    // Set by a stop, until the next Resize (a run's start): every frame after it ends unrendered.
    std::atomic<bool> stopped_{false};
};

}  // namespace vl
