// View transitions and animation playback against a recording renderer on an
// injected clock: the easing curve, the frames requested, Escape, single
// keyframes, the date-time blend, and runs interrupted between their steps.

#include "PlaybackFakes.h"

#include "common/CameraOrientation.h"
#include "presets/CameraAnimationPreset.h"
#include "presets/KeyframeSampling.h"
#include "presets/ViewPreset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>

namespace vl {
namespace {

using test::FakeHost;
using test::FakeRenderer;
using test::Play;

constexpr float kPi = std::numbers::pi_v<float>;

// Builds a level view (pitch 0) named "v" at eye, turned by yaw; tests set recordSun, dateTime or
// noCamera on the returned copy before playing it.
ViewPreset ViewAt(const Eigen::Vector3f& eye, float yaw, float fov = 0.8f) {
    return ViewPreset("v", eye, QuaternionFromYawPitch(yaw, 0.0f), fov, 0, 70.0f, false, 0, 0, 0, 0, 0);
}

// A keyframe on the x axis at height 60, level and facing yaw 0, with field of view 0.9; only
// time, x and the date differ between the tests' paths.
CameraKeyframe KeyAt(double time, float x, double dateTime = 2451546.5) {
    CameraKeyframe k;
    k.time = time;
    k.position = Eigen::Vector3f(x, 0.0f, 60.0f);
    k.orientation = QuaternionFromYawPitch(0.0f, 0.0f);
    k.fieldOfView = 0.9f;
    k.dateTime = dateTime;
    return k;
}

// Transitions run on a clock where each requested frame takes 0.1 s and each yield adds 0.01 s.
// They start from a camera at the origin looking along -x with field of view 1.0.
class TransitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.renderer = &renderer;
        renderer.SetCamera(Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(-1, 0, 0), 1.0f);
        renderer.frameSeconds = 0.1;
        host.tickSeconds = 0.01;
    }
    FakeHost host;
    FakeRenderer renderer{host};
};

TEST(TransitionProgress, EasedTwoSeconds) {
    const struct {
        float u, d;
    } table[] = {{0.0f, 0.0f},          {0.25f, 1.0f / 24},  {0.5f, 1.0f / 6}, {1.0f, 0.5f},
                 {1.5f, 5.0f / 6},      {1.75f, 23.0f / 24}, {2.0f, 1.0f}};
    for (const auto& row : table) EXPECT_NEAR(TransitionProgress(row.u), row.d, 1e-6f) << "u = " << row.u;
}

TEST_F(TransitionTest, SameCameraRendersOnlyWhenTheViewMovesTheSun) {
    // The view where the camera stands: one Full frame of it when its sun moves the
    // sky (the picture shows that sun), none when the sky keeps its time or the view
    // brings none.
    ViewPreset view = ViewAt(Eigen::Vector3f(0, 0, 0), 0.0f);
    // The sky starts at time 0, so this first play moves it, and the run asks for its one frame.
    view.recordSun = true;
    view.dateTime = 2459000.25;
    Play(view, host);
    EXPECT_EQ(renderer.sunTimes, std::vector<double>{2459000.25});
    ASSERT_EQ(renderer.requests.size(), 1u);
    EXPECT_EQ(renderer.requests[0].mode, RenderMode::Full);
    EXPECT_TRUE(renderer.requests[0].eye.isZero());
    EXPECT_EQ(renderer.requests[0].view, Eigen::Vector3f(-1, 0, 0));
    // The frame carries the renderer's field of view, 1.0, not the view's 0.8: the camera is shown
    // as it stands.
    EXPECT_EQ(renderer.requests[0].fieldOfView, 1.0f);

    Play(view, host);
    EXPECT_EQ(renderer.requests.size(), 1u) << "the sky already has the view's time";
    view.recordSun = false;
    view.dateTime = 2459001.25;
    Play(view, host);
    EXPECT_EQ(renderer.requests.size(), 1u) << "the view brings no time";
    EXPECT_EQ(host.busy, 0);
}

