/*
 * Scan-converts one triangle into caller-owned position, normal and material arrays. Draw orders
 * each edge upward in y and draws it as a line, then picks the edge with the largest rise. It
 * fills spans between that edge and each of the other two, which meet at the middle corner. Put is
 * the single writer and drops texels outside the arrays, so every other step may produce off-page
 * coordinates.
 */
#include "lightmap/builder/TriangleRasterizer.h"

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

// A rise or span below this is treated as flat, and its spans are skipped; the edge lines are
// still drawn.
constexpr float kFlat = 0.00001f;

// Rounds half up for non-negative values, for example 2.5 + 0.5 gives 3.
int Round(float v) { return static_cast<int>(v + 0.5f); }

// The edge's values where it crosses row y.
template <class Edge>
TriangleRasterizer::Corner At(const Edge& edge, float dy, float y) {
    // Fraction along the edge at row y; Spans only calls this with dy at least kFlat, so the
    // division is by a non-zero value.
    const float t = (y - edge.start.texel.y()) / dy;
    TriangleRasterizer::Corner c;
    c.position = edge.start.position + t * (edge.end.position - edge.start.position);
    c.normal = edge.start.normal + t * (edge.end.normal - edge.start.normal);
    c.texel = {edge.start.texel.x() + t * (edge.end.texel.x() - edge.start.texel.x()), y};
    return c;
}

}  // namespace

void TriangleRasterizer::Put(int x, int y, const Eigen::Vector3f& position, const Eigen::Vector3f& normal,
                             std::int32_t material) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t texel = static_cast<std::size_t>(y) * width_ + x;
    for (int a = 0; a < 3; ++a) {
        positions_[texel * 3 + a] = position[a];
        normals_[texel * 3 + a] = normal[a];
    }
    materials_[texel] = material;
}

void TriangleRasterizer::Line(const Edge& edge, std::int32_t material) {
    const Eigen::Vector2f delta = edge.end.texel - edge.start.texel;
    // The larger axis distance sets the step count, for example delta (5, 2) gives s = 5 and a
    // step of (1, 0.4).
    const float s = std::max(std::abs(delta.x()), std::abs(delta.y()));
    Put(Round(edge.start.texel.x()), Round(edge.start.texel.y()), edge.start.position, edge.start.normal, material);
    // Truncated: s = 5.7 gives 5 steps. The end corner is written separately afterwards, so it is
    // drawn even when the steps fall short.
    const int steps = static_cast<int>(s);
    if (steps > 0) {
        const Eigen::Vector2f step = delta / s;
        Eigen::Vector2f point = edge.start.texel;
        for (int i = 1; i <= steps; ++i) {
            point += step;
            // Attributes use i / steps, so they reach the end values at the last step even when
            // the point has not.
            const float t = float(i) / float(steps);
            Put(Round(point.x()), Round(point.y()), edge.start.position + t * (edge.end.position - edge.start.position),
                edge.start.normal + t * (edge.end.normal - edge.start.normal), material);
        }
    }
    Put(Round(edge.end.texel.x()), Round(edge.end.texel.y()), edge.end.position, edge.end.normal, material);
}

void TriangleRasterizer::Spans(const Edge& longEdge, const Edge& shortEdge, std::int32_t material) {
    const float longDy = longEdge.dy(), shortDy = shortEdge.dy();
    if (longDy < kFlat || shortDy < kFlat) return;
    // Rows whose centres lie on the short edge: y from 1.2 to 3.8 gives rows 2 and 3, clipped to
    // the array's rows.
    const int yFirst = static_cast<int>(std::ceil(shortEdge.start.texel.y()));
    const int yLast = static_cast<int>(std::floor(shortEdge.end.texel.y()));
    for (int y = std::max(yFirst, 0); y <= std::min(yLast, height_ - 1); ++y) {
        const Corner a = At(longEdge, longDy, float(y)), b = At(shortEdge, shortDy, float(y));
        // Left and right are chosen per row, since either edge can be on either side.
        const Corner& left = a.texel.x() <= b.texel.x() ? a : b;
        const Corner& right = a.texel.x() <= b.texel.x() ? b : a;
        const float span = right.texel.x() - left.texel.x();
        if (span < kFlat) continue;
        // Columns whose centres lie within the span, clipped to the array's width.
        const int xFirst = std::max(static_cast<int>(std::ceil(left.texel.x())), 0);
        const int xLast = std::min(static_cast<int>(std::floor(right.texel.x())), width_ - 1);
        for (int x = xFirst; x <= xLast; ++x) {
            const float t = (float(x) - left.texel.x()) / span;
            Put(x, y, left.position + t * (right.position - left.position),
                left.normal + t * (right.normal - left.normal), material);
        }
    }
}

void TriangleRasterizer::Draw(const Corner corners[3], std::int32_t material) {
    Edge edges[3];
    for (int e = 0; e < 3; ++e) {
        const Corner& a = corners[e];
        const Corner& b = corners[(e + 1) % 3];
        // Upwards in y; the second corner starts when both are level.
        edges[e] = a.texel.y() < b.texel.y() ? Edge{a, b} : Edge{b, a};
        Line(edges[e], material);
    }
    // Ties keep the lower index. The longest edge covers the triangle's whole rise, and the other
    // two share it at the middle corner.
    int longest = 0;
    if (edges[1].dy() > edges[0].dy()) longest = 1;
    if (edges[2].dy() > edges[0].dy() && edges[2].dy() > edges[1].dy()) longest = 2;
    Spans(edges[longest], edges[(longest + 1) % 3], material);
    Spans(edges[longest], edges[(longest + 2) % 3], material);
}

}  // namespace vl
