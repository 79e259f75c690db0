/*
 * Writes and reads a camera view's record. The common preset fields come first, through Preset's
 * Write and Read, followed by the no-camera flag, eye, orientation, field of view, extra int and
 * eye height. Read takes these in exactly the order Write puts them.
 */
#include "presets/ViewPreset.h"

namespace vl {

ViewPreset::ViewPreset() : Preset(PresetType::View) {}

ViewPreset::ViewPreset(std::string presetName, const Eigen::Vector3f& eye, const Eigen::Quaternionf& rotation,
                       float fov, std::int32_t viewInt, float eyeHeightInches, bool withSun, double julianDate,
                       double lat, double lon, float storedFloat, std::int32_t storedInt)
    : Preset(PresetType::View, std::move(presetName), withSun, julianDate, lat, lon, storedFloat, storedInt),
      position(eye),
      orientation(rotation),
      fieldOfView(fov),
      extraViewInt(viewInt),
      eyeHeight(eyeHeightInches) {}

void ViewPreset::Write(DataOutStream& out) const {
    Preset::Write(out);
    // Records carry no length, so Read must mirror Write field for field; a change on one side
    // alone misreads this record and every record after it.
    out.WriteBool(noCamera);
    for (int i = 0; i < 3; ++i) out.WriteFloat(position[i]);
    // Eigen's coeffs() order is x, y, z, w, which is the stored order.
    for (int i = 0; i < 4; ++i) out.WriteFloat(orientation.coeffs()[i]);
    out.WriteFloat(fieldOfView);
    out.WriteInt32(extraViewInt);
    out.WriteFloat(eyeHeight);
}

void ViewPreset::Read(DataInStream& in) {
    Preset::Read(in);
    noCamera = in.ReadBool();
    for (int i = 0; i < 3; ++i) position[i] = in.ReadFloat();
    // The quaternion is stored as read, even if it is not unit length; Start normalizes it before
    // use.
    for (int i = 0; i < 4; ++i) orientation.coeffs()[i] = in.ReadFloat();
    fieldOfView = in.ReadFloat();
    extraViewInt = in.ReadInt32();
    eyeHeight = in.ReadFloat();
}

}  // namespace vl
