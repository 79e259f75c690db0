/*
 * Serialises a camera in a fixed field order: name, position, orientation as w, x, y, z, then
 * field of view, near and far. read must consume exactly what write produced.
 */
#include "lightmap/kvz/Camera.h"

#include "lightmap/kvz/SerialReader.h"
#include "lightmap/kvz/SerialWriter.h"

namespace vl::kvz {

void Camera::write(SerialWriter& writer) const {
    writer.writeString(name_);
    writer.writeVec3(position_);
    writer.writeFloat(orientation_.w());
    writer.writeFloat(orientation_.x());
    writer.writeFloat(orientation_.y());
    writer.writeFloat(orientation_.z());
    writer.writeFloat(fieldOfView_);
    writer.writeFloat(near_);
    writer.writeFloat(far_);
}

void Camera::read(SerialReader& reader) {
    name_ = reader.readString();
    position_ = reader.readVec3();
    const float w = reader.readFloat();
    const float x = reader.readFloat();
    const float y = reader.readFloat();
    const float z = reader.readFloat();
    // Eigen's quaternion constructor takes w first, matching the order written above.
    orientation_ = Eigen::Quaternionf(w, x, y, z);
    fieldOfView_ = reader.readFloat();
    near_ = reader.readFloat();
    far_ = reader.readFloat();
}

}  // namespace vl::kvz
