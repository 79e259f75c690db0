// Light-emitting materials as area lights: their power and sample points, set up
// once per model, and their light on the packets, with a shadow ray per sample.

#include "renderer/PacketMath.h"
#include "renderer/RayQueries.h"
#include "renderer/RaytraceImpl.h"
#include "renderer/Vector3.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vl {
namespace {

constexpr std::size_t kMaxSamples = 64;
// Samples stand this far off the emitting surface, or a few float steps of its
// coordinates where those are coarser, so a sample never lies behind its own face.
constexpr double kSampleLift = 0.0001;
constexpr double kLiftPerCoordinate = 1e-6;
// Candidates per triangle: a long sliver's bounding square must not stall the model's load.
constexpr double kMaxCandidates = 4194304.0;
constexpr float kGrazingCosine = 1e-6f;

using D3 = Vector3<double>;
D3 FromFloat3(const Float3& f) { return {f[0], f[1], f[2]}; }
Float3 ToFloat3(D3 d) { return {static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)}; }

// Half the cross product's length of each triangle, summed; 0 for a light whose
// triangles have no area (or whose corners are not finite).
double LightArea(const RenderLEMLight& light) {
    double area = 0.0;
    for (std::size_t t = 0; t + 2 < light.corners.size(); t += 3) {
        const D3 p0 = FromFloat3(light.corners[t]);
        const D3 p1 = FromFloat3(light.corners[t + 1]);
        const D3 p2 = FromFloat3(light.corners[t + 2]);
        const double a = Length(Cross(p1 - p0, p2 - p0)) / 2.0;
        if (std::isfinite(a)) area += a;
    }
    return area;
}

// Samples of one triangle by rejection on its bounding square in its own plane.
void SampleTriangle(RenderLEMLight& light, D3 p0, D3 p1, D3 p2, double areaPerSample, Sfmt19937& random) {
    const D3 cross = Cross(p1 - p0, p2 - p0);
    const double crossLength = Length(cross);
    const double firstEdge = Length(p1 - p0);
    if (!(crossLength > 0.0) || !(firstEdge > 0.0) || !std::isfinite(crossLength)) return;  // no area, no samples
    const D3 n = cross * (1.0 / crossLength);
    const double largest = std::max({std::fabs(p0.x), std::fabs(p0.y), std::fabs(p0.z), std::fabs(p1.x),
                                     std::fabs(p1.y), std::fabs(p1.z), std::fabs(p2.x), std::fabs(p2.y),
                                     std::fabs(p2.z)});
    const D3 lift = n * std::max(kSampleLift, kLiftPerCoordinate * largest);
    p0 = p0 + lift, p1 = p1 + lift, p2 = p2 + lift;

    // Local frame: origin p0, e1 toward p1, e2 in the plane so that p2 has y2 > 0.
    const D3 e1 = (p1 - p0) * (1.0 / firstEdge);
    const D3 e2raw = Cross(n, e1);
    const D3 e2 = e2raw * (1.0 / Length(e2raw));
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
        light.samplePoints.push_back(ToFloat3(p0 + e1 * x + e2 * y));
        light.sampleNormals.push_back(ToFloat3(n));
    }
}

}  // namespace

void RaytraceImpl::SetupLEMLights() {
    // The renderer's generator is reseeded by requests on other threads.
    std::lock_guard lock(stateLock);
    random.Seed(1234);
    for (RenderLEMLight& light : scene.lemLights) {
        light.samplePoints.clear();
        light.sampleNormals.clear();
        const double area = LightArea(light);
        for (int k = 0; k < 3; ++k) light.power[k] = static_cast<float>(area * light.color[k]);
        if (!(area > 0.0) || !std::isfinite(area)) continue;
        // About one sample per square unit, about 64 at most.
        const double areaPerSample = area / std::min(area, static_cast<double>(kMaxSamples));
        for (std::size_t t = 0; t + 2 < light.corners.size(); t += 3)
            SampleTriangle(light, FromFloat3(light.corners[t]), FromFloat3(light.corners[t + 1]),
                           FromFloat3(light.corners[t + 2]), areaPerSample, random);
    }
}

