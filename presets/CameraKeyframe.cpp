/*
 * Writes and reads one keyframe record in a fixed field order: time, position, the four quaternion
 * coefficients in Eigen's storage order, field of view, shifted date, latitude, longitude, extra
 * float and extra int. Reading must follow the writing order exactly.
 */
#include "presets/CameraKeyframe.h"

namespace vl {

void WriteKeyframe(const CameraKeyframe& keyframe, DataOutStream& out) {
    out.WriteDouble(keyframe.time);
    for (int i = 0; i < 3; ++i) out.WriteFloat(keyframe.position[i]);
    for (int i = 0; i < 4; ++i) out.WriteFloat(keyframe.orientation.coeffs()[i]);
    out.WriteFloat(keyframe.fieldOfView);
    // Subtracting the whole-day origin leaves a small number, so the time of day keeps more of its
    // digits.
    out.WriteDouble(keyframe.dateTime - kKeyframeDateOrigin);
    out.WriteDouble(keyframe.latitude);
    out.WriteDouble(keyframe.longitude);
    out.WriteFloat(keyframe.extraFloat);
    out.WriteInt32(keyframe.extraInt);
}

void ReadKeyframe(CameraKeyframe& keyframe, DataInStream& in) {
    keyframe.time = in.ReadDouble();
    for (int i = 0; i < 3; ++i) keyframe.position[i] = in.ReadFloat();
    for (int i = 0; i < 4; ++i) keyframe.orientation.coeffs()[i] = in.ReadFloat();
    keyframe.fieldOfView = in.ReadFloat();
    keyframe.dateTime = in.ReadDouble() + kKeyframeDateOrigin;
    keyframe.latitude = in.ReadDouble();
    keyframe.longitude = in.ReadDouble();
    keyframe.extraFloat = in.ReadFloat();
    keyframe.extraInt = in.ReadInt32();
}

}  // namespace vl
