// The viewer's playback host under a real toolkit: a transition on the real clock,
// stepped as the viewer's timer steps it, takes its two seconds under the busy
// cursor and ends with one Full frame.

#include "presets/ViewPreset.h"
#include "viewer/WxPlaybackHost.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <memory>
#include <vector>

namespace vl {
namespace {

// Every frame is done at once; records the modes and whether the cursor was busy.
class InstantRenderer : public AnimationRenderer {
public:
    CameraSnapshot Camera() const override { return camera; }
    bool RequestRender(const Eigen::Vector3f& eye, const Eigen::Vector3f&, const Eigen::Vector3f&, float,
                       const float*, RenderMode mode) override {
        for (int i = 0; i < 3; ++i) camera.eye[i] = eye[i];
        modes.push_back(mode);
        busy = busy && wxIsBusy();
        return true;
    }
    bool IsIdle() const override { return true; }
    bool SetSunTime(double) override { return false; }

    CameraSnapshot camera;
    std::vector<RenderMode> modes;
    bool busy = true;
};

TEST(WxPlaybackHost, WithoutARendererNothingStarts) {
    WxPlaybackHost host(nullptr);
    EXPECT_EQ(host.Renderer(), nullptr);
    EXPECT_FALSE(host.EscapeHeld());
    ViewPreset view("v", Eigen::Vector3f(100, 0, 0), Eigen::Quaternionf::Identity(), 1.0f, 0, 70.0f, false, 0, 0,
                    0, 0, 0);
    EXPECT_EQ(view.Start(host), nullptr);
}

TEST(WxPlaybackHost, TransitionOnTheRealClock) {
    InstantRenderer renderer;
    WxPlaybackHost host([&] { return &renderer; });
    ViewPreset view("v", Eigen::Vector3f(100, 0, 0), Eigen::Quaternionf::Identity(), 1.0f, 0, 70.0f, false, 0, 0,
                    0, 0, 0);
    const double start = host.Now();
    for (auto run = view.Start(host); run && run->Step();) wxMilliSleep(10);
    EXPECT_GE(host.Now() - start, kTransitionSeconds);
    ASSERT_GE(renderer.modes.size(), 2u);
    EXPECT_EQ(renderer.modes.back(), RenderMode::Full);
    EXPECT_TRUE(renderer.busy);
    EXPECT_FALSE(wxIsBusy());
}

}  // namespace
}  // namespace vl
