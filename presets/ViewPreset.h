#pragma once
// A stored camera view: eye, orientation and field of view, and the walk-mode eye
// height it was made with. A view without camera (noCamera) only moves the sun.

#include "presets/Preset.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <cstddef>

namespace vl {

class ViewPreset : public Preset {
public:
    // For reading: type View, a new id, everything else to be read.
    ViewPreset();
    ViewPreset(std::string name, const Eigen::Vector3f& position, const Eigen::Quaternionf& orientation,
               float fieldOfView, std::int32_t extraViewInt, float eyeHeight, bool recordSun, double dateTime,
               double latitude, double longitude, float extraFloat, std::int32_t extraInt);

    void Write(DataOutStream& out) const override;
    void Read(DataInStream& in) override;
    // With recordSun the sky moves to dateTime at once; with a camera, the run is
    // the transition: two eased seconds from the renderer's camera to this one, a
    // Quick frame per step and each step waiting for its frame, then one Full frame
    // here. Escape stops it where it is, without the Full frame. The field of view
    // switches at the first step. Where the camera stays (it is already here, or
    // the view has none) the run is one Full frame of the camera as it stands when
    // the sun moved, so that the picture shows the sun the view set; none when
    // nothing changed.
    std::unique_ptr<PresetRun> Start(PlaybackHost& host) override;

    bool noCamera = false;
    Eigen::Vector3f position = Eigen::Vector3f::Zero();
    // (x, y, z, w); the view looks along it applied to -x, with it applied to +z up.
    Eigen::Quaternionf orientation = Eigen::Quaternionf::Identity();
    float fieldOfView = 1.0f;  // full angle, radians
    std::int32_t extraViewInt = 0;
    float eyeHeight = 0.0f;  // inches; stored only
};

// Seconds of a transition, and its eased progress (0 to 1) after u seconds:
// accelerating for half a second, steady for one, decelerating for the last half.
inline constexpr double kTransitionSeconds = 2.0;
float TransitionProgress(float u);
// Longest wait of a transition step for its frame; a frame that never ends must
// not hold the GUI.
inline constexpr double kFrameWaitLimitSeconds = 5.0;

// The shortest ViewPreset record: empty id, name and extra text.
inline constexpr std::size_t kViewPresetMinRecordBytes = 166;

}  // namespace vl
