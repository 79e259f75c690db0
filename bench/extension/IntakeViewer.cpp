// The viewer's server feeding the renderer's real scene intake and nothing else:
// no window, no rendering. The streaming benchmark runs it in VLApp's place so
// that the viewer's side of a model's intake is measured too.

#include "bench/ipc/ViewerMain.h"
#include "viewer/SceneIntakeTarget.h"

int main(int argc, char** argv) {
    vl::RenderScene scene;
    scene.Init();
    vl::SceneIntakeTarget target(scene);
    return vl::bench::ServeUntilClosed(target, argc, argv);
}
