#include "presets/RaytraceMovieTarget.h"

#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"

namespace vl {

int RaytraceMovieTarget::ImageWidth() const { return renderer_.image.width; }

int RaytraceMovieTarget::ImageHeight() const { return renderer_.image.height; }

bool RaytraceMovieTarget::Resize(int width, int height, int antialiasLevel) {
    renderer_.StopRendering();
    stopped_ = false;
    if (width < 1 || height < 1) return false;
    return renderer_.Resize(static_cast<unsigned>(width), static_cast<unsigned>(height), antialiasLevel) &&
           renderer_.image.width == width && renderer_.image.height == height;
}

void RaytraceMovieTarget::SetSunDate(double julianDate) {
    if (auto* sky = dynamic_cast<Background*>(renderer_.background.get())) {
        sky->julianDate = julianDate;
        sky->backgroundDirty = 1;
    }
}

bool RaytraceMovieTarget::RenderFrame(const CameraSnapshot& camera, bool preview) {
    if (stopped_) return false;
    // Ray queries of the GUI thread wait until this frame's scene is committed.
    renderer_.scene.committing = true;
    if (!renderer_.RequestRender(camera.eye, camera.viewDirection, camera.up, camera.fieldOfView, camera.pivot,
                                 preview ? RenderMode::Quick : RenderMode::Final, 0))
        return false;
    // A stop between the look above and the request found no frame to end: this
    // one ends now, rather than after a whole frame of the slowest quality.
    if (stopped_) renderer_.CancelFrame();
    // Only this worker requests frames during the run: the request made is this one.
    const std::uint64_t request = renderer_.LastRequest();
    renderer_.idleEvent.Wait();
    return renderer_.LastFinishedFrame() == request;
}

void RaytraceMovieTarget::StopFrame() {
    stopped_ = true;
    renderer_.CancelFrame();
}

const std::uint8_t* RaytraceMovieTarget::OutputImage() const { return renderer_.outputImage.data(); }

}  // namespace vl
