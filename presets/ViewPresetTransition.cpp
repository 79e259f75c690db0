// ViewPreset::Start and its transition.

#include "common/CameraOrientation.h"
#include "presets/KeyframeSampling.h"
#include "presets/PlaybackHost.h"
#include "presets/ViewPreset.h"

#include <optional>

namespace vl {
namespace {

// The eye distance and rotation angle below which the camera counts as already at the view.
constexpr float kSameEye = 1e-5f;
constexpr float kSameAngle = 1e-5f;

// Each step either requests the next Quick frame or looks whether the last one has
// been rendered (or has been waited for too long).
class Transition final : public PresetRun {
public:
    Transition(PlaybackHost& host, std::uint64_t run, const Eigen::Vector3f& startEye,
               const Eigen::Quaternionf& startOrientation, const Eigen::Vector3f& eye,
               const Eigen::Quaternionf& orientation, float fieldOfView)
        : host_(host),
          busy_(host),
          run_(run),
          startEye_(startEye),
          startOrientation_(startOrientation),
          eye_(eye),
          orientation_(orientation),
          fieldOfView_(fieldOfView),
          t0_(host.Now()) {}

    // Returns true while more steps remain. Each step either requests an interpolated Quick frame
    // or polls for that frame's end; past the transition time it requests the closing Full frame
    // and ends.
    bool Step() override {
        AnimationRenderer* renderer = host_.Renderer();
        // A newer run or a missing renderer ends this run at once, without a final frame.
        if (!renderer || !host_.IsCurrent(run_)) return false;
        if (waitingSince_) {
            // Keeps polling while the frame is busy, but for no longer than the wait limit after
            // the request.
            if (!renderer->IsIdle() && host_.Now() - *waitingSince_ <= kFrameWaitLimitSeconds) return true;
            waitingSince_.reset();
            // Escape is looked at only once a frame has ended, so a stop leaves the last Quick
            // frame on screen.
            if (host_.EscapeHeld()) return false;
            // Progress follows wall time since the start, not a fixed increment, so a slow frame
            // makes the next step jump further instead of stretching the two seconds.
            u_ = host_.Now() - t0_;
            return true;
        }
        // The closing Full frame is placed exactly at the target, whatever progress the last Quick
        // frame reached.
        if (u_ > kTransitionSeconds) {
            const CameraSnapshot now = renderer->Camera();
            renderer->RequestRender(eye_, ForwardFromOrientation(orientation_), UpFromOrientation(orientation_),
                                    fieldOfView_, now.pivot, RenderMode::Full);
            return false;
        }
        // Example: u = 0.25 gives (0.5 × 0.5) / 6 ≈ 0.042 of the way.
        const float d = TransitionProgress(static_cast<float>(u_));
        // The eye moves linearly and the orientation by slerp. The target field of view is used
        // from the first step on.
        const Eigen::Vector3f eye = startEye_ * (1.0f - d) + eye_ * d;
        const Eigen::Quaternionf q = startOrientation_.slerp(d, orientation_);
        // The renderer's current pivot is passed on unchanged.
        const CameraSnapshot now = renderer->Camera();
        renderer->RequestRender(eye, ForwardFromOrientation(q), UpFromOrientation(q), fieldOfView_, now.pivot,
                                RenderMode::Quick);
        waitingSince_ = host_.Now();
        return true;
    }

private:
    PlaybackHost& host_;
    // Held for the run's whole life and released when the run is destroyed.
    BusyScope busy_;
    const std::uint64_t run_;
    const Eigen::Vector3f startEye_;
    const Eigen::Quaternionf startOrientation_;
    const Eigen::Vector3f eye_;
    const Eigen::Quaternionf orientation_;
    const float fieldOfView_;
    const double t0_;
    double u_ = 0.0;
    std::optional<double> waitingSince_;
};

// The camera stays where it stands and the sky moved: one Full frame of it.
class SunFrame final : public PresetRun {
public:
    SunFrame(PlaybackHost& host, std::uint64_t run) : host_(host), run_(run) {}

    bool Step() override {
        AnimationRenderer* renderer = host_.Renderer();
        if (!renderer || !host_.IsCurrent(run_)) return false;
        const CameraSnapshot now = renderer->Camera();
        const Eigen::Vector3f eye(now.eye[0], now.eye[1], now.eye[2]);
        const Eigen::Vector3f view(now.viewDirection[0], now.viewDirection[1], now.viewDirection[2]);
        const Eigen::Vector3f up(now.up[0], now.up[1], now.up[2]);
        renderer->RequestRender(eye, view, up, now.fieldOfView, now.pivot, RenderMode::Full);
        return false;
    }

private:
    PlaybackHost& host_;
    const std::uint64_t run_;
};

}  // namespace

// Piecewise curve on 0 to 2 seconds. The three pieces meet at u = 0.5 (1/6) and at u = 1.5 (5/6)
// with equal slope 2/3, and the curve reaches 1 at u = 2.
float TransitionProgress(float u) {
    constexpr float kSixth = 0.16666667f;
    constexpr float kTwoThirds = 0.6666667f;
    if (u < 0.5f) return (2.0f * u) * (2.0f * u) / 6.0f;
    if (u < 1.5f) return (u - 0.5f) * kTwoThirds + kSixth;
    const float rest = 2.0f * (2.0f - u);
    return 1.0f - rest * rest / 6.0f;
}

std::unique_ptr<PresetRun> ViewPreset::Start(PlaybackHost& host) {
    BusyScope busy(host);
    // The run is begun before any early return, so an earlier run is no longer the current one
    // even when this start returns no run.
    const std::uint64_t run = host.BeginRun();
    AnimationRenderer* renderer = host.Renderer();
    if (!renderer) return nullptr;
    // The sky's time shows only in a frame rendered after it moved.
    const bool sunMoved = recordSun && renderer->SetSunTime(dateTime);
    auto sunFrame = [&]() -> std::unique_ptr<PresetRun> {
        return sunMoved ? std::make_unique<SunFrame>(host, run) : nullptr;
    };
    if (noCamera) return sunFrame();
    // A view from a damaged stream has no camera to go to.
    const Eigen::Quaternionf target = orientation.normalized();
    if (!position.allFinite() || !target.coeffs().allFinite()) return sunFrame();

    const CameraSnapshot start = renderer->Camera();
    const Eigen::Vector3f startEye(start.eye[0], start.eye[1], start.eye[2]);
    const Eigen::Vector3f startView(start.viewDirection[0], start.viewDirection[1], start.viewDirection[2]);
    // The current view's roll is dropped.
    const Eigen::Quaternionf startOrientation = QuaternionFromDirection(startView);
    // Already at the view: no transition, and a Full frame only when the sun moved.
    if ((startEye - position).norm() < kSameEye && RotationAngle(startOrientation, target) < kSameAngle)
        return sunFrame();
    return std::make_unique<Transition>(host, run, startEye, startOrientation, position, target, fieldOfView);
}

}  // namespace vl
