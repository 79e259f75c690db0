#pragma once
// The inverse of a node's 3 x 3 matrix (the builder's normal matrix), as the
// transposed cofactor matrix over the determinant. A singular matrix has none.

#include <Eigen/Core>

#include <optional>

namespace vl::kvz {

// Nothing when the determinant is 0 or the inverse is not finite.
std::optional<Eigen::Matrix3f> InvertMatrix3(const Eigen::Matrix3f& m);

}  // namespace vl::kvz
