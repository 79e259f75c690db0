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
    // 2 acos |a . b|, taken from the difference and the sum of the two: in single
    // precision the dot product of two nearly equal turns rounds to the float next
    // below 1 as often as to 1, and acos of that is already 7e-4 rad. The half
    // angle between them on the unit sphere is atan2(|a - b|, |a + b|).
    const Eigen::Vector4f p = a.coeffs();
    const Eigen::Vector4f q = a.dot(b) < 0.0f ? Eigen::Vector4f(-b.coeffs()) : Eigen::Vector4f(b.coeffs());
    return 4.0f * std::atan2((p - q).norm(), (p + q).norm());
}

bool SamePose(const CameraSample& a, const CameraSample& b) {
    return (a.position - b.position).norm() < kSameEye && RotationAngle(a.orientation, b.orientation) < kSameAngle &&
           std::fabs(a.fieldOfView - b.fieldOfView) < kSameFieldOfView &&
           std::fabs(a.dateTime - b.dateTime) < kSameDate;
}

}  // namespace vl
