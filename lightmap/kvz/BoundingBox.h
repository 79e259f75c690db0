#pragma once
// An axis-aligned box of the scene model; a new box is empty (min above max), so
// the first point added sets both corners.

#include <Eigen/Core>

#include <limits>

namespace vl::kvz {

struct BoundingBox {
    Eigen::Vector3f min = Eigen::Vector3f::Constant(std::numeric_limits<float>::max());
    Eigen::Vector3f max = Eigen::Vector3f::Constant(-std::numeric_limits<float>::max());

    bool IsEmpty() const { return (min.array() > max.array()).any(); }
};

}  // namespace vl::kvz
