#pragma once
// Small pieces for the light-map builder's tests: triangle records, charts of a
// given size and scene nodes holding plain triangle lists.

#include "lightmap/builder/LightMapBuilder.h"

#include <Eigen/Core>

#include <memory>
#include <vector>

namespace vl::kvz {
class Material;
class Node;
}  // namespace vl::kvz

namespace vl::test {

// A triangle record over three world points, its normals all the face normal.
std::unique_ptr<LightMapTriangle> MakeTriangle(const Eigen::Vector3f& a, const Eigen::Vector3f& b,
                                               const Eigen::Vector3f& c, int material = 0);
// Two triangles over the rectangle o, o + u, o + u + v, o + v.
std::vector<std::unique_ptr<LightMapTriangle>> MakeQuad(const Eigen::Vector3f& o, const Eigen::Vector3f& u,
                                                        const Eigen::Vector3f& v);
// A chart of the given size without triangles, bound to binding.
std::unique_ptr<LightMapChart> MakeSizedChart(int width, int height, NodeBinding* binding = nullptr);
// A node whose object has one flag-0 part holding the triangles (3 vertices each).
std::shared_ptr<kvz::Node> MakeNode(const std::vector<std::array<Eigen::Vector3f, 3>>& triangles,
                                    std::shared_ptr<kvz::Material> material);

}  // namespace vl::test
