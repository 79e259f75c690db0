#pragma once
// Transitions and playback on the viewer's ray tracer: its camera, its request
// state and the sky's date-time of its background.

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
    void SetSunTime(double julianDay) override;

private:
    RaytraceImpl& renderer_;
    Background* sky_;
};

}  // namespace vl
