// The terms a tile's texels receive, in this order: sky light with occlusion,
// point, spot and sun light, and light from light-emitting surfaces; plus the
// shadow query they share, which lets light through translucent surfaces.

#include "lightmap/lm/Lighting.h"

#include "renderer/EmitterSampling.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl::lm {
namespace {

constexpr float kTwoPi = 6.283194f;  // the table's own constants, as written
constexpr float kPi = 3.141597f;
// Polar angles below kZenithAngle or above kNadirAngle snap to the pole, and their azimuth stays
// 0.
constexpr float kZenithAngle = 0.0001f;
constexpr float kNadirAngle = 3.1414971f;
// Light that adds less than this (summed over the channels) casts no ray.
constexpr float kDirectThreshold = 0.0001f;
// Each of the 64 sky rays that is free adds 1/64 of the sky colour. With occlusion, 0.25 is added
// unoccluded plus up to 64 x 0.25/64 = 0.25 from rays, which matches the 0.5 of the unoccluded
// case.
constexpr float kSkyRayShare = 1.0f / 64.0f;
// With a table, a texel gets 0.25 x S unoccluded plus up to 64 x S/256 = 0.25 x S from rays.
// Without occlusion it gets only the 0.25 x S.
constexpr float kTableShare = 0.25f;
constexpr float kTableRayShare = 0.00390625f;  // 1/256

// Scales a colour down so that its largest channel is at most 1.
void LimitToOne(float c[3]) {
    // The scale keeps the channels' ratios: (2, 1, 0.5) becomes (1, 0.5, 0.25). A colour with no
    // channel above 1 is left unchanged.
    const float largest = std::max({c[0], c[1], c[2]});
    if (largest > 1.0f) {
        const float scale = 1.0f / largest;
        c[0] *= scale, c[1] *= scale, c[2] *= scale;
    }
}

// A coordinate outside 0 .. 1 keeps its fraction (wrapped into 0 .. 1).
float WrapCoordinate(float x) {
    if (!std::isfinite(x)) return 0.0f;
    // -0.25 becomes 0.75 and -1.25 also becomes 0.75. Exact integers at or below -1 map to 1, and
    // a non-finite value maps to 0.
    if (x < 0.0f) return x + 1.0f - std::trunc(x);
    // 1.25 becomes 0.25 and 2.0 becomes 0, while exactly 1 passes through unchanged.
    if (x > 1.0f) return x - std::trunc(x);
    return x;
}

// Sixteen sky rays in one direction (vx, vy, vz) from the oriented texels
// first .. first + 15, each turned onto its texel's normal.
void FillSkyPacket(RTCRay16& packet, const TileWork& work, int first, float vx, float vy, float vz, float reach) {
    // All 16 lanes are read from first, so the rotation and origin arrays must be filled up to the
    // padded count. ShadeSky zeroes the lanes past the last texel.
    const float* __restrict r[9];
    for (int e = 0; e < 9; ++e) r[e] = work.rotations[e] + first;
    const float* __restrict ox = work.origins[0] + first;
    const float* __restrict oy = work.origins[1] + first;
    const float* __restrict oz = work.origins[2] + first;
    for (int j = 0; j < 16; ++j) {
        packet.org_x[j] = ox[j];
        packet.org_y[j] = oy[j];
        packet.org_z[j] = oz[j];
        // Row-by-row rotation times (vx, vy, vz): the +z hemisphere direction is turned onto the
        // texel's normal.
        packet.dir_x[j] = r[0][j] * vx + r[1][j] * vy + r[2][j] * vz;
        packet.dir_y[j] = r[3][j] * vx + r[4][j] * vy + r[5][j] * vz;
        packet.dir_z[j] = r[6][j] * vx + r[7][j] * vy + r[8][j] * vz;
        packet.tnear[j] = Lighting::kRayNear;
        packet.tfar[j] = reach;
        packet.time[j] = 0.0f;
        packet.mask[j] = 0xFFFFFFFFu;
        packet.id[j] = static_cast<unsigned>(j);
        packet.flags[j] = 0;
    }
}

}  // namespace

