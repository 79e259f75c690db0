#pragma once
// The camera of an animation at a moment: playback and the movie run sample a
// keyframe list here, the same way. Between two keyframes the eye and the field of
// view move linearly, the orientation turns along the shorter arc and is then made
// roll-free, and the sun's Julian date-time moves linearly, so that a blend across
// midnight never jumps to noon. SamePose is the one test of an unchanged camera:
// the movie run writes such a frame again, the path recorder drops such a sample.
// Pure functions; any thread.

#include "presets/CameraKeyframe.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <cstddef>
#include <optional>
#include <vector>

namespace vl {

struct CameraSample {
    Eigen::Vector3f position = Eigen::Vector3f::Zero();
    Eigen::Quaternionf orientation = Eigen::Quaternionf::Identity();
    float fieldOfView = 1.0f;
    double dateTime = 0.0;
};

CameraSample SampleOf(const CameraKeyframe& keyframe);

// The sample at `elapsed` seconds. `next` is the index of the first keyframe later
// than the previous sample's time; start it at 0 and keep it between calls with
// non-decreasing times (it never goes back). Nothing once elapsed reaches or passes
// the last keyframe's time. Before the first keyframe's time, its camera.
std::optional<CameraSample> SampleKeyframes(const std::vector<CameraKeyframe>& keyframes, double elapsed,
                                            std::size_t& next);

// 2 acos |a . b|: the angle of the rotation between two orientations.
float RotationAngle(const Eigen::Quaternionf& a, const Eigen::Quaternionf& b);

// The eye within 1e-5, the orientation within 0.001 rad, the field of view within
// 1e-5 and the date-time within 1e-7 days of the other's: all four at once.
bool SamePose(const CameraSample& a, const CameraSample& b);

}  // namespace vl
