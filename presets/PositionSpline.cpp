/*
 * Builds and samples a cubic Hermite curve. AddPoint appends to points_ and, while autoUpdate is
 * on, rebuilds every tangent at once. Evaluate reads tangents_ at a and a + 1, so BuildTangents
 * must have run since the last point was added before a segment is evaluated.
 */
#include "presets/PositionSpline.h"

namespace vl {

void PositionSpline::AddPoint(const Eigen::Vector3f& point) {
    points_.push_back(point);
    if (autoUpdate) BuildTangents();
}

void PositionSpline::BuildTangents() {
    const std::size_t n = points_.size();
    tangents_.assign(n, Eigen::Vector3f::Zero());
    if (n < 2) return;
    // Closed only on exact float equality. With two equal points P[n - 2] is P[0], so both
    // tangents come out zero.
    const bool closed = points_.front() == points_.back();
    const auto& P = points_;
    tangents_[0] = closed ? Eigen::Vector3f((P[1] - P[n - 2]) / 2.0f) : Eigen::Vector3f((P[1] - P[0]) / 2.0f);
    // Open curve through (0,0,0), (2,0,0), (4,2,0): T0 = (1,0,0), T1 = (4,2,0)/2 = (2,1,0), T2 =
    // (2,2,0)/2 = (1,1,0).
    for (std::size_t i = 1; i + 1 < n; ++i) tangents_[i] = (P[i + 1] - P[i - 1]) / 2.0f;
    tangents_[n - 1] = closed ? tangents_[0] : Eigen::Vector3f((P[n - 1] - P[n - 2]) / 2.0f);
}

Eigen::Vector3f PositionSpline::Evaluate(std::size_t a, float t) const {
    if (points_.empty()) return Eigen::Vector3f::Zero();
    if (a + 1 >= points_.size()) return points_.back();
    // The ends return the stored points themselves, so a segment starts and ends exactly on them
    // without rounding in the basis.
    if (t == 0.0f) return points_[a];
    if (t == 1.0f) return points_[a + 1];
    // [t^3, t^2, t, 1] x Hermite basis x [P[a]; P[a+1]; T[a]; T[a+1]].
    const float t2 = t * t, t3 = t2 * t;
    const float h00 = 2 * t3 - 3 * t2 + 1;
    const float h01 = -2 * t3 + 3 * t2;
    const float h10 = t3 - 2 * t2 + t;
    const float h11 = t3 - t2;
    return h00 * points_[a] + h01 * points_[a + 1] + h10 * tangents_[a] + h11 * tangents_[a + 1];
}

}  // namespace vl
