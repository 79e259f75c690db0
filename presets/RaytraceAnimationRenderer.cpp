#include "presets/RaytraceAnimationRenderer.h"

#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"

namespace vl {

CameraSnapshot RaytraceAnimationRenderer::Camera() const { return renderer_.CurrentCamera(); }

bool RaytraceAnimationRenderer::RequestRender(const Eigen::Vector3f& eye, const Eigen::Vector3f& viewDirection,
                                              const Eigen::Vector3f& up, float fieldOfView, const float pivot[3],
                                              RenderMode mode) {
    return renderer_.RequestRender(eye.data(), viewDirection.data(), up.data(), fieldOfView, pivot, mode, 1);
}

bool RaytraceAnimationRenderer::IsIdle() const { return renderer_.renderState == RenderState::Idle; }

void RaytraceAnimationRenderer::SetSunTime(double julianDay) {
    if (!sky_) return;
    sky_->julianDate = julianDay;
    sky_->backgroundDirty = 1;
}

}  // namespace vl
