#include "presets/KeyframeSampling.h"

#include "common/CameraOrientation.h"

#include <cmath>

namespace vl {
namespace {

constexpr float kSameEye = 1e-5f;
constexpr float kSameAngle = 0.001f;
constexpr float kSameFieldOfView = 1e-5f;
constexpr double kSameDate = 1e-7;

}  // namespace

CameraSample SampleOf(const CameraKeyframe& keyframe) {
    return {keyframe.position, keyframe.orientation, keyframe.fieldOfView, keyframe.dateTime};
}

std::optional<CameraSample> SampleKeyframes(const std::vector<CameraKeyframe>& keyframes, double elapsed,
                                            std::size_t& next) {
    const std::size_t n = keyframes.size();
    while (next < n && keyframes[next].time <= elapsed) ++next;
    if (next == n) return std::nullopt;
    if (next == 0) return SampleOf(keyframes[0]);

    const CameraKeyframe& a = keyframes[next - 1];
    const CameraKeyframe& b = keyframes[next];
    const double t = (elapsed - a.time) / (b.time - a.time);
    const float tf = static_cast<float>(t);
    CameraSample s;
    s.position = a.position + tf * (b.position - a.position);
    const Eigen::Quaternionf turned = a.orientation.slerp(tf, b.orientation);
    const YawPitch yp = YawPitchFromOrientation(turned);
    s.orientation = QuaternionFromYawPitch(yp.yaw, yp.pitch);
    s.fieldOfView = a.fieldOfView + tf * (b.fieldOfView - a.fieldOfView);
    s.dateTime = a.dateTime + t * (b.dateTime - a.dateTime);
    return s;
}

float RotationAngle(const Eigen::Quaternionf& a, const Eigen::Quaternionf& b) {
    const float dot = std::fabs(a.dot(b));
    return dot >= 1.0f ? 0.0f : 2.0f * std::acos(dot);
}

bool SamePose(const CameraSample& a, const CameraSample& b) {
    return (a.position - b.position).norm() < kSameEye && RotationAngle(a.orientation, b.orientation) < kSameAngle &&
           std::fabs(a.fieldOfView - b.fieldOfView) < kSameFieldOfView &&
           std::fabs(a.dateTime - b.dateTime) < kSameDate;
}

}  // namespace vl