TEST_F(TransitionTest, QuickStepsThenOneFullAtTheView) {
    ViewPreset view = ViewAt(Eigen::Vector3f(100, 0, 0), kPi / 2, 0.6f);
    Play(view, host);
    ASSERT_GE(renderer.requests.size(), 3u);
    const auto& first = renderer.requests.front();
    EXPECT_EQ(first.mode, RenderMode::Quick);
    EXPECT_TRUE(first.eye.isZero()) << "the first step shows the start camera";
    for (const auto& r : renderer.requests) EXPECT_EQ(r.fieldOfView, 0.6f) << "the field of view is not blended";
    // Starts below the first eye x of 0 so the first request passes; each Quick step after it may
    // only hold or advance x.
    float lastX = -1.0f;
    for (std::size_t i = 0; i + 1 < renderer.requests.size(); ++i) {
        EXPECT_EQ(renderer.requests[i].mode, RenderMode::Quick);
        EXPECT_GE(renderer.requests[i].eye.x(), lastX);
        lastX = renderer.requests[i].eye.x();
    }
    const auto& last = renderer.requests.back();
    EXPECT_EQ(last.mode, RenderMode::Full);
    EXPECT_EQ(renderer.Count(RenderMode::Full), 1);
    EXPECT_EQ(last.eye, Eigen::Vector3f(100, 0, 0));
    EXPECT_TRUE(last.view.isApprox(ForwardFromOrientation(view.orientation), 1e-6f));
    // The host clock starts at 100, so this is at least the two seconds of the eased transition.
    EXPECT_GE(host.clock - 100.0, 2.0);
    // Each step waited for its 0.1 s frame: about twenty steps in two seconds.
    EXPECT_NEAR(static_cast<double>(renderer.requests.size()), 22.0, 2.0);
}

TEST_F(TransitionTest, EscapeStopsWhereItIsWithoutFull) {
    // Escape reads as held once three frames have been asked for, so the run must see it before a
    // fourth request.
    host.escape = [&] { return renderer.requests.size() >= 3; };
    Play(ViewAt(Eigen::Vector3f(100, 0, 0), 1.0f), host);
    ASSERT_EQ(renderer.requests.size(), 3u);
    EXPECT_EQ(renderer.Count(RenderMode::Full), 0);
    EXPECT_GT(renderer.camera.eye[0], 0.0f);
    EXPECT_LT(renderer.camera.eye[0], 100.0f);
}

TEST_F(TransitionTest, FrameThatNeverEndsDoesNotHoldTheGui) {
    renderer.neverIdle = true;
    Play(ViewAt(Eigen::Vector3f(100, 0, 0), 1.0f), host);
    // The first step gives up after the wait limit, which is already past two seconds.
    ASSERT_EQ(renderer.requests.size(), 2u);
    EXPECT_EQ(renderer.requests.back().mode, RenderMode::Full);
    // The clock is within 0.1 s past the limit, so the wait stopped soon after reaching it.
    EXPECT_LT(host.clock - 100.0, kFrameWaitLimitSeconds + 0.1);
}

TEST_F(TransitionTest, SecondActivationEndsTheFirst) {
    const auto second = std::make_shared<ViewPreset>(ViewAt(Eigen::Vector3f(0, 50, 0), -1.0f));
    // At the fifth yield, the second view runs to its end inside that yield. Its own yields reach
    // this lambda with n above 5 and return, so it is not started again.
    host.onYield = [&](int n) {
        if (n != 5) return;
        ApplyPreset(second, host);
    };
    ApplyPreset(std::make_shared<ViewPreset>(ViewAt(Eigen::Vector3f(100, 0, 0), 1.0f)), host);
    ASSERT_FALSE(renderer.requests.empty());
    // When control comes back, the first run must not step again: the last frame is the second
    // view's Full.
    EXPECT_EQ(renderer.requests.back().mode, RenderMode::Full);
    EXPECT_EQ(renderer.requests.back().eye, Eigen::Vector3f(0, 50, 0));
    EXPECT_EQ(renderer.Count(RenderMode::Full), 1) << "the first transition made no frame after the second";
    EXPECT_EQ(host.busy, 0);
}

