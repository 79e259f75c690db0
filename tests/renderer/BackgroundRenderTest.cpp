// The background inside the renderer: the first frame builds the sky, light 0
// becomes its sun, and rays that leave the scene show the faces.

#include "BackgroundTestSupport.h"

#include "renderer/RaytraceImpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace vl {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundInRenderer, TheFirstFrameBuildsTheSkyPlacesTheSunAndMissesShowIt) {
    RaytraceImpl renderer;
    auto owned = std::make_unique<Background>(test::ScratchFolder("renderer"));
    Background* background = owned.get();
    background->backgroundId = BackgroundId::ClearSky;
    test::SetMoment(*background, 2024, 6, 21, 12.5, 48.1f, 11.6f, 1.0f);
    renderer.background = std::move(owned);
    ASSERT_TRUE(renderer.Resize(64, 48, 0));
    renderer.FinishScene(nullptr);  // an empty scene: every ray misses
    ASSERT_NE(background->SkyAtmosphere(), nullptr);

    const float eye[3] = {0, 0, 0}, view[3] = {0.3f, 1, 0.4f}, up[3] = {0, 0, 1}, pivot[3] = {0, 0, 0};
    ASSERT_TRUE(renderer.RequestRender(eye, view, up, 1.2f, pivot, RenderMode::Quick, 1));
    ASSERT_TRUE(renderer.idleEvent.WaitFor(20s));

    const RenderLight& sun = renderer.scene.lights[0];
    EXPECT_EQ(sun.kind, LightKind::Directional);
    EXPECT_NEAR(std::hypot(sun.direction[0], sun.direction[1], sun.direction[2]), 1.0f, 1e-5f);
    EXPECT_LT(sun.direction[2], -0.85f);  // the noon sun shines down
    EXPECT_GT(sun.color[1], 0.8f);
    ASSERT_NE(background->cubeFaces[FaceUP], nullptr);

    // Each pixel holds the texel its ray reads (the Quick pass truncates).
    const CameraFrame& frame = renderer.image.frame;
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64; x += 9) {
            float d[3];
            for (int c = 0; c < 3; ++c) d[c] = frame.planeOrigin[c] + x * frame.stepRight[c] + y * frame.stepUp[c];
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (float& c : d) c /= length;
            const std::array<float, 3> bgr = background->LookupEnvironment(d, true);
            const std::uint8_t* pixel = &renderer.outputImage[y * renderer.outputPitch + x * 3];
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], bgr[c] * 255.0f, 1.0f) << x << "," << y;
        }
    renderer.Shutdown();
}

}  // namespace
}  // namespace vl
