// Ambient light (flat, darkened by ambient occlusion near the eye, or from baked
// light maps) and the direct light of the sun, point and spot lights, with shadow
// rays that pass through translucent surfaces.

#include "renderer/LaneLoops.h"
#include "renderer/PacketMath.h"
#include "renderer/RayQueries.h"
#include "renderer/RaytraceImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The ambient colour without the sky: a pale blue.
constexpr float kAmbientColour[3] = {224.0f / 255.0f, 252.0f / 255.0f, 1.0f};
constexpr float kOcclusionDistance = 20.0f;
// Light below this in every channel is not worth a shadow ray.
constexpr float kNegligibleLight = 1e-4f;
// A point light closer to the surface's plane than this (as a cosine) only grazes it.
constexpr float kGrazingCosine = 1e-6f;

LaneShadows ShadowsOf(RayPacket& p) { return {p.shadowMask, p.lightR, p.lightG, p.lightB}; }

// Adds the diffuse and specular terms of one light for the lanes its shadow test
// left lit (shadow mask kLaneOn). Directional lights' light vectors point at the light;
// those of point and spot lights point from the light to the hit and count their
// length into the specular term.
void AddLightTerms(RayPacket& p, bool directional) {
    for (int i = 0; i < kPacketLanes; ++i) {
        const bool lit = (p.shadowMask[i] == kLaneOn) & (p.diffuseKind[i] == kHasTerm);
        const float d = p.throughput[i] * p.lightCosine[i] * p.spotFactor[i] * p.diffuseFactor[i] * p.opacity[i];
        const float r = d * p.lightR[i] * p.diffuseR[i];
        const float g = d * p.lightG[i] * p.diffuseG[i];
        const float b = d * p.lightB[i] * p.diffuseB[i];
        p.colorR[i] += lit ? r : 0.0f;
        p.colorG[i] += lit ? g : 0.0f;
        p.colorB[i] += lit ? b : 0.0f;
    }
    // The highlight: the light vector mirrored in the surface against the ray.
    float base[kPacketLanes];
    int shine[kPacketLanes];
    int any = 0;
    const float sign = directional ? 1.0f : -1.0f;
    for (int i = 0; i < kPacketLanes; ++i) {
        const float lx = p.lightVecX[i], ly = p.lightVecY[i], lz = p.lightVecZ[i];
        const float nx = p.normalX[i], ny = p.normalY[i], nz = p.normalZ[i];
        const float twice = 2.0f * (lx * nx + ly * ny + lz * nz);
        const float rx = lx - twice * nx;
        const float ry = ly - twice * ny;
        const float rz = lz - twice * nz;
        const float length = std::sqrt(rx * rx + ry * ry + rz * rz);
        const float dot = sign * (p.dirX[i] * rx + p.dirY[i] * ry + p.dirZ[i] * rz) / length;
        const int lit = (p.shadowMask[i] == kLaneOn) & (p.specularKind[i] == kHasTerm) & (dot > 0.0f);
        shine[i] = lit;
        base[i] = dot;
        any |= lit;
    }
    if (any == 0) return;
    for (int i = 0; i < kPacketLanes; ++i) {
        if (shine[i] == 0) continue;
        const float lx = p.lightVecX[i], ly = p.lightVecY[i], lz = p.lightVecZ[i];
        const float distance = directional ? 1.0f : std::sqrt(lx * lx + ly * ly + lz * lz);
        const float s = distance * std::pow(base[i], p.exponent[i]) * p.throughput[i] * p.spotFactor[i] * p.opacity[i];
        p.colorR[i] += s * p.lightR[i] * p.specularR[i];
        p.colorG[i] += s * p.lightG[i] * p.specularG[i];
        p.colorB[i] += s * p.lightB[i] * p.specularB[i];
    }
}

}  // namespace

