#pragma once
// One triangle of a bake: where it sits in its node's object, its world-space
// corners and normals, and its texel coordinates once charts are laid out and
// packed (chart-local after parameterisation, page texels after packing).
//
// A bake makes a record per triangle of the scene, a million for a large model,
// each owned by its chart through a unique_ptr. The records come from an arena of
// large blocks rather than one heap object each: the bake reserves a block for all
// of a scene's triangles before it makes them (Reserve), which is faulted in on
// several threads at once and keeps the records side by side in the order they
// are made. The arena gives its blocks back once the last record is deleted. Any
// thread may make and delete records.

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vl {

struct LightMapTriangle final {
    int part = 0;                          // the part of the node's object
    std::array<std::uint16_t, 3> index{};  // vertex numbers in that part
    int material = 0;                      // MaterialIndex of the part's material
    std::array<Eigen::Vector3f, 3> position;
    std::array<Eigen::Vector3f, 3> normal;  // by the normal matrix, not normalised
    float area = 0.0f;                      // of the untransformed corners
    Eigen::Vector3f faceNormal = Eigen::Vector3f::Zero();
    std::array<Eigen::Vector2f, 3> chartUV{Eigen::Vector2f::Zero(), Eigen::Vector2f::Zero(),
                                           Eigen::Vector2f::Zero()};

    // Room for count more records in one block; std::bad_alloc when it cannot be had.
    static void Reserve(std::size_t count);
    // Appends count new records to out in one visit to the arena (nodes make theirs
    // on several threads at once).
    static void MakeMany(std::size_t count, std::vector<std::unique_ptr<LightMapTriangle>>& out);
    static void* operator new(std::size_t bytes);
    static void operator delete(void* record) noexcept;
};

}  // namespace vl
