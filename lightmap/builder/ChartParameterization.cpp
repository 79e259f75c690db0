// LightMapBuilder::ParameterizeCharts: every chart's flat layout in texels.

#include "lightmap/builder/LightMapBuilder.h"
#include "lightmap/builder/ParallelFor.h"

#include <Eigen/Geometry>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl {

namespace {

// Planes whose normal is this close to y take the first axis across x.
const float kCosThreeDegrees = std::cos(0.052359954f);
constexpr float kMinFill = 0.3f;
constexpr int kMaxChartSide = 1023;

struct Box2 {
    float minX = std::numeric_limits<float>::max(), minY = std::numeric_limits<float>::max();
    float maxX = -std::numeric_limits<float>::max(), maxY = -std::numeric_limits<float>::max();
    void Add(const Eigen::Vector2f& p) {
        minX = std::min(minX, p.x()), minY = std::min(minY, p.y());
        maxX = std::max(maxX, p.x()), maxY = std::max(maxY, p.y());
    }
    float Width() const { return maxX - minX; }
    float Height() const { return maxY - minY; }
};

Eigen::Vector2f Unit(const Eigen::Vector2f& v) {
    const float length = v.norm();
    return length > 0.0f ? Eigen::Vector2f(v / length) : Eigen::Vector2f::Zero();
}

// The chart's plane axes: along its longest edge for one triangle, else from
// the normal. Both axes are unit vectors, so every plane gets texels by its
// true size.
void PlaneFrame(const LightMapChart& chart, Eigen::Vector3f& origin, Eigen::Vector3f& u, Eigen::Vector3f& v) {
    const LightMapTriangle& first = *chart.triangles.front();
    const Eigen::Vector3f& n = first.faceNormal;
    if (chart.triangles.size() == 1) {
        int longest = 0;
        float longestLength = -1.0f;
        for (int e = 0; e < 3; ++e) {  // edges 2->0, 0->1, 1->2
            const int from = (e + 2) % 3, to = e;
            const float length = (first.position[to] - first.position[from]).norm();
            if (length > longestLength) longest = e, longestLength = length;
        }
        const int from = (longest + 2) % 3;
        origin = first.position[from];
        u = (first.position[longest] - origin).normalized();
    } else {
        origin = first.position[0];
        u = std::abs(n.y()) > kCosThreeDegrees ? Eigen::Vector3f(n.y(), -n.x(), 0.0f)
                                               : Eigen::Vector3f(n.z(), 0.0f, -n.x());
        u.normalize();
    }
    v = n.cross(u).normalized();
}

}  // namespace

void LightMapBuilder::ParameterizeCharts(std::vector<std::unique_ptr<NodeBinding>>& list) {
    // Bindings are independent of each other: they are laid out side by side.
    ParallelFor(list.size(), [&](std::size_t b) {
        StopIfCancelled();
        std::unique_ptr<NodeBinding>& binding = list[b];
        thread_local std::vector<cv::Point2f> points;
        auto& charts = binding->charts;
        for (std::size_t c = 0; c < charts.size(); ++c) {
            LightMapChart& chart = *charts[c];
            if (chart.triangles.empty()) continue;
            const std::size_t k = chart.triangles.size();
            const Eigen::Vector3f n = chart.triangles.front()->faceNormal;

            // 1. Plane coordinates.
            Eigen::Vector3f origin, u, v;
            PlaneFrame(chart, origin, u, v);
            Box2 plane;
            double area = 0.0;
            for (auto& t : chart.triangles) {
                for (int i = 0; i < 3; ++i) {
                    const Eigen::Vector3f d = t->position[i] - origin;
                    t->chartUV[i] = {d.dot(u), d.dot(v)};
                    plane.Add(t->chartUV[i]);
                }
                area += t->area;
            }

            // 2. A rectangle that the chart fills well.
            Eigen::Vector2f q0 = Eigen::Vector2f::Zero(), e1(1, 0), e2(0, 1), shift = Eigen::Vector2f::Zero();
            if (k > 1) {
                if (std::abs(n.y()) > kCosThreeDegrees || area / (double(plane.Width()) * plane.Height()) < kMinFill) {
                    points.clear();
                    for (auto& t : chart.triangles)
                        for (int i = 0; i < 3; ++i) points.emplace_back(t->chartUV[i].x(), t->chartUV[i].y());
                    const cv::RotatedRect rect = cv::minAreaRect(points);
                    if (area / (double(rect.size.width) * rect.size.height) < kMinFill) {
                        // Too sparse: each triangle becomes a chart of its own, at the end.
                        for (auto& t : chart.triangles) {
                            auto single = std::make_unique<LightMapChart>();
                            single->binding = binding.get();
                            single->triangles.push_back(std::move(t));
                            charts.push_back(std::move(single));
                        }
                        charts[c]->triangles.clear();
                        continue;
                    }
                    cv::Point2f corners[4];
                    rect.points(corners);
                    q0 = {corners[0].x, corners[0].y};
                    e1 = Unit(Eigen::Vector2f(corners[1].x, corners[1].y) - q0);
                    e2 = Unit(Eigen::Vector2f(corners[3].x, corners[3].y) - q0);
                } else {
                    shift = {-plane.minX, -plane.minY};
                }
            }
            // charts may have grown: take the chart again.
            LightMapChart& laid = *charts[c];

            // 3. Into the rectangle's frame (e1, e2 are perpendicular unit vectors or zero).
            Box2 fitted;
            for (auto& t : laid.triangles) {
                for (int i = 0; i < 3; ++i) {
                    const Eigen::Vector2f d = t->chartUV[i] - q0;
                    t->chartUV[i] = Eigen::Vector2f(d.dot(e1), d.dot(e2)) + shift;
                    fitted.Add(t->chartUV[i]);
                }
            }

            // 4. Size in texels.
            const float scaledWidth = fitted.Width() / meshSize, scaledHeight = fitted.Height() / meshSize;
            laid.width = std::min(static_cast<int>(std::ceil(scaledWidth - 0.01f)) + 1, kMaxChartSide);
            laid.height = std::min(static_cast<int>(std::ceil(scaledHeight - 0.01f)) + 1, kMaxChartSide);

            // 5. Too small to project: a grid of 2 x 2 texel cells.
            if ((laid.width <= 2 && laid.height < 3) || laid.width == 1 || laid.height == 1) {
                laid.kind = LightMapChart::kGrid;
                laid.width = laid.height = 2 * static_cast<int>(std::ceil(std::sqrt(double(k) - 0.01)));
                continue;
            }

            // 6. Texel coordinates, texel centres at integers.
            const float sx = (laid.width - 1) / fitted.Width(), sy = (laid.height - 1) / fitted.Height();
            for (auto& t : laid.triangles)
                for (int i = 0; i < 3; ++i)
                    t->chartUV[i] = {(t->chartUV[i].x() - fitted.minX) * sx, (t->chartUV[i].y() - fitted.minY) * sy};
        }
        charts.erase(std::remove_if(charts.begin(), charts.end(), [](const auto& c) { return c->triangles.empty(); }),
                     charts.end());
    });
}

}  // namespace vl
