#pragma once
// A cubic Hermite curve through points, for the flight of a key animation. The
// tangent at a point is half the difference of its neighbours; the curve is closed
// when its first and last points are exactly equal, and then both ends share the
// tangent (P[1] - P[n-2]) / 2.

#include <Eigen/Core>

#include <cstddef>
#include <vector>

namespace vl {

class PositionSpline {
public:
    // Appends a point; with autoUpdate the tangents are rebuilt at once.
    void AddPoint(const Eigen::Vector3f& point);
    void BuildTangents();
    // The point at parameter t of segment a (from point a to a + 1): point a exactly
    // at t = 0 or when a is the last point, point a + 1 exactly at t = 1. An index
    // past the end gives the last point; an empty curve the origin.
    Eigen::Vector3f Evaluate(std::size_t a, float t) const;

    std::size_t Count() const { return points_.size(); }
    const std::vector<Eigen::Vector3f>& Points() const { return points_; }
    const std::vector<Eigen::Vector3f>& Tangents() const { return tangents_; }

    bool autoUpdate = true;

private:
    std::vector<Eigen::Vector3f> points_;
    std::vector<Eigen::Vector3f> tangents_;
};

}  // namespace vl
