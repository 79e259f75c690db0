#pragma once
// Camera orientation conventions: z up, inches, radians. The identity orientation
// looks along -x with +z up; yaw turns about +z (positive toward -y), pitch is the
// elevation above the horizon. Quaternions are q = qz(yaw) * qy(pitch).

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace vl {

struct YawPitch {
    float yaw = 0.0f;
    float pitch = 0.0f;
};

// Angle in [0, pi]; 0 when either vector has no length.
float AngleBetween(const Eigen::Vector3f& a, const Eigen::Vector3f& b);

// A vertical direction gets yaw 0 and pitch +-pi/2; a zero direction gets (0, 0).
YawPitch YawPitchFromDirection(const Eigen::Vector3f& d);
YawPitch YawPitchFromOrientation(const Eigen::Quaternionf& q);

Eigen::Vector3f ForwardFromOrientation(const Eigen::Quaternionf& q);
Eigen::Vector3f UpFromOrientation(const Eigen::Quaternionf& q);

Eigen::Quaternionf QuaternionFromYawPitch(float yaw, float pitch);
// No roll: the up direction of the result lies in the vertical plane of d.
Eigen::Quaternionf QuaternionFromDirection(const Eigen::Vector3f& d);

}  // namespace vl
