// Light-emitting materials as area lights: their power and sample points, set up
// once per model, and their light on the packets, with a shadow ray per sample.

#include "renderer/EmitterSampling.h"
#include "renderer/LaneLoops.h"
#include "renderer/PacketMath.h"
#include "renderer/RayQueries.h"
#include "renderer/RaytraceImpl.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vl {
namespace {

constexpr float kGrazingCosine = 1e-6f;

}  // namespace

// A fixed seed means setup does not depend on what was drawn from the generator before it.
void RaytraceImpl::SetupLEMLights() {
    // The renderer's generator is reseeded by requests on other threads.
    std::lock_guard lock(stateLock);
    random.Seed(1234);
    for (auto& light : scene.lemLights) PlaceEmitterSamples(light, random);
}

// Only lanes that hit a surface with a diffuse term take this light; there is no specular term
// here.
[[VL_LANE_LOOPS]] void RaytraceImpl::AddLEMLight(RayPacket& p, TileContext& tile) {
    if (!useLEM) return;
    int receives[kPacketLanes];
    for (int i = 0; i < kPacketLanes; ++i)
        receives[i] = (p.geometryId[i] != kNoHit) & (p.diffuseKind[i] == kHasTerm) ? kLaneOn : kLaneOff;
    if (!AnySelected(receives)) return;

    const bool sunOnly = currentPass.load(std::memory_order_relaxed) == RenderPass::SunOnly;
    // In the SunOnly pass at most the first emitter is lit.
    const std::size_t lightCount = sunOnly ? std::min<std::size_t>(1, scene.lemLights.size()) : scene.lemLights.size();
    const float factor = factorSnapshot.lem;
    float g[kPacketLanes];
    for (std::size_t index = 0; index < lightCount; ++index) {
        const RenderLEMLight& light = scene.lemLights[index];
        const std::size_t available = std::min(light.samplePoints.size(), light.sampleNormals.size());
        if (available == 0) continue;
        const std::size_t m = std::min(available, kMaxEmitterSamples);
        // The light's power is split over its m samples. For example, power 10, factor 1 and m 8
        // give each sample 1.25.
        const float share = factor / static_cast<float>(m);
        const float c[3] = {light.power[0] * share, light.power[1] * share, light.power[2] * share};
        if (c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f) continue;
        // The cut-off is split the same way, so with m 8 each sample must reach 0.0000125 in some
        // channel.
        const float threshold = 0.0001f / static_cast<float>(m);
        for (std::size_t k = 0; k < m; ++k) {
            const std::size_t pick = EmitterSamplePick(k, available);
            const Float3& s = light.samplePoints[pick];
            const Float3& ns = light.sampleNormals[pick];
            for (int i = 0; i < kPacketLanes; ++i) {
                // v runs from the sample to the hit.
                const float vx = p.hitX[i] - s[0], vy = p.hitY[i] - s[1], vz = p.hitZ[i] - s[2];
                const float lengthSquared = vx * vx + vy * vy + vz * vz;
                const float length = std::sqrt(lengthSquared);
                const float facing = p.normalX[i] * vx + p.normalY[i] * vy + p.normalZ[i] * vz;
                const float cosine = std::fabs(facing);
                const float r = 1.0f / lengthSquared;
                const float emitted = vx * ns[0] + vy * ns[1] + vz * ns[2];
                // Neither dot product is normalised, so for d = 2, r = 0.25 and r x r = 1/16.
                const float weight = r * r * cosine * emitted * p.throughput[i];
                const bool bright = (weight * c[0] >= threshold) | (weight * c[1] >= threshold) | (weight * c[2] >= threshold);
                // The hit must face the sample, which makes n . v negative. emitted > 0 puts the
                // hit on the side the sample's normal faces. lengthSquared > 0 drops a hit on the
                // sample itself, where r is infinite.
                const bool front = facing < -kGrazingCosine * length;
                p.shadowMask[i] = (receives[i] == kLaneOn) & front & (emitted > 0.0f) & bright & (lengthSquared > 0.0f)
                                      ? kLaneOn
                                      : kLaneOff;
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
            // The query is given the mask and the light colours of the lanes still on, and the
            // mask it leaves decides which lanes are lit.
            OccludedToPoints(scene, point, {p.lightVecX, p.lightVecY, p.lightVecZ},
                             {p.shadowMask, p.lightR, p.lightG, p.lightB});
            // cos(hit) x cos(emitter) / distance^2 = r^2 x |n . v| x (v . ns).
            for (int i = 0; i < kPacketLanes; ++i) {
                const float r = p.inverseSquaredDistance[i];
                const float d = r * r * p.lightCosine[i] * g[i] * p.throughput[i] * p.diffuseFactor[i] * p.opacity[i];
                // A lane whose shadow ray was blocked adds nothing.
                const float lit = p.shadowMask[i] == kLaneOn ? d : 0.0f;
                p.colorR[i] += lit * p.lightR[i] * p.diffuseR[i];
                p.colorG[i] += lit * p.lightG[i] * p.diffuseG[i];
                p.colorB[i] += lit * p.lightB[i] * p.diffuseB[i];
            }
        }
    }
}

}  // namespace vl