TEST_F(TransitionTest, DeletedPresetOrReplacedRendererEndsTheRun) {
    // The panel drops the preset and ends the runs during a yield.
    auto view = std::make_shared<ViewPreset>(ViewAt(Eigen::Vector3f(100, 0, 0), 1.0f));
    // ApplyPreset takes its own copy of the pointer; once the test resets its pointer in the third
    // yield and the run ends, nothing may still hold the view.
    std::weak_ptr<ViewPreset> watch = view;
    host.onYield = [&](int n) {
        if (n != 3) return;
        view.reset();
        host.EndRuns();
    };
    ApplyPreset(view, host);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(renderer.Count(RenderMode::Full), 0);
    const std::size_t before = renderer.requests.size();

    // Reload Data: the renderer goes away while the transition yields.
    host.onYield = [&](int n) {
        // host.yields is never reset, so yield 6 comes a few steps into this second transition,
        // counting on from the first part's yields. From then on Renderer() gives null.
        if (n == 6) host.renderer = nullptr;
    };
    Play(ViewAt(Eigen::Vector3f(-100, 0, 0), 2.0f), host);
    EXPECT_EQ(renderer.Count(RenderMode::Full), 0);
    EXPECT_GT(renderer.requests.size(), before);
}

TEST_F(TransitionTest, ViewWithoutCameraOnlyMovesTheSun) {
    ViewPreset view = ViewAt(Eigen::Vector3f(100, 0, 0), 1.0f);
    view.noCamera = true;
    view.recordSun = true;
    view.dateTime = 2451546.75;
    Play(view, host);
    EXPECT_EQ(renderer.sunTimes.size(), 1u);
    ASSERT_EQ(renderer.requests.size(), 1u) << "one frame of the camera where it stands, under the new sun";
    EXPECT_TRUE(renderer.requests[0].eye.isZero());
    EXPECT_EQ(renderer.requests[0].mode, RenderMode::Full);
    renderer.requests.clear();

    view.noCamera = false;
    view.recordSun = false;
    view.position.x() = std::numeric_limits<float>::quiet_NaN();
    Play(view, host);
    EXPECT_TRUE(renderer.requests.empty()) << "a damaged view never reaches the renderer";
}

// Playback runs on a clock where each yield takes 0.25 s and the timer adds nothing, so a 0.1 s
// frame is done by the next step.
class PlaybackTest : public TransitionTest {
protected:
    void SetUp() override {
        TransitionTest::SetUp();
        host.yieldSeconds = 0.25;
        host.tickSeconds = 0.0;
    }
    CameraAnimationPreset path{"p", 0, 0, 0, 0};
};

TEST_F(PlaybackTest, SingleKeyframeGivesSunPreviewThenInteractive) {
    path.keyframes = {KeyAt(0.0, 5.0f)};
    Play(path, host);
    ASSERT_EQ(renderer.requests.size(), 2u);
    EXPECT_EQ(renderer.requests[0].mode, RenderMode::SunPreview);
    EXPECT_EQ(renderer.requests[1].mode, RenderMode::Interactive);
    for (const auto& r : renderer.requests) EXPECT_EQ(r.eye, Eigen::Vector3f(5, 0, 60));
    EXPECT_TRUE(renderer.sunTimes.empty()) << "recordSun is off";
}