[[VL_LANE_LOOPS]] void RaytraceImpl::AddAmbient(RayPacket& p, TileContext& tile, int depth) {
    const RenderPass pass = currentPass.load(std::memory_order_relaxed);
    const bool fullPass = pass == RenderPass::Full || pass == RenderPass::Antialias;
    const bool lightMaps = useLightMap != 0;
    const float ambientFactor = factorSnapshot.ambient;

    // w x a: the lane's share of what it sees times its diffuse colour; 0 without a hit.
    float wr[kPacketLanes], wg[kPacketLanes], wb[kPacketLanes];
    for (int i = 0; i < kPacketLanes; ++i) {
        const float share = p.throughput[i] * p.opacity[i];
        const float w = p.geometryId[i] >= 0 ? share : 0.0f;
        wr[i] = w * p.diffuseR[i];
        wg[i] = w * p.diffuseG[i];
        wb[i] = w * p.diffuseB[i];
    }
    if (pass == RenderPass::Quick) {
        for (int i = 0; i < kPacketLanes; ++i) {
            p.colorR[i] += 0.8f * wr[i];
            p.colorG[i] += 0.8f * wg[i];
            p.colorB[i] += 0.8f * wb[i];
        }
        return;
    }

    // The ambient colour: the sky in the direction of the normal, or the fixed one.
    float er[kPacketLanes], eg[kPacketLanes], eb[kPacketLanes];
    for (int i = 0; i < kPacketLanes; ++i) er[i] = kAmbientColour[0], eg[i] = kAmbientColour[1], eb[i] = kAmbientColour[2];
    if (factorSnapshot.skyColorForAmbient != 0) {
        int lanes[kPacketLanes];
        float x[kPacketLanes], y[kPacketLanes], z[kPacketLanes];
        int count = 0;
        for (int lane = 0; lane < kPacketLanes; ++lane) {
            if (p.geometryId[lane] < 0) continue;
            lanes[count] = lane;
            x[count] = p.normalX[lane], y[count] = p.normalY[lane], z[count] = p.normalZ[lane];
            ++count;
        }
        float r[kPacketLanes], g[kPacketLanes], b[kPacketLanes];
        LookupEnvironment(count, x, y, z, r, g, b);
        for (int k = 0; k < count; ++k) er[lanes[k]] = r[k], eg[lanes[k]] = g[k], eb[lanes[k]] = b[k];
    }

    if (fullPass && depth <= 1 && ambientOcclusion && !lightMaps) {
        float open[kPacketLanes];
        CastAmbientOcclusionRays(p, tile, open);
        for (int i = 0; i < kPacketLanes; ++i) {
            const float scale = 0.5f * open[i] * ambientFactor;
            p.colorR[i] += scale * wr[i] * er[i];
            p.colorG[i] += scale * wg[i] * eg[i];
            p.colorB[i] += scale * wb[i] * eb[i];
        }
    } else if (lightMaps && fullPass) {
        for (int i = 0; i < kPacketLanes; ++i) {
            const bool baked = p.lightMapPage[i] >= 0;
            const float r = p.lightMapR[i], g = p.lightMapG[i], b = p.lightMapB[i];
            p.colorR[i] += ambientFactor * wr[i] * (baked ? r : 0.5f * er[i]);
            p.colorG[i] += ambientFactor * wg[i] * (baked ? g : 0.5f * eg[i]);
            p.colorB[i] += ambientFactor * wb[i] * (baked ? b : 0.5f * eb[i]);
        }
    } else {
        for (int i = 0; i < kPacketLanes; ++i) {
            p.colorR[i] += 0.5f * wr[i] * er[i];
            p.colorG[i] += 0.5f * wg[i] * eg[i];
            p.colorB[i] += 0.5f * wb[i] * eb[i];
        }
    }
}

[[VL_LANE_LOOPS]] void RaytraceImpl::CastAmbientOcclusionRays(const RayPacket& p, TileContext& tile,
                                                                float open[kPacketLanes]) const {
    // 64 rays over the hemisphere of the normal, each unblocked one adding its
    // transmittance / 128 to a base of 0.5.
    for (int i = 0; i < kPacketLanes; ++i) open[i] = 0.5f;
    LaneRotations toNormal;
    toNormal.From(p.normalX, p.normalY, p.normalZ);
    float dx[kPacketLanes], dy[kPacketLanes], dz[kPacketLanes];
    float lr[kPacketLanes], lg[kPacketLanes], lb[kPacketLanes];
    int mask[kPacketLanes];
    const LaneShadows shadows{mask, lr, lg, lb};
    const float* directions = samplingTables.occlusionDirections.data();
    const int hits = CountSelected(p.geometryId);
    const int directionCount = static_cast<int>(samplingTables.occlusionDirections.size() / 3);
    for (int j = 0; j < directionCount; ++j) {
        toNormal.Rotate(directions + 3 * j, dx, dy, dz);
        for (int i = 0; i < kPacketLanes; ++i) {
            mask[i] = p.geometryId[i];
            lr[i] = lg[i] = lb[i] = 1.0f;
        }
        OccludedAlong(scene, {p.hitX, p.hitY, p.hitZ}, {dx, dy, dz}, kOcclusionDistance, shadows);
        for (int i = 0; i < kPacketLanes; ++i) {
            const float passed = lr[i] * (1.0f / 128.0f);
            open[i] += mask[i] == kLaneOn ? passed : 0.0f;
        }
    }
    tile.rays.ambientOcclusion += static_cast<std::uint64_t>(hits) * static_cast<std::uint64_t>(directionCount);
}

