#pragma once
// The renderer between the view and a job that holds it (JobRunner.h): handed over
// as the job's lease begins, taken back as it ends, both on the GUI thread and
// nowhere else. While a job holds it nothing of the view renders: the renderer is
// stopped and its callbacks suppressed (a job's frames are neither drawn nor
// reported), and the view's camera and antialias level are kept for the return.
// Taken back, it has the view's size of that moment (a window resized during the
// job renders at its new size) and the level it had, and renders the camera anew.

#include "renderer/RenderImage.h"

namespace vl {

class RaytraceImpl;

struct ViewBeforeJob {
    CameraSnapshot camera;
    int antialiasLevel = 0;
};

// The antialias level (0, 1, 2) of the sub-samples the renderer has now.
int AntialiasLevelOf(const RaytraceImpl& renderer);

ViewBeforeJob HandOverRenderer(RaytraceImpl& renderer);
// render: the view's camera is rendered again (not while the viewer closes).
void TakeBackRenderer(RaytraceImpl& renderer, const ViewBeforeJob& view, int width, int height, bool render);

}  // namespace vl
