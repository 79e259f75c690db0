#pragma once
// One triangle of a bake: where it sits in its node's object, its world-space
// corners and normals, and its texel coordinates once charts are laid out and
// packed (chart-local after parameterisation, page texels after packing).

#include <Eigen/Core>

#include <array>
#include <cstdint>

namespace vl {

struct LightMapTriangle {
    int part = 0;                          // the part of the node's object
    std::array<std::uint16_t, 3> index{};  // vertex numbers in that part
    int material = 0;                      // MaterialIndex of the part's material
    std::array<Eigen::Vector3f, 3> position;
    std::array<Eigen::Vector3f, 3> normal;  // by the normal matrix, not normalised
    float area = 0.0f;                      // of the untransformed corners
    Eigen::Vector3f faceNormal = Eigen::Vector3f::Zero();
    std::array<Eigen::Vector2f, 3> chartUV{Eigen::Vector2f::Zero(), Eigen::Vector2f::Zero(),
                                           Eigen::Vector2f::Zero()};
};

}  // namespace vl
