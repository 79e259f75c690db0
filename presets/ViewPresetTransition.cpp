// ViewPreset::Apply and its transition.

#include "common/CameraOrientation.h"
#include "presets/KeyframeSampling.h"
#include "presets/PlaybackHost.h"
#include "presets/ViewPreset.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

constexpr float kSameEye = 1e-5f;
constexpr float kSameAngle = 1e-5f;

// Waits for the step's frame, letting the GUI work meanwhile. False when the run
// ended or the renderer went away while it yielded.
bool WaitForFrame(PlaybackHost& host, std::uint64_t run) {
    const double start = host.Now();
    for (;;) {
        AnimationRenderer* renderer = host.Renderer();
        if (!renderer || !host.IsCurrent(run)) return false;
        if (renderer->IsIdle() || host.Now() - start > kFrameWaitLimitSeconds) return true;
        host.Yield();
        if (!host.IsCurrent(run)) return false;
        host.Sleep(10ms);
    }
}

}  // namespace

float TransitionProgress(float u) {
    constexpr float kSixth = 0.16666667f;
    constexpr float kTwoThirds = 0.6666667f;
    if (u < 0.5f) return (2.0f * u) * (2.0f * u) / 6.0f;
    if (u < 1.5f) return (u - 0.5f) * kTwoThirds + kSixth;
    const float rest = 2.0f * (2.0f - u);
    return 1.0f - rest * rest / 6.0f;
}

void ViewPreset::Apply(PlaybackHost& host) {
    BusyScope busy(host);
    const std::uint64_t run = host.BeginRun();
    AnimationRenderer* renderer = host.Renderer();
    if (!renderer) return;
    if (recordSun) renderer->SetSunTime(dateTime);
    if (!noCamera) TransitionTo(host, run);
}

void ViewPreset::TransitionTo(PlaybackHost& host, std::uint64_t run) {
    AnimationRenderer* renderer = host.Renderer();
    if (!renderer || !host.IsCurrent(run)) return;
    // A view from a damaged stream has no camera to go to.
    const Eigen::Quaternionf target = orientation.normalized();
    if (!position.allFinite() || !target.coeffs().allFinite()) return;

    const CameraSnapshot start = renderer->Camera();
    const Eigen::Vector3f startEye(start.eye[0], start.eye[1], start.eye[2]);
    const Eigen::Vector3f startView(start.viewDirection[0], start.viewDirection[1], start.viewDirection[2]);
    // The current view's roll is dropped.
    const Eigen::Quaternionf startOrientation = QuaternionFromDirection(startView);
    if ((startEye - position).norm() < kSameEye && RotationAngle(startOrientation, target) < kSameAngle) return;

    const double t0 = host.Now();
    double u = 0.0;
    while (u <= kTransitionSeconds) {
        const float d = TransitionProgress(static_cast<float>(u));
        const Eigen::Vector3f eye = startEye * (1.0f - d) + position * d;
        const Eigen::Quaternionf q = startOrientation.slerp(d, target);
        const CameraSnapshot now = renderer->Camera();
        renderer->RequestRender(eye, ForwardFromOrientation(q), UpFromOrientation(q), fieldOfView, now.pivot,
                                RenderMode::Quick);
        if (!WaitForFrame(host, run)) return;
        if (host.EscapeHeld()) return;
        u = host.Now() - t0;
        host.Yield();
        renderer = host.Renderer();
        if (!renderer || !host.IsCurrent(run)) return;
    }
    const CameraSnapshot now = renderer->Camera();
    renderer->RequestRender(position, ForwardFromOrientation(target), UpFromOrientation(target), fieldOfView,
                            now.pivot, RenderMode::Full);
}

}  // namespace vl
