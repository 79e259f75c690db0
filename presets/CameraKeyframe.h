#pragma once
// One sample of a camera animation, and its record in the presets stream. Every
// keyframe list starts at time 0 and its times do not decrease (a recorded path's
// first samples may lie a little below 0).

#include "presets/DataStream.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <cstddef>
#include <cstdint>

namespace vl {

struct CameraKeyframe {
    double time = 0.0;  // seconds from the start of the animation
    Eigen::Vector3f position = Eigen::Vector3f::Zero();
    Eigen::Quaternionf orientation = Eigen::Quaternionf::Identity();  // (x, y, z, w)
    float fieldOfView = 1.0f;  // full angle, radians
    double dateTime = 0.0;     // Julian day of the sun at this sample
    double latitude = 0.0;
    double longitude = 0.0;
    float extraFloat = 0.0f;
    std::int32_t extraInt = 0;
};

// Keyframe records hold dateTime less this whole day, so that the time of day keeps
// its precision; a preset's own dateTime is stored as it is.
inline constexpr double kKeyframeDateOrigin = 2451546.0;
// Thirteen extendeds, one per number field, and an int32.
inline constexpr std::size_t kKeyframeRecordBytes = 134;

void WriteKeyframe(const CameraKeyframe& keyframe, DataOutStream& out);
void ReadKeyframe(CameraKeyframe& keyframe, DataInStream& in);

}  // namespace vl
