/*
 * Inverts a 3 x 3 matrix as the transposed cofactor matrix divided by the determinant. It gives
 * nothing for a zero determinant, or when the division produces a value that is not finite.
 */
#include "lightmap/kvz/InvertMatrix3.h"

namespace vl::kvz {

std::optional<Eigen::Matrix3f> InvertMatrix3(const Eigen::Matrix3f& m) {
    Eigen::Matrix3f cofactor;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r0 = (r + 1) % 3, r1 = (r + 2) % 3;
            const int c0 = (c + 1) % 3, c1 = (c + 2) % 3;
            // Cyclic minors carry the cofactor sign already.
            cofactor(r, c) = m(r0, c0) * m(r1, c1) - m(r0, c1) * m(r1, c0);
        }
    }
    // Determinant by expansion along row 0 with the already signed cofactors.
    const float determinant = m(0, 0) * cofactor(0, 0) + m(0, 1) * cofactor(0, 1) + m(0, 2) * cofactor(0, 2);
    if (determinant == 0.0f) return std::nullopt;
    const Eigen::Matrix3f inverse = cofactor.transpose() * (1.0f / determinant);
    // A tiny determinant can overflow the inverse to infinity, so the result is checked.
    if (!inverse.allFinite()) return std::nullopt;
    return inverse;
}

}  // namespace vl::kvz
