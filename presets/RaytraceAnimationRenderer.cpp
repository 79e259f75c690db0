/*
 * Adapts the viewer's ray tracer, and the sky of its background if there is one, to the animation
 * renderer interface used by transitions, playback and path recording. Camera reads and render
 * requests go straight to the renderer, and idleness is its render state. A sun time is written
 * into the sky and marked for a redraw. ReadViewerCamera samples the same camera, plus the sky's
 * date and place, for a recording.
 */
#include "presets/RaytraceAnimationRenderer.h"

#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"

namespace vl {

CameraSnapshot RaytraceAnimationRenderer::Camera() const { return renderer_.CurrentCamera(); }

bool RaytraceAnimationRenderer::RequestRender(const Eigen::Vector3f& eye, const Eigen::Vector3f& viewDirection,
                                              const Eigen::Vector3f& up, float fieldOfView, const float pivot[3],
                                              RenderMode mode) {
    // Eigen vectors pass their three contiguous floats as the plain arrays the renderer takes.
    return renderer_.RequestRender(eye.data(), viewDirection.data(), up.data(), fieldOfView, pivot, mode, 1);
}

bool RaytraceAnimationRenderer::IsIdle() const { return renderer_.renderState == RenderState::Idle; }

bool RaytraceAnimationRenderer::SetSunTime(double julianDate) {
    if (!sky_) return false;
    // The result tells the caller whether a new frame would show a different sun; the redraw mark
    // is set even when the date is unchanged.
    const bool moved = sky_->julianDate != julianDate;
    sky_->julianDate = julianDate;
    sky_->backgroundDirty = 1;
    return moved;
}

ViewerCamera ReadViewerCamera(const RaytraceImpl& renderer, const Background* sky) {
    const CameraSnapshot camera = renderer.CurrentCamera();
    ViewerCamera out;
    out.eye = Eigen::Vector3f(camera.eye[0], camera.eye[1], camera.eye[2]);
    out.viewDirection = Eigen::Vector3f(camera.viewDirection[0], camera.viewDirection[1], camera.viewDirection[2]);
    out.fieldOfView = camera.fieldOfView;
    // Without a sky, only the camera fields are filled.
    if (sky) {
        out.julianDate = sky->julianDate;
        out.latitude = sky->latitude;
        out.longitude = sky->longitude;
    }
    return out;
}

}  // namespace vl