void RaytraceImpl::AddLEMLight(RayPacket& p, TileContext& tile) {
    if (!useLEM) return;
    int receives[kPacketLanes];
    for (int i = 0; i < kPacketLanes; ++i) receives[i] = (p.geometryId[i] >= 0) & (p.diffuseKind[i] == 1) ? 0 : -1;
    if (!AnySelected(receives)) return;

    const bool sunOnly = currentPass.load(std::memory_order_relaxed) == RenderPass::SunOnly;
    const std::size_t lightCount = sunOnly ? std::min<std::size_t>(1, scene.lemLights.size()) : scene.lemLights.size();
    const float factor = factorSnapshot.lem;
    float g[kPacketLanes];
    for (std::size_t index = 0; index < lightCount; ++index) {
        const RenderLEMLight& light = scene.lemLights[index];
        const std::size_t available = std::min(light.samplePoints.size(), light.sampleNormals.size());
        if (available == 0) continue;
        const std::size_t m = std::min(available, kMaxSamples);
        const float share = factor / static_cast<float>(m);
        const float c[3] = {light.power[0] * share, light.power[1] * share, light.power[2] * share};
        if (c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f) continue;
        const float threshold = 0.0001f / static_cast<float>(m);
        for (std::size_t k = 0; k < m; ++k) {
            // Beyond 64 samples, every part of the emitter keeps its share: take
            // them evenly over the list, which runs in triangle order.
            const std::size_t pick = k * available / m;
            const Float3& s = light.samplePoints[pick];
            const Float3& ns = light.sampleNormals[pick];
            for (int i = 0; i < kPacketLanes; ++i) {
                const float vx = p.hitX[i] - s[0], vy = p.hitY[i] - s[1], vz = p.hitZ[i] - s[2];
                const float lengthSquared = vx * vx + vy * vy + vz * vz;
                const float length = std::sqrt(lengthSquared);
                const float facing = p.normalX[i] * vx + p.normalY[i] * vy + p.normalZ[i] * vz;
                const float cosine = std::fabs(facing);
                const float r = 1.0f / lengthSquared;
                const float emitted = vx * ns[0] + vy * ns[1] + vz * ns[2];
                const float weight = r * r * cosine * emitted * p.throughput[i];
                const bool bright = (weight * c[0] >= threshold) | (weight * c[1] >= threshold) | (weight * c[2] >= threshold);
                const bool front = facing < -kGrazingCosine * length;
                p.shadowMask[i] =
                    (receives[i] == 0) & front & (emitted > 0.0f) & bright & (lengthSquared > 0.0f) ? 0 : -1;
                p.lightCosine[i] = cosine;
                p.inverseSquaredDistance[i] = r;
                g[i] = emitted;
                p.lightVecX[i] = vx, p.lightVecY[i] = vy, p.lightVecZ[i] = vz;
                p.lightR[i] = c[0], p.lightG[i] = c[1], p.lightB[i] = c[2];
            }
            const int cast = CountSelected(p.shadowMask);
            if (cast == 0) continue;
            tile.rays.shadow += static_cast<std::uint64_t>(cast);
            const float point[3] = {s[0], s[1], s[2]};
            OccludedToPoints(simdWidth, scene, point, {p.lightVecX, p.lightVecY, p.lightVecZ},
                             {p.shadowMask, p.lightR, p.lightG, p.lightB});
            // cos(hit) x cos(emitter) / distance^2 = r^2 x |n . v| x (v . ns).
            for (int i = 0; i < kPacketLanes; ++i) {
                const float r = p.inverseSquaredDistance[i];
                const float d = r * r * p.lightCosine[i] * g[i] * p.throughput[i] * p.diffuseFactor[i] * p.opacity[i];
                const float lit = p.shadowMask[i] == 0 ? d : 0.0f;
                p.colorR[i] += lit * p.lightR[i] * p.diffuseR[i];
                p.colorG[i] += lit * p.lightG[i] * p.diffuseG[i];
                p.colorB[i] += lit * p.lightB[i] * p.diffuseB[i];
            }
        }
    }
}

}  // namespace vl
