/*
 * A scene-model camera made of plain set/get pairs for name, position, orientation, field of view
 * and clip distances. registerRefs does nothing because it holds no reference to another
 * serialised object. A new camera sits at the origin with the identity orientation and zero field
 * of view, near and far.
 */
#pragma once
// A camera of the scene model, in the viewer's camera conventions (z up, the
// identity orientation looking along -x).

#include "lightmap/kvz/Serializable.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <string>

namespace vl::kvz {

class Camera final : public Serializable {
public:
    Camera() = default;

    int typeId() const override { return kCameraTypeId; }
    void registerRefs(SerialWriter&) const override {}
    void write(SerialWriter& writer) const override;
    void read(SerialReader& reader) override;

    void SetName(const std::u16string& name) { name_ = name; }
    void SetPosition(const Eigen::Vector3f& position) { position_ = position; }
    void SetOrientation(const Eigen::Quaternionf& orientation) { orientation_ = orientation; }
    // The parameter name gives radians as the unit for the field of view.
    void SetFieldOfView(float radians) { fieldOfView_ = radians; }
    void SetNear(float distance) { near_ = distance; }
    void SetFar(float distance) { far_ = distance; }

    const std::u16string& GetName() const { return name_; }
    const Eigen::Vector3f& GetPosition() const { return position_; }
    const Eigen::Quaternionf& GetOrientation() const { return orientation_; }
    float GetFieldOfView() const { return fieldOfView_; }
    float GetNear() const { return near_; }
    float GetFar() const { return far_; }

private:
    std::u16string name_;
    Eigen::Vector3f position_ = Eigen::Vector3f::Zero();
    Eigen::Quaternionf orientation_ = Eigen::Quaternionf::Identity();
    float fieldOfView_ = 0.0f;
    float near_ = 0.0f;
    float far_ = 0.0f;
};

}  // namespace vl::kvz