Float3 Lighting::SphericalLookup(const float d[3]) const {
    if (environment.empty()) return {0.0f, 0.0f, 0.0f};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float polar = 0.0f, azimuth = 0.0f;
    // A zero or non-finite direction keeps polar and azimuth at 0, which samples the table's first
    // cell.
    if (length > 0.0f && std::isfinite(length)) {
        polar = std::acos(std::clamp(d[2] / length, -1.0f, 1.0f));
        if (polar < kZenithAngle) {
            polar = 0.0f;
        } else if (polar > kNadirAngle) {
            polar = kPi;
        } else {
            const float across = std::sqrt(d[0] * d[0] + d[1] * d[1]);
            // The azimuth is measured from +y. (0, 1, 0) gives azimuth 0 and column 0, and (-1, 0,
            // 0) gives a quarter turn, column about 90.
            if (across > 0.0f) azimuth = std::acos(std::clamp(d[1] / across, -1.0f, 1.0f));
            // For x > 0 the angle is mirrored, so (1, 0, 0) lands near column 270 rather than 90.
            if (d[0] > 0.0f) azimuth = kTwoPi - azimuth;  // from +y toward -x
        }
    }
    float column = azimuth / kTwoPi * 360.0f;
    // Keeping column below 360 and row below 180 makes c at most 359 and r at most 179, so e + 1
    // and the next row stay inside the 181 x 361 table.
    if (column >= 360.0f) column = 359.999f;
    float row = polar / kPi * 180.0f;
    if (row >= 180.0f) row = 179.999f;
    const int r = static_cast<int>(row), c = static_cast<int>(column);
    const float fc = column - static_cast<float>(c), fr = row - static_cast<float>(r);
    const std::size_t e = static_cast<std::size_t>(r) * kEnvironmentColumns + static_cast<std::size_t>(c);
    const Float3& e00 = environment[e];
    const Float3& e01 = environment[e + 1];
    const Float3& e10 = environment[e + kEnvironmentColumns];
    const Float3& e11 = environment[e + kEnvironmentColumns + 1];
    Float3 out;
    for (int k = 0; k < 3; ++k)
        out[k] = ((1.0f - fc) * e00[k] + fc * e01[k]) * (1.0f - fr) + ((1.0f - fc) * e10[k] + fc * e11[k]) * fr;
    return out;
}