[[VL_LANE_LOOPS]] void RaytraceImpl::AddDirectLight(RayPacket& p, TileContext& tile) {
    // Lanes that take direct light at all: a hit with a diffuse or specular term.
    int receives[kPacketLanes];
    for (int i = 0; i < kPacketLanes; ++i)
        receives[i] = (p.geometryId[i] != kNoHit) & ((p.diffuseKind[i] == kHasTerm) | (p.specularKind[i] == kHasTerm))
                          ? kLaneOn
                          : kLaneOff;
    if (!AnySelected(receives)) return;

    const bool sunOnly = currentPass.load(std::memory_order_relaxed) == RenderPass::SunOnly;
    const std::size_t lightCount = sunOnly ? std::min<std::size_t>(1, scene.lights.size()) : scene.lights.size();
    for (std::size_t index = 0; index < lightCount; ++index) {
        const RenderLight& light = scene.lights[index];
        const bool directional = light.kind == LightKind::Directional;
        const float factor = directional ? factorSnapshot.sun : factorSnapshot.point;
        const float c[3] = {light.color[0] * factor, light.color[1] * factor, light.color[2] * factor};
        if (c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f) continue;  // adds nothing anywhere

        if (directional) {
            const float lx = -light.direction[0], ly = -light.direction[1], lz = -light.direction[2];
            for (int i = 0; i < kPacketLanes; ++i) {
                const float cosine = p.normalX[i] * lx + p.normalY[i] * ly + p.normalZ[i] * lz;
                p.shadowMask[i] = (receives[i] == kLaneOn) & (cosine > 0.0f) ? kLaneOn : kLaneOff;
                p.lightCosine[i] = cosine;
                p.spotFactor[i] = 1.0f;
                p.lightVecX[i] = lx, p.lightVecY[i] = ly, p.lightVecZ[i] = lz;
                p.lightR[i] = c[0], p.lightG[i] = c[1], p.lightB[i] = c[2];
            }
            const int cast = CountSelected(p.shadowMask);
            if (cast == 0) continue;
            tile.rays.shadow += static_cast<std::uint64_t>(cast);
            // Record 0 is the sun, whose shadows billboards cast turned toward it.
            if (index == 0)
                OccludedTowardSun(scene, {p.hitX, p.hitY, p.hitZ}, {p.lightVecX, p.lightVecY, p.lightVecZ},
                                  p.geometryId, ShadowsOf(p));
            else
                OccludedAlong(scene, {p.hitX, p.hitY, p.hitZ}, {p.lightVecX, p.lightVecY, p.lightVecZ},
                              kInfinity, ShadowsOf(p));
            AddLightTerms(p, true);
            continue;
        }
        if (light.kind != LightKind::Point && light.kind != LightKind::Spot) continue;

        const bool spot = light.kind == LightKind::Spot;
        const float px = light.position[0], py = light.position[1], pz = light.position[2];
        const float ax = light.direction[0], ay = light.direction[1], az = light.direction[2];
        const float inner = light.innerCos, outer = light.outerCos;
        const bool softEdge = inner - outer > 0.01f;
        // Point lights weigh the lane's throughput into the test for negligible light; spot lights do not.
        const float throughputWeight = spot ? 0.0f : 1.0f;
        for (int i = 0; i < kPacketLanes; ++i) {
            // From the light to the hit.
            const float vx = p.hitX[i] - px, vy = p.hitY[i] - py, vz = p.hitZ[i] - pz;
            const float lengthSquared = vx * vx + vy * vy + vz * vz;
            const float length = std::sqrt(lengthSquared);
            const float inverseSquared = 1.0f / lengthSquared;
            const float facing = p.normalX[i] * vx + p.normalY[i] * vy + p.normalZ[i] * vz;
            // The normal faces the viewer: the light shines on the side seen when it
            // lies where the normal points (the vector to the hit runs against it).
            const bool front = facing < -kGrazingCosine * length;
            const float cosine = spot ? -facing : std::fabs(facing);
            const float throughput = p.throughput[i];
            const float weight =
                cosine * inverseSquared / length * (throughputWeight * throughput + (1.0f - throughputWeight));
            const float q = (ax * vx + ay * vy + az * vz) / length;
            const bool inside = !spot | (q >= outer);
            const float x = (q - outer) / (inner - outer);
            const float coneFactor = (spot & softEdge & (inner > q)) ? (3.0f - 2.0f * x) * x * x : 1.0f;
            const bool bright = (weight * c[0] >= kNegligibleLight) | (weight * c[1] >= kNegligibleLight) |
                                (weight * c[2] >= kNegligibleLight);
            p.shadowMask[i] =
                (receives[i] == kLaneOn) & front & inside & bright & (lengthSquared > 0.0f) ? kLaneOn : kLaneOff;
            p.lightCosine[i] = cosine;
            p.inverseSquaredDistance[i] = inverseSquared;
            p.spotFactor[i] = coneFactor;
            p.lightVecX[i] = vx, p.lightVecY[i] = vy, p.lightVecZ[i] = vz;
            p.lightR[i] = c[0], p.lightG[i] = c[1], p.lightB[i] = c[2];
        }
        const int cast = CountSelected(p.shadowMask);
        if (cast == 0) continue;
        tile.rays.shadow += static_cast<std::uint64_t>(cast);
        const float position[3] = {px, py, pz};
        OccludedToPoints(scene, position, {p.lightVecX, p.lightVecY, p.lightVecZ}, ShadowsOf(p));
        for (int i = 0; i < kPacketLanes; ++i) {
            const float inverseSquared = p.inverseSquaredDistance[i];
            const float scale = p.shadowMask[i] == kLaneOn ? inverseSquared : 1.0f;
            p.lightR[i] *= scale;
            p.lightG[i] *= scale;
            p.lightB[i] *= scale;
        }
        AddLightTerms(p, false);
    }
}

}  // namespace vl