TEST_F(PlaybackTest, WallClockSamplesEndOnTheLastKeyframe) {
    // One second from x 0 to 10, sampled at yields of 0.25 s: x advances 2.5 a step; for example,
    // 0.5 s gives 5.0.
    path.keyframes = {KeyAt(0.0, 0.0f), KeyAt(1.0, 10.0f)};
    Play(path, host);
    std::vector<float> xs;
    std::vector<RenderMode> modes;
    for (const auto& r : renderer.requests) {
        xs.push_back(r.eye.x());
        modes.push_back(r.mode);
    }
    // The first frame, then a sample per step: the clock moves while the loop
    // yields, after it has taken the step's time.
    EXPECT_EQ(xs, (std::vector<float>{0.0f, 0.0f, 0.0f, 2.5f, 5.0f, 7.5f, 10.0f}));
    EXPECT_EQ(modes.back(), RenderMode::Interactive);
    // Six SunPreview frames (the first frame and each sample before the end), then one Interactive
    // at the last keyframe.
    EXPECT_EQ(renderer.Count(RenderMode::SunPreview), 6);
    EXPECT_EQ(host.busy, 0);
}

TEST_F(PlaybackTest, EscapeJumpsToTheLastKeyframe) {
    // The keyframes span 20 s, far longer than three steps of 0.25 s take, so the frame at x 30
    // can only come from the jump.
    path.keyframes = {KeyAt(0.0, 0.0f), KeyAt(10.0, 10.0f), KeyAt(20.0, 30.0f)};
    host.escape = [&] { return renderer.requests.size() >= 3; };
    Play(path, host);
    ASSERT_EQ(renderer.requests.size(), 4u);
    EXPECT_EQ(renderer.requests.back().mode, RenderMode::Interactive);
    EXPECT_EQ(renderer.requests.back().eye, Eigen::Vector3f(30, 0, 60));
}

TEST_F(PlaybackTest, SunTimeMovesLinearlyAcrossMidnight) {
    constexpr double D = 2459000.5;
    path.recordSun = true;
    path.keyframes = {KeyAt(0.0, 0.0f, D + 0.75), KeyAt(1.0, 10.0f, D + 1.25)};
    // Each yield now takes half a second, so a sample lands halfway: the dates are blended as
    // plain numbers, D + 0.75 + 0.5 × 0.5 = D + 1.0.
    host.yieldSeconds = 0.5;
    Play(path, host);
    // The first frame, t = 0 twice, t = 0.5 (not D + 1.5), then the last keyframe's.
    EXPECT_EQ(renderer.sunTimes, (std::vector<double>{D + 0.75, D + 0.75, D + 0.75, D + 1.0, D + 1.25}));
}

TEST_F(PlaybackTest, SecondActivationEndsThePlayback) {
    // The path lasts 10 s, so it is still running at the second yield when the other preset is
    // applied.
    path.keyframes = {KeyAt(0.0, 0.0f), KeyAt(10.0, 10.0f)};
    auto other = std::make_shared<CameraAnimationPreset>("q", 0, 0, 0, 0);
    other->keyframes = {KeyAt(0.0, -5.0f)};
    host.onYield = [&](int n) {
        if (n == 2) ApplyPreset(other, host);
    };
    Play(path, host);
    EXPECT_EQ(renderer.Count(RenderMode::Interactive), 1);
    EXPECT_EQ(renderer.requests.back().eye, Eigen::Vector3f(-5, 0, 60));
}

TEST_F(PlaybackTest, NoKeyframesNothingHappens) {
    // Without keyframes, RunToEnd ends at once, whether Start gives no run or a run whose first
    // Step is false.
    Play(path, host);
    EXPECT_TRUE(renderer.requests.empty());
    EXPECT_EQ(host.yields, 0);
}

TEST(KeyframeSampling, SegmentsAndRollFreeOrientation) {
    std::vector<CameraKeyframe> keys = {KeyAt(0.5, 0.0f), KeyAt(1.5, 10.0f), KeyAt(1.5, 20.0f), KeyAt(2.5, 40.0f)};
    // A rolled orientation: turned about the view axis.
    keys[3].orientation = Eigen::Quaternionf(Eigen::AngleAxisf(0.5f, Eigen::Vector3f(-1, 0, 0)));
    std::size_t next = 0;
    const struct {
        double elapsed;
        float x;
    } table[] = {{0.0, 0.0f}, {0.5, 0.0f}, {1.0, 5.0f}, {1.5, 20.0f}, {2.0, 30.0f}};
    for (const auto& row : table) {
        const auto s = SampleKeyframes(keys, row.elapsed, next);
        ASSERT_TRUE(s) << row.elapsed;
        EXPECT_FLOAT_EQ(s->position.x(), row.x) << row.elapsed;
        // No roll: the up vector stays in the vertical plane of the view.
        const Eigen::Vector3f forward = ForwardFromOrientation(s->orientation);
        const Eigen::Vector3f up = UpFromOrientation(s->orientation);
        // The dot product is zero when up lies in the plane of forward and world Z, even while
        // blending toward the rolled last key.
        EXPECT_NEAR(up.dot(forward.cross(Eigen::Vector3f::UnitZ())), 0.0f, 1e-5f) << row.elapsed;
    }
    EXPECT_FALSE(SampleKeyframes(keys, 2.5, next));
}