void Lighting::ShadeSky(TileWork& work) const {
    TileBuffer& tile = work.tile;
    // Without occlusion the whole 0.5 is added at once. With it, 0.25 is added here and the rays
    // can add up to another 0.25.
    const float a = skyOcclusion ? 0.25f : 0.5f;
    float sky[3] = {a, a * 252.0f / 255.0f, a * 224.0f / 255.0f};
    const bool table = !environment.empty();

    // Unoccluded: every covered texel. The table's colour is kept for the rays.
    for (int i = 0; i < work.coveredCount; ++i) {
        const int k = work.covered[i];
        if (table) {
            const float n[3] = {tile.normals[0][k], tile.normals[1][k], tile.normals[2][k]};
            const Float3 s = SphericalLookup(n);
            for (int c = 0; c < 3; ++c) {
                // The accumulator keeps each texel's table colour until the ray pass below scales
                // it by the free-ray count.
                work.accumulator[c][k] = s[c];
                tile.colors[c][k] += kTableShare * s[c];
            }
        } else {
            for (int c = 0; c < 3; ++c) tile.colors[c][k] += sky[c];
        }
    }
    if (!skyOcclusion) return;

    // Occlusion: the first 64 directions, turned from +z onto each texel's
    // normal; sixteen neighbouring texels' rays in one direction make a packet.
    // A texel whose rays are free k times gains k x K / 64 (k x S / 256).
    for (float& c : sky) c *= kSkyRayShare;
    const int count = work.orientedCount;
    // Rounds up to whole packets: 20 oriented texels give 32 lanes.
    const int padded = (count + 15) & ~15;
    for (int i = 0; i < padded; ++i) {
        if (i >= count) {  // lanes past the last texel are never cast
            for (auto& plane : work.rotations) plane[i] = 0.0f;
            for (auto& plane : work.origins) plane[i] = 0.0f;
            continue;
        }
        const int k = work.oriented[i];
        Eigen::Quaternionf turn;
        // The normal need not be unit length; only its direction sets the rotation from +z.
        turn.setFromTwoVectors(Eigen::Vector3f::UnitZ(),
                               Eigen::Vector3f(tile.normals[0][k], tile.normals[1][k], tile.normals[2][k]));
        const Eigen::Matrix3f m = turn.toRotationMatrix();
        // m(e / 3, e % 3) stores the matrix row by row, the order FillSkyPacket multiplies in.
        for (int e = 0; e < 9; ++e) work.rotations[e][i] = m(e / 3, e % 3);
        for (int a = 0; a < 3; ++a) work.origins[a][i] = tile.positions[a][k];
    }
    alignas(64) RTCRay16 packet;
    alignas(64) int valid[16];
    for (int first = 0; first < count; first += 16) {
        const int n = std::min(16, count - first);
        int freeRays[16] = {};
        // -1 marks a lane to cast and 0 one to skip. Lanes past n are never cast and their counts
        // are ignored.
        for (int j = 0; j < 16; ++j) valid[j] = j < n ? -1 : 0;
        for (int d = 0; d < kSkyRays; ++d) {
            const float vx = directions[static_cast<std::size_t>(d)][0];
            const float vy = directions[static_cast<std::size_t>(d)][1];
            const float vz = directions[static_cast<std::size_t>(d)][2];
            const float reach = rayLengths[static_cast<std::size_t>(d)];
            FillSkyPacket(packet, work, first, vx, vy, vz, reach);
            // When a direction's length is below the ray's start, no cast happens, tfar stays
            // non-negative and every lane counts as free.
            if (kRayNear <= reach) accel.Occluded16(valid, packet);  // an empty segment is free
            // Only a negative tfar is counted as blocked.
            for (int j = 0; j < 16; ++j) freeRays[j] += packet.tfar[j] >= 0.0f ? 1 : 0;
        }
        for (int j = 0; j < n; ++j) {
            const int k = work.oriented[first + j];
            const float free = static_cast<float>(freeRays[j]);
            for (int c = 0; c < 3; ++c)
                tile.colors[c][k] += free * (table ? kTableRayShare * work.accumulator[c][k] : sky[c]);
        }
    }
}

