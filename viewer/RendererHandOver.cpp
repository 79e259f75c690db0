#include "viewer/RendererHandOver.h"

#include "renderer/RaytraceImpl.h"

#include <algorithm>

namespace vl {

int AntialiasLevelOf(const RaytraceImpl& renderer) {
    // Sub-samples per pixel side 2, 4, 8 are levels 0, 1, 2.
    return renderer.antialiasFactor >= 8 ? 2 : renderer.antialiasFactor >= 4 ? 1 : 0;
}

ViewBeforeJob HandOverRenderer(RaytraceImpl& renderer) {
    renderer.StopRendering();
    renderer.suppressCallbacks = 1;
    return {renderer.CurrentCamera(), AntialiasLevelOf(renderer)};
}

void TakeBackRenderer(RaytraceImpl& renderer, const ViewBeforeJob& view, int width, int height, bool render) {
    renderer.StopRendering();
    // The view's level, whatever the job's was (a capture too large for it falls back to a lower one).
    renderer.Resize(static_cast<unsigned>(std::max(width, 1)), static_cast<unsigned>(std::max(height, 1)),
                    view.antialiasLevel);
    renderer.suppressCallbacks = 0;
    if (render)
        renderer.RequestRender(view.camera.eye, view.camera.viewDirection, view.camera.up, view.camera.fieldOfView,
                               view.camera.pivot, RenderMode::Full, 1);
}

}  // namespace vl
