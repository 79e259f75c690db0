// The keyframes of a key animation: a straight timed move between two views, or a
// flight along a spline through three or more, sampled ten times per segment.

#include "presets/CameraKeyAnimationPreset.h"

#include <algorithm>
#include <cmath>

namespace vl {
namespace {

constexpr float kShortSegmentFactor = 0.005f;  // of the camera speed
// A segment shorter than a fifth of a neighbour counts as short beside it.
constexpr float kNeighbourRatio = 0.2f;
constexpr float kExtraPointDistance = 3.0f;  // times the short segment's length
// Half a turn and a whole turn in radians, used to unwrap yaw.
constexpr float kYawWrap = 3.141592f;
constexpr float kYawTurn = 6.283184f;

// Seconds the camera needs to cover a distance; nothing without a speed.
double MoveSeconds(float distance, float cameraSpeed) {
    // For example, 10 inches at 20 inches per second takes 0.5 s. A speed of 0 or below gives 0 s,
    // so only turning sets the pace.
    return cameraSpeed > 0.0f ? static_cast<double>(distance / cameraSpeed) : 0.0;
}

}  // namespace

CameraKeyframe KeyframeOf(const ViewPreset& view, double time) {
    CameraKeyframe k;
    k.time = time;
    k.position = view.position;
    k.orientation = view.orientation;
    k.fieldOfView = view.fieldOfView;
    k.dateTime = view.dateTime;
    k.latitude = view.latitude;
    k.longitude = view.longitude;
    k.extraFloat = view.extraFloat;
    k.extraInt = view.extraInt;
    return k;
}

// Copies the views and leaves keyframes empty.
CameraKeyAnimationPreset::CameraKeyAnimationPreset(PresetType presetType, const std::vector<ViewPreset>& views,
                                                   std::string presetName, double julianDate, double lat, double lon,
                                                   float storedFloat)
    : CameraAnimationPreset(presetType, std::move(presetName), julianDate, lat, lon, storedFloat), keyViews(views) {}

CameraKeyAnimationPreset::CameraKeyAnimationPreset(const std::vector<ViewPreset>& views, float cameraSpeed,
                                                   std::string presetName, double julianDate, double lat, double lon,
                                                   float storedFloat, float startStay, float endStay)
    : CameraKeyAnimationPreset(PresetType::KeyAnimation, views, std::move(presetName), julianDate, lat, lon,
                               storedFloat) {
    // One view holds still through both stays. With no views, no keyframes are made.
    if (keyViews.size() == 1) {
        keyframes = {KeyframeOf(keyViews[0], 0.0), KeyframeOf(keyViews[0], static_cast<double>(startStay) + endStay)};
    } else if (keyViews.size() == 2) {
        BuildTwoViewKeyframes(cameraSpeed, startStay, endStay);
    } else if (keyViews.size() > 2) {
        BuildSplineKeyframes(cameraSpeed, startStay, endStay);
    }
}

// Gives four keyframes at 0, s, s + move and s + move + endStay. For example, 100 inches at 50
// inches per second takes 2 s, and a yaw change of 1.5708 at 0.785398 per second also takes 2 s.
// With stays of 1 s, the times are 0, 1, 3 and 4.
void CameraKeyAnimationPreset::BuildTwoViewKeyframes(float cameraSpeed, float startStay, float endStay) {
    const ViewPreset& v0 = keyViews[0];
    const ViewPreset& v1 = keyViews[1];
    const YawPitch a = YawPitchFromOrientation(v0.orientation);
    const YawPitch b = YawPitchFromOrientation(v1.orientation);
    // The yaw difference is taken as it stands, so a turn across +-pi takes the long time.
    const double move = std::max({MoveSeconds((v1.position - v0.position).norm(), cameraSpeed),
                                  static_cast<double>(std::fabs(b.yaw - a.yaw) / kTurningSpeed),
                                  static_cast<double>(std::fabs(b.pitch - a.pitch) / kTurningSpeed)});
    const double s = startStay;
    CameraKeyframe k = KeyframeOf(v0, 0.0);
    keyframes.push_back(k);
    k.time = s;
    keyframes.push_back(k);
    // Only position and orientation switch to the second view; field of view, date, place and
    // extras stay the first view's.
    k.position = v1.position;
    k.orientation = v1.orientation;
    k.time = s + move;
    keyframes.push_back(k);
    k.time = s + move + endStay;
    keyframes.push_back(k);
}

SegmentCurve SegmentSpline(const PositionSpline& main, std::size_t i, float cameraSpeed) {
    const std::vector<Eigen::Vector3f>& P = main.Points();
    const std::size_t n = P.size();
    auto len = [&](std::size_t k) { return (P[k + 1] - P[k]).norm(); };
    const float here = len(i);
    SegmentCurve curve;
    // Below the threshold, the curve is a straight two-point spline with segment 0. At 100 inches
    // per second the threshold is 0.5 inches.
    if (kShortSegmentFactor * cameraSpeed > here) {
        curve.spline.AddPoint(P[i]);
        curve.spline.AddPoint(P[i + 1]);
        return curve;
    }
    // A neighbour is compared only where it exists.
    const bool shortBefore = i > 0 && here < kNeighbourRatio * len(i - 1);
    const bool shortAfter = i + 2 < n && here < kNeighbourRatio * len(i + 1);
    // With no short neighbour, the segment is flown on the main spline at its own index.
    if (!shortBefore && !shortAfter) {
        curve.spline = main;
        curve.segment = i;
        return curve;
    }
    // Extra points on the neighbouring segments, 3 x this length from its ends.
    const float reach = kExtraPointDistance * here;
    // Because here < 0.2 × len(i - 1), reach is below 0.6 × len(i - 1), so the point lies on that
    // neighbour. For example, with here = 1 and a previous length of 10, a = 0.3, which puts the
    // point 30% of the way from P[i] to P[i-1].
    if (shortBefore) {
        const float a = reach / len(i - 1);
        curve.spline.AddPoint((1.0f - a) * P[i] + a * P[i - 1]);
    } else if (i > 0) {
        curve.spline.AddPoint(P[i - 1]);
    }
    // The segment index is that of P[i] in the local spline: 1 when a point precedes it, else 0.
    curve.segment = curve.spline.Count();
    curve.spline.AddPoint(P[i]);
    curve.spline.AddPoint(P[i + 1]);
    if (shortAfter) {
        const float b = reach / len(i + 1);
        curve.spline.AddPoint((1.0f - b) * P[i + 1] + b * P[i + 2]);
    } else if (i + 2 < n) {
        curve.spline.AddPoint(P[i + 2]);
    }
    return curve;
}

void CameraKeyAnimationPreset::BuildSplineKeyframes(float cameraSpeed, float startStay, float endStay) {
    const ViewPreset& v0 = keyViews[0];
    PositionSpline main;
    // The main spline passes through every view position in order.
    for (const ViewPreset& view : keyViews) main.AddPoint(view.position);

    // The keyframes take the first view's field of view and extra number and this
    // animation's date, place and extra float.
    CameraKeyframe stamp = KeyframeOf(v0, 0.0);
    stamp.dateTime = dateTime;
    stamp.latitude = latitude;
    stamp.longitude = longitude;
    stamp.extraFloat = extraFloat;
    // The first two keyframes form the opening stay, at 0 and at startStay.
    keyframes.push_back(stamp);
    stamp.time = startStay;
    keyframes.push_back(stamp);

    double running = startStay;
    // Carried across segments so that the yaw keeps counting past ±pi instead of jumping back a
    // full turn.
    float yawOffset = 0.0f;
    for (std::size_t i = 0; i + 1 < keyViews.size(); ++i) {
        const SegmentCurve curve = SegmentSpline(main, i, cameraSpeed);
        const YawPitch start = YawPitchFromDirection(ForwardFromOrientation(keyViews[i].orientation));
        const YawPitch end = YawPitchFromDirection(ForwardFromOrientation(keyViews[i + 1].orientation));
        yawOffset = AppendSegmentKeyframes(curve.spline, curve.segment, start, end, cameraSpeed, stamp, running,
                                           yawOffset);
    }
    // The closing stay repeats the final flight keyframe endStay seconds later.
    CameraKeyframe last = keyframes.back();
    last.time += endStay;
    keyframes.push_back(last);
}

float CameraKeyAnimationPreset::AppendSegmentKeyframes(const PositionSpline& spline, std::size_t segment,
                                                       YawPitch start, YawPitch end, float cameraSpeed,
                                                       const CameraKeyframe& stamp, double& runningTime,
                                                       float yawOffset) {
    const float ys = start.yaw + yawOffset;
    float ye = end.yaw + yawOffset;
    // For example, start 3.0 and end -3.0 give a difference of -6.0, below -pi. So ye becomes
    // about 3.283 and the offset grows by a full turn, and the next segment, which starts from
    // -3.0, starts from the same 3.283.
    if (ye - ys > kYawWrap) {
        ye -= kYawTurn;
        yawOffset -= kYawTurn;
    } else if (ye - ys < -kYawWrap) {
        ye += kYawTurn;
        yawOffset += kYawTurn;
    }
    // Each step turns a tenth of the total, so a 0.785398 rad turn takes 1 s in all, or 0.1 s per
    // step.
    const double yawStep = std::fabs(ye - ys) / kTurningSpeed / kKeyframesPerSegment;
    const double pitchStep = std::fabs(end.pitch - start.pitch) / kTurningSpeed / kKeyframesPerSegment;

    // The u = 0 point is not emitted; it only sets the first step's distance.
    Eigen::Vector3f previous = spline.Evaluate(segment, 0.0f);
    for (int j = 1; j <= kKeyframesPerSegment; ++j) {
        const double u = j * static_cast<double>(0.1f);
        const Eigen::Vector3f point = spline.Evaluate(segment, static_cast<float>(u));
        // Each step takes the slowest of moving, yawing and pitching. For example, 2 inches at 10
        // inches per second is 0.2 s against a yawStep of 0.1 s, so the step takes 0.2 s.
        runningTime += std::max({MoveSeconds((point - previous).norm(), cameraSpeed), yawStep, pitchStep});
        const auto yaw = static_cast<float>(ys * (1.0 - u) + ye * u);
        const auto pitch = static_cast<float>(start.pitch * (1.0 - u) + end.pitch * u);
        // The stamp supplies the field of view, date, place and extras; the orientation is built
        // from yaw and pitch only.
        CameraKeyframe k = stamp;
        k.time = runningTime;
        k.position = point;
        k.orientation = QuaternionFromYawPitch(yaw, pitch);
        keyframes.push_back(k);
        previous = point;
    }
    // The possibly shifted offset is returned so the next segment starts its yaw where this one
    // ended.
    return yawOffset;
}

}  // namespace vl