void Lighting::ShadeDirect(TileWork& work) const {
    TileBuffer& tile = work.tile;
    ShadowRays& rays = work.rays;
    // Each light gathers its own rays into the worker's buffer and casts them in one batch.
    for (const SolverLight& light : accel.lights) {
        rays.Clear();
        if (light.kind == SolverLightKind::Point || light.kind == SolverLightKind::Spot) {
            const bool spot = light.kind == SolverLightKind::Spot;
            const float falloffRange = light.cosAngle1 - light.cosAngle2;
            for (int i = 0; i < work.coveredCount; ++i) {
                const int k = work.covered[i];
                const float p[3] = {tile.positions[0][k], tile.positions[1][k], tile.positions[2][k]};
                const float l[3] = {light.position[0] - p[0], light.position[1] - p[1], light.position[2] - p[2]};
                // c is the dot product with the unnormalised offset to the light, so c > 0 only
                // when the light lies in front of the surface.
                const float c = l[0] * tile.normals[0][k] + l[1] * tile.normals[1][k] + l[2] * tile.normals[2][k];
                if (!(c > 0.0f)) continue;
                const float distance = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
                const float u[3] = {l[0] / distance, l[1] / distance, l[2] / distance};
                float falloff = 1.0f;
                if (spot) {
                    // s is the cosine between the spot's axis and the way from the light to the
                    // texel.
                    const float s = -(u[0] * light.direction[0] + u[1] * light.direction[1] + u[2] * light.direction[2]);
                    if (light.cosAngle2 > s) continue;
                    // Smoothstep between the cones: with cosAngle1 = 0.9, cosAngle2 = 0.8 and s =
                    // 0.85, x = 0.5 and falloff = 0.5. A range of 0.01 or less gives a hard edge
                    // at full light.
                    if (s < light.cosAngle1 && falloffRange > 0.01f) {
                        const float x = (s - light.cosAngle2) / falloffRange;
                        falloff = (3.0f - 2.0f * x) * x * x;
                    }
                }
                // c / distance³ is the cosine over distance squared for a unit normal. A light of
                // 1 at distance 2, straight on, gives 2 / 8 = 0.25.
                const float scale = c / (distance * distance * distance) * falloff;
                const float lit[3] = {light.color[0] * scale, light.color[1] * scale, light.color[2] * scale};
                // Light under the threshold, and any NaN, is dropped before a ray is spent on it.
                if (!(lit[0] + lit[1] + lit[2] >= kDirectThreshold)) continue;
                // The segment stops kRayNear short of the light. A light nearer than kRayNear
                // gives a negative length, which is never cast and counts as lit.
                rays.Add(k, p, u[0], u[1], u[2], distance - kRayNear);
                for (int ch = 0; ch < 3; ++ch) rays.light[ch][rays.count - 1] = lit[ch];
            }
        } else if (light.kind == SolverLightKind::Directional) {
            if (!directSun) continue;
            const float l[3] = {-light.direction[0], -light.direction[1], -light.direction[2]};
            for (int i = 0; i < work.coveredCount; ++i) {
                const int k = work.covered[i];
                const float c = l[0] * tile.normals[0][k] + l[1] * tile.normals[1][k] + l[2] * tile.normals[2][k];
                if (!(c > 0.0f)) continue;
                const float p[3] = {tile.positions[0][k], tile.positions[1][k], tile.positions[2][k]};
                // A directional light's ray is unbounded, so any surface along the way can shade
                // it.
                rays.Add(k, p, l[0], l[1], l[2], std::numeric_limits<float>::infinity());
                for (int ch = 0; ch < 3; ++ch) rays.light[ch][rays.count - 1] = c * light.color[ch];
            }
        }
        if (rays.count == 0) continue;
        CastShadowRays(rays, true);
        for (int i = 0; i < rays.count; ++i) {
            const float t = rays.transmittance[i];
            if (t <= 0.0f) continue;
            float lit[3] = {rays.light[0][i] * t, rays.light[1][i] * t, rays.light[2][i] * t};
            // Each light's share at a texel is capped separately, so several lights together can
            // still add more than 1.
            LimitToOne(lit);
            const int k = rays.texel[i];
            for (int c = 0; c < 3; ++c) tile.colors[c][k] += lit[c];
        }
    }
}

