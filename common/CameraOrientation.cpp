#include "CameraOrientation.h"

#include <cmath>
#include <numbers>

namespace vl {
namespace {

// q applied to p: p + w t + v x t with t = 2 (v x p).
Eigen::Vector3f Rotate(const Eigen::Quaternionf& q, const Eigen::Vector3f& p) {
    const Eigen::Vector3f v = q.vec();
    const Eigen::Vector3f t = 2.0f * v.cross(p);
    return p + q.w() * t + v.cross(t);
}

// Below this horizontal length a direction counts as vertical: its yaw is undefined.
constexpr float kVerticalEpsilon = 1e-7f;

}  // namespace

float AngleBetween(const Eigen::Vector3f& a, const Eigen::Vector3f& b) {
    if (!(a.norm() > 0.0f) || !(b.norm() > 0.0f)) return 0.0f;
    // atan2 of sine and cosine: the same angle as acos of the normalised dot product,
    // without acos losing small angles (near-level cameras) to float rounding.
    const Eigen::Vector3d ad = a.cast<double>(), bd = b.cast<double>();
    return static_cast<float>(std::atan2(ad.cross(bd).norm(), ad.dot(bd)));
}

YawPitch YawPitchFromDirection(const Eigen::Vector3f& d) {
    const Eigen::Vector3f h(d.x(), d.y(), 0.0f);
    YawPitch r;
    if (h.norm() <= kVerticalEpsilon * d.norm() || !(h.norm() > 0.0f)) {
        if (d.z() > 0.0f) r.pitch = std::numbers::pi_v<float> / 2;
        if (d.z() < 0.0f) r.pitch = -std::numbers::pi_v<float> / 2;
        return r;
    }
    r.yaw = AngleBetween(h, Eigen::Vector3f(-1.0f, 0.0f, 0.0f));
    if (d.y() > 0.0f) r.yaw = -r.yaw;
    r.pitch = AngleBetween(h, d);
    if (d.z() < 0.0f) r.pitch = -r.pitch;
    return r;
}

YawPitch YawPitchFromOrientation(const Eigen::Quaternionf& q) {
    return YawPitchFromDirection(ForwardFromOrientation(q));
}

Eigen::Vector3f ForwardFromOrientation(const Eigen::Quaternionf& q) {
    return Rotate(q, Eigen::Vector3f(-1.0f, 0.0f, 0.0f));
}

Eigen::Vector3f UpFromOrientation(const Eigen::Quaternionf& q) {
    return Rotate(q, Eigen::Vector3f(0.0f, 0.0f, 1.0f));
}

Eigen::Quaternionf QuaternionFromYawPitch(float yaw, float pitch) {
    const float cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
    const float cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
    // Eigen's constructor takes (w, x, y, z); the coefficients are stored (x, y, z, w).
    return Eigen::Quaternionf(cy * cp, -sy * sp, cy * sp, sy * cp);
}

Eigen::Quaternionf QuaternionFromDirection(const Eigen::Vector3f& d) {
    const YawPitch yp = YawPitchFromDirection(d);
    return QuaternionFromYawPitch(yp.yaw, yp.pitch);
}

}  // namespace vl
