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

    bool noCamera = false;
    Eigen::Vector3f position = Eigen::Vector3f::Zero();
    // (x, y, z, w); the view looks along it applied to -x, with it applied to +z up.
    Eigen::Quaternionf orientation = Eigen::Quaternionf::Identity();
    float fieldOfView = 1.0f;  // full angle, radians
    std::int32_t extraViewInt = 0;
    float eyeHeight = 0.0f;  // inches; stored only
};

// The shortest ViewPreset record: empty id, name and extra text.
inline constexpr std::size_t kViewPresetMinRecordBytes = 166;

}  // namespace vl