void Lighting::ShadeLEM(TileWork& work) const {
    TileBuffer& tile = work.tile;
    ShadowRays& rays = work.rays;
    for (const SolverLEMLight& light : accel.lemLights) {
        const std::size_t available = std::min(light.samplePoints.size(), light.sampleNormals.size());
        if (available == 0) continue;  // too small to get a sample: no light, no division by zero
        // At most kMaxEmitterSamples samples per emitter. Dividing power by m makes the samples
        // add up to the emitter's power.
        const std::size_t m = std::min(available, kMaxEmitterSamples);
        const float share = 1.0f / static_cast<float>(m);
        const float power[3] = {light.power[0] * share, light.power[1] * share, light.power[2] * share};
        // The threshold is cut by the same share, so a sample is weighed against its own part of
        // the power.
        const float threshold = kDirectThreshold * share;
        // The accumulator still holds ShadeSky's table colours or the previous emitter's light, so
        // it is cleared for the covered texels.
        for (int i = 0; i < work.coveredCount; ++i)
            for (auto& plane : work.accumulator) plane[work.covered[i]] = 0.0f;

        for (std::size_t s = 0; s < m; ++s) {
            const std::size_t pick = EmitterSamplePick(s, available);
            const Float3& point = light.samplePoints[pick];
            const Float3& pointNormal = light.sampleNormals[pick];
            rays.Clear();
            for (int i = 0; i < work.coveredCount; ++i) {
                const int k = work.covered[i];
                const float p[3] = {tile.positions[0][k], tile.positions[1][k], tile.positions[2][k]};
                const float v[3] = {point[0] - p[0], point[1] - p[1], point[2] - p[2]};
                const float c = v[0] * tile.normals[0][k] + v[1] * tile.normals[1][k] + v[2] * tile.normals[2][k];
                if (!(c > 0.0f)) continue;
                const float e = -(v[0] * pointNormal[0] + v[1] * pointNormal[1] + v[2] * pointNormal[2]);
                // e > 0 only when the sample's surface faces the texel.
                if (!(e > 0.0f)) continue;
                const float q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
                // Since c = d cosθ and e = d cosθ' (unit normals) and q² = d⁴, scale is cosθ cosθ'
                // / d².
                const float scale = c * e / (q * q);
                const float lit[3] = {power[0] * scale, power[1] * scale, power[2] * scale};
                if (!(lit[0] + lit[1] + lit[2] >= threshold)) continue;
                const float distance = std::sqrt(q);
                rays.Add(k, p, v[0] / distance, v[1] / distance, v[2] / distance, distance - kRayNear);
                for (int ch = 0; ch < 3; ++ch) rays.light[ch][rays.count - 1] = lit[ch];
            }
            if (rays.count == 0) continue;
            CastShadowRays(rays, true);
            for (int i = 0; i < rays.count; ++i) {
                const float t = rays.transmittance[i];
                if (t <= 0.0f) continue;
                const int k = rays.texel[i];
                // Unlike point and sun light, an emitter's samples are summed uncapped and added
                // to the colours once, after all samples.
                for (int c = 0; c < 3; ++c) work.accumulator[c][k] += rays.light[c][i] * t;
            }
        }
        for (int i = 0; i < work.coveredCount; ++i) {
            const int k = work.covered[i];
            for (int c = 0; c < 3; ++c) tile.colors[c][k] += work.accumulator[c][k];
        }
    }
}

void Lighting::CastShadowRays(ShadowRays& rays, bool throughTranslucent) const {
    // One traversal a ray: translucent surfaces do not block it but are noted,
    // and only a ray that met one and no opaque surface asks what it passed.
    const bool lookCloser = throughTranslucent && translucentScene;
    for (int first = 0; first < rays.count; first += 16) {
        const int n = std::min(16, rays.count - first);
        alignas(64) RTCRay16 packet;
        alignas(64) int valid[16];
        int seen[16] = {};
        for (int i = 0; i < 16; ++i) {
            // Padding lanes copy ray first so every lane holds a real ray, though only the first n
            // are cast.
            const int j = first + (i < n ? i : 0);
            packet.org_x[i] = rays.origin[0][j], packet.org_y[i] = rays.origin[1][j], packet.org_z[i] = rays.origin[2][j];
            packet.dir_x[i] = rays.direction[0][j], packet.dir_y[i] = rays.direction[1][j];
            packet.dir_z[i] = rays.direction[2][j];
            packet.tnear[i] = kRayNear;
            packet.tfar[i] = rays.tfar[j];
            packet.time[i] = 0.0f;
            packet.mask[i] = 0xFFFFFFFFu;
            packet.id[i] = static_cast<unsigned>(i);
            packet.flags[i] = 0;
            // An empty segment (a light nearer than the ray's start) is free.
            valid[i] = i < n && kRayNear <= rays.tfar[j] ? -1 : 0;
        }
        accel.Occluded16(valid, packet, lookCloser ? seen : nullptr);
        for (int i = 0; i < n; ++i) {
            const int j = first + i;
            float t = 1.0f;
            // A cast ray whose tfar came back negative met an opaque surface and gets no light.
            if (valid[i] != 0 && packet.tfar[i] < 0.0f) {
                t = 0.0f;
            } else if (seen[i] != 0) {
                const float origin[3] = {rays.origin[0][j], rays.origin[1][j], rays.origin[2][j]};
                const float direction[3] = {rays.direction[0][j], rays.direction[1][j], rays.direction[2][j]};
                // Only rays that met a translucent surface pay for the per-hit walk.
                const ShadowResult result = OccludedWithTransparency(origin, direction, rays.tfar[j]);
                t = result.Lit() ? result.transmittance : 0.0f;
            }
            rays.transmittance[j] = t;
        }
    }
}

