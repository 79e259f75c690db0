#pragma once
// A light-emitting-material light: its colour and its triangles, three vertices
// and three normals per triangle.

#include "lightmap/kvz/Light.h"

#include <Eigen/Core>

#include <vector>

namespace vl::kvz {

class LEMLight final : public Light {
public:
    // The renderer's LightKind of light-emitting materials.
    static constexpr int kKind = 3;

    LEMLight() : Light(kKind) {}
    LEMLight(const Eigen::Vector3f& colour, const std::vector<Eigen::Vector3f>& vertices,
             const std::vector<Eigen::Vector3f>& normals)
        : Light(kKind), colour_(colour), vertices_(vertices), normals_(normals) {}

    int typeId() const override { return kLEMLightTypeId; }
    void registerRefs(SerialWriter&) const override {}
    void write(SerialWriter& writer) const override;
    void read(SerialReader& reader) override;

    const Eigen::Vector3f& GetColour() const { return colour_; }
    const std::vector<Eigen::Vector3f>& GetVertices() const { return vertices_; }
    const std::vector<Eigen::Vector3f>& GetNormals() const { return normals_; }

private:
    Eigen::Vector3f colour_ = Eigen::Vector3f::Zero();
    std::vector<Eigen::Vector3f> vertices_;
    std::vector<Eigen::Vector3f> normals_;
};

}  // namespace vl::kvz
