// Rejection sampling of each emitting triangle on its bounding square in its own
// plane, with the number of candidates set so that the whole surface gets about
// min(area, 64) points.

#include "renderer/EmitterSampling.h"

#include "renderer/Vector3.h"

#include <algorithm>
#include <cmath>

namespace vl {
namespace {

// Samples stand this far off the emitting surface, or a few float steps of its
// coordinates where those are coarser, so a sample never lies behind its own face.
constexpr double kSampleLift = 0.0001;
constexpr double kLiftPerCoordinate = 1e-6;
// Candidates per triangle: a long sliver's bounding square must not stall the model's load.
constexpr double kMaxCandidates = 4194304.0;


// Half the cross product's length of each triangle, summed; 0 for a surface whose
// triangles have no area (or whose corners are not finite).
double SurfaceArea(const std::vector<Float3>& corners) {
    double area = 0.0;
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        const Double3 p0 = Convert<double>(corners[t]);
        const Double3 p1 = Convert<double>(corners[t + 1]);
        const Double3 p2 = Convert<double>(corners[t + 2]);
        const double a = Length(Cross(p1 - p0, p2 - p0)) / 2.0;
        if (std::isfinite(a)) area += a;
    }
    return area;
}

void SampleTriangle(EmitterSamples& out, Double3 p0, Double3 p1, Double3 p2, double areaPerSample, Sfmt19937& random) {
    const Double3 cross = Cross(p1 - p0, p2 - p0);
    const double crossLength = Length(cross);
    const double firstEdge = Length(p1 - p0);
    if (!(crossLength > 0.0) || !(firstEdge > 0.0) || !std::isfinite(crossLength)) return;  // no area, no samples
    const Double3 n = cross * (1.0 / crossLength);
    const double largest = std::max({std::fabs(p0[0]), std::fabs(p0[1]), std::fabs(p0[2]), std::fabs(p1[0]),
                                     std::fabs(p1[1]), std::fabs(p1[2]), std::fabs(p2[0]), std::fabs(p2[1]),
                                     std::fabs(p2[2])});
    const Double3 lift = n * std::max(kSampleLift, kLiftPerCoordinate * largest);
    p0 = p0 + lift, p1 = p1 + lift, p2 = p2 + lift;

    // Local frame: origin p0, e1 toward p1, e2 in the plane so that p2 has y2 > 0.
    const Double3 e1 = (p1 - p0) * (1.0 / firstEdge);
    const Double3 e2raw = Cross(n, e1);
    const Double3 e2 = e2raw * (1.0 / Length(e2raw));
    const double x1 = firstEdge;
    const double x2 = Dot(p2 - p0, e1);
    const double y2 = Dot(p2 - p0, e2);
    const double xmin = std::min(0.0, x2);
    const double side = std::max(std::max(x1, x2) - xmin, y2);

    const double expected = side * side / areaPerSample;
    double count = std::floor(expected);
    if (random.RandomUnit() < expected - count) count += 1.0;
    count = std::min(count, kMaxCandidates);
    const long long candidates = static_cast<long long>(count);
    for (long long k = 0; k < candidates; ++k) {
        const double x = xmin + random.RandomUnit() * side;
        const double y = random.RandomUnit() * side;
        // Left of all three edges, taken counter-clockwise in the local frame.
        const bool inside = x1 * y > 0.0 && (x2 - x1) * y - y2 * (x - x1) > 0.0 && -x2 * (y - y2) + y2 * (x - x2) > 0.0;
        if (!inside) continue;
        out.points.push_back(Convert<float>(p0 + e1 * x + e2 * y));
        out.normals.push_back(Convert<float>(n));
    }
}

}  // namespace

EmitterSamples SampleEmitter(const Float3& color, const std::vector<Float3>& corners, Sfmt19937& random) {
    EmitterSamples out;
    const double area = SurfaceArea(corners);
    for (int k = 0; k < 3; ++k) out.power[k] = static_cast<float>(area * color[k]);
    if (!(area > 0.0) || !std::isfinite(area)) return out;
    const double areaPerSample = area / std::min(area, static_cast<double>(kMaxEmitterSamples));
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3)
        SampleTriangle(out, Convert<double>(corners[t]), Convert<double>(corners[t + 1]), Convert<double>(corners[t + 2]),
                       areaPerSample, random);
    return out;
}

}  // namespace vl
