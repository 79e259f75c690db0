#pragma once
// Transitions, playback and path recording on the viewer's ray tracer: its camera,
// its request state and the sky's date-time and place of its background.

#include "presets/CameraPathRecorder.h"
#include "presets/PlaybackHost.h"

namespace vl {

class Background;
class RaytraceImpl;

class RaytraceAnimationRenderer final : public AnimationRenderer {
public:
    // sky may be null (no sky: the date-time goes nowhere). Both must outlive this.
    RaytraceAnimationRenderer(RaytraceImpl& renderer, Background* sky) : renderer_(renderer), sky_(sky) {}

    CameraSnapshot Camera() const override;
    bool RequestRender(const Eigen::Vector3f& eye, const Eigen::Vector3f& viewDirection, const Eigen::Vector3f& up,
                       float fieldOfView, const float pivot[3], RenderMode mode) override;
    bool IsIdle() const override;
    bool SetSunTime(double julianDate) override;

private:
    RaytraceImpl& renderer_;
    Background* sky_;
};

// The camera and sky a recording samples; without a sky, date and place are 0.
ViewerCamera ReadViewerCamera(const RaytraceImpl& renderer, const Background* sky);

}  // namespace vl