TEST(KeyframeSampling, RotationAngle) {
    const Eigen::Quaternionf a = QuaternionFromYawPitch(0.3f, 0.1f);
    EXPECT_EQ(RotationAngle(a, a), 0.0f);
    // A quaternion and its negation are one rotation, so the angle is 0, not 2π.
    EXPECT_EQ(RotationAngle(a, Eigen::Quaternionf(-a.coeffs())), 0.0f);
    EXPECT_NEAR(RotationAngle(a, QuaternionFromYawPitch(0.8f, 0.1f)), 0.5f, 1e-4f);
    // Far below what 2 acos |a . b| resolves in single precision (about 7e-4 rad):
    // a view where the camera already stands is told from one a turn away.
    EXPECT_NEAR(RotationAngle(a, QuaternionFromYawPitch(0.30001f, 0.1f)), 1e-5f, 2e-6f);
    const Eigen::Quaternionf roundTrip = QuaternionFromDirection(ForwardFromOrientation(a));
    EXPECT_LT(RotationAngle(a, roundTrip), 1e-5f) << "the camera a transition left at the view";
}

// The one test of an unchanged camera: each of the four may differ only below its tolerance.
TEST(KeyframeSampling, SamePoseTolerances) {
    CameraSample base;
    base.position = Eigen::Vector3f(100, -20, 60);
    base.orientation = QuaternionFromYawPitch(0.3f, 0.1f);
    base.fieldOfView = 0.8f;
    base.dateTime = 2459000.25;
    // The thresholds this table pins: eye between 5e-6 and 1e-4, turn between 0.0005 and 0.002
    // rad, field of view below 1e-4, and date between 5e-8 day and one second (1/86400 day).
    const struct {
        const char* what;
        std::function<void(CameraSample&)> change;
        bool same;
    } cases[] = {
        {"nothing", [](CameraSample&) {}, true},
        {"eye by 5e-6", [](CameraSample& s) { s.position.y() += 5e-6f; }, true},
        {"eye by 1e-4", [](CameraSample& s) { s.position.y() += 1e-4f; }, false},
        {"turned by 0.0005 rad", [](CameraSample& s) { s.orientation = QuaternionFromYawPitch(0.3005f, 0.1f); }, true},
        {"turned by 0.002 rad", [](CameraSample& s) { s.orientation = QuaternionFromYawPitch(0.302f, 0.1f); }, false},
        {"the same turn, negated", [](CameraSample& s) { s.orientation.coeffs() *= -1.0f; }, true},
        {"field of view by 1e-4", [](CameraSample& s) { s.fieldOfView += 1e-4f; }, false},
        {"date by 5e-8", [](CameraSample& s) { s.dateTime += 5e-8; }, true},
        {"date by a second", [](CameraSample& s) { s.dateTime += 1.0 / 86400; }, false},
    };
    // Each case changes one field of a copy; both argument orders are checked, so SamePose must
    // give the same answer either way.
    for (const auto& c : cases) {
        CameraSample other = base;
        c.change(other);
        EXPECT_EQ(SamePose(base, other), c.same) << c.what;
        EXPECT_EQ(SamePose(other, base), c.same) << c.what;
    }
}

}  // namespace
}  // namespace vl