ShadowResult Lighting::OccludedWithTransparency(const float origin[3], const float direction[3], float far) const {
    ShadowResult result;
    float tnear = kRayNear;
    // At most five surfaces are walked. After five translucent ones the ray counts as lit with the
    // product so far.
    for (int search = 0; search < kMaxShadowHits; ++search) {
        const AccelHit hit = accel.Intersect(origin, direction, tnear, far);
        if (hit.triangle < 0) {
            result.lastHit = -1;
            return result;
        }
        result.lastHit = hit.triangle;
        // A hit counts as blocking until its material shows it lets light through. A triangle
        // without a material always blocks.
        result.translucentOnly = false;
        if (const SolverTexture* material = accel.MaterialOf(hit.triangle)) {
            if (material->opacity < 1.0f) {
                // Opacity 0.4 passes 0.6. Two panes of opacity 0.5 pass 0.25.
                result.transmittance *= 1.0f - material->opacity;
                result.translucentOnly = true;
            }
            if (material->hasTexture && material->hasAlpha) {
                float u = 0.0f, v = 0.0f;
                accel.HitUv(hit, u, v);
                // The surface's opacity and its texture's alpha both multiply the transmittance.
                result.transmittance *= TextureTransmittance(*material, u, v);
                result.translucentOnly = true;
            }
        }
        if (!result.translucentOnly) return result;  // blocked
        // The next search starts just past this hit, so the same surface is not found again.
        tnear = hit.t + kRayNear;
    }
    return result;
}

float Lighting::TextureTransmittance(const SolverTexture& texture, float u, float v) {
    // Without pixels the texture lets all light through.
    if (texture.pixels.empty() || texture.width <= 0 || texture.height <= 0) return 1.0f;
    const float* m = texture.uvTransform;
    // The transform is column by column: u' = m0 u + m3 v + m6 and v' = m1 u + m4 v + m7.
    const float tu = WrapCoordinate(m[0] * u + m[3] * v + m[6]);
    const float tv = WrapCoordinate(m[1] * u + m[4] * v + m[7]);
    // Nearest texel by truncation: width 256 and tu = 0.5 give column 127.
    const int column = std::clamp(static_cast<int>(static_cast<float>(texture.width - 1) * tu), 0, texture.width - 1);
    const int row = std::clamp(static_cast<int>(static_cast<float>(texture.height - 1) * tv), 0, texture.height - 1);
    // Alpha is the fourth byte of each B, G, R, A pixel, with rows rowBytes apart.
    const std::uint8_t alpha =
        texture.pixels[static_cast<std::size_t>(row) * texture.rowBytes + static_cast<std::size_t>(column) * 4 + 3];
    // Alpha 255 passes nothing and alpha 0 passes everything.
    return 1.0f - static_cast<float>(alpha) / 255.0f;
}

}  // namespace vl::lm
