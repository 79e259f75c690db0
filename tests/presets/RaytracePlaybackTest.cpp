// An animation played on the real ray tracer, on the real clock, over a small
// scene: it ends on the last keyframe's camera with an Interactive frame.

#include "SceneTestUtil.h"

#include "common/CameraOrientation.h"
#include "presets/CameraAnimationPreset.h"
#include "presets/RaytraceAnimationRenderer.h"
#include "renderer/RaytraceImpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vl {
namespace {

using namespace std::chrono_literals;

// A host on the steady clock, so the path plays in real seconds; EscapeHeld never reports true, so
// nothing cancels playback before its last keyframe.
class SteadyHost : public PlaybackHost {
public:
    explicit SteadyHost(AnimationRenderer& renderer) : renderer_(renderer) {}
    // Seconds since the steady clock's epoch, as a double; only the differences between calls
    // matter to playback, so the epoch itself never shows.
    double Now() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    bool EscapeHeld() override { return false; }
    AnimationRenderer* Renderer() override { return &renderer_; }

private:
    AnimationRenderer& renderer_;
};

// Keyframe on the x axis at the given time, turned by yaw only, with pitch zero and a fixed field
// of view of 1.
CameraKeyframe KeyAt(double time, float x, float yaw) {
    CameraKeyframe k;
    k.time = time;
    k.position = Eigen::Vector3f(x, 0.0f, 0.0f);
    k.orientation = QuaternionFromYawPitch(yaw, 0.0f);
    k.fieldOfView = 1.0f;
    return k;
}

TEST(RaytracePlayback, EndsOnTheLastKeyframeWithAnInteractiveFrame) {
    RaytraceImpl renderer;
    const int material = test::AddPlainMaterial(renderer.scene);
    test::AddPaneAtX(renderer.scene, -20.0f, 10.0f, test::Word(material, material));
    // A 32x24 image keeps each frame cheap, so the 0.3 s path plays out in real time.
    ASSERT_TRUE(renderer.Resize(32, 24, 0));
    renderer.FinishScene(nullptr);

    RaytraceAnimationRenderer target(renderer, nullptr);
    SteadyHost host(target);
    CameraAnimationPreset path("p", 0, 0, 0, 0);
    path.keyframes = {KeyAt(0.0, 0.0f, 0.0f), KeyAt(0.15, 2.0f, 0.2f), KeyAt(0.3, 5.0f, -0.3f)};
    // Stepped as the viewer's timer steps it.
    for (auto run = path.Start(host); run && run->Step();) std::this_thread::sleep_for(5ms);

    // Read as soon as Step reports the end: the eye must be exactly the last keyframe's (5, 0, 0),
    // while the view direction, which comes through the quaternion, is compared within a
    // tolerance.
    const CameraSnapshot camera = renderer.CurrentCamera();
    const Eigen::Vector3f forward = ForwardFromOrientation(path.keyframes.back().orientation);
    EXPECT_EQ(Eigen::Vector3f(camera.eye[0], camera.eye[1], camera.eye[2]), Eigen::Vector3f(5, 0, 0));
    EXPECT_TRUE(Eigen::Vector3f(camera.viewDirection[0], camera.viewDirection[1], camera.viewDirection[2])
                    .isApprox(forward, 1e-6f));
    // The Interactive frame that follows the end takes time to render; waiting on idleEvent lets
    // it finish before the mode and idleness are checked.
    ASSERT_TRUE(renderer.idleEvent.WaitFor(20s));
    EXPECT_EQ(renderer.currentMode, RenderMode::Interactive);
    EXPECT_TRUE(target.IsIdle());
    // What a recording would sample now.
    const ViewerCamera sampled = ReadViewerCamera(renderer, nullptr);
    EXPECT_EQ(sampled.eye, Eigen::Vector3f(5, 0, 0));
    EXPECT_EQ(sampled.fieldOfView, 1.0f);
    renderer.Shutdown();
}

}  // namespace
}  // namespace vl
