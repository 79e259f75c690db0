#include "renderer/TextureSampling.h"

#include "renderer/SamplingTables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vl {
namespace {

// Position of one coordinate within a row or column of n texels.
void Wrap(float coordinate, int n, int& i0, int& i1, float& fraction) {
    if (!std::isfinite(coordinate)) coordinate = 0.0f;
    const float s = (coordinate - std::floor(coordinate)) * 0.999999f * static_cast<float>(n);
    i0 = static_cast<int>(s);
    if (i0 >= n) i0 = n - 1;
    if (i0 < 0) i0 = 0;
    fraction = s - static_cast<float>(i0);
    i1 = i0 + 1 == n ? 0 : i0 + 1;
}

// Position of one coordinate in [0, 1) within n texels that do not repeat: the
// edge texels stand for everything beyond them.
void Clamp(float coordinate, int n, int& i0, int& i1, float& fraction) {
    float s = std::isfinite(coordinate) ? coordinate * static_cast<float>(n) : 0.0f;
    if (!(s > 0.0f)) s = 0.0f;
    i0 = s >= static_cast<float>(n - 1) ? n - 1 : static_cast<int>(s);
    fraction = s - static_cast<float>(i0);
    if (fraction > 1.0f) fraction = 1.0f;
    i1 = i0 + 1 == n ? i0 : i0 + 1;
}

Rgba Blend(const Rgba& a, const Rgba& b, float weight) {
    const float keep = 1.0f - weight;
    return {a.r * keep + b.r * weight, a.g * keep + b.g * weight, a.b * keep + b.b * weight,
            a.a * keep + b.a * weight};
}

float Brightest(const Rgba& c) { return std::max(c.r, std::max(c.g, c.b)); }

}  // namespace

TextureLod ChooseTextureLod(const RenderTexture& texture, float f) {
    static const float* const log2Table = BuildLog2Table();
    float g;
    if (!(f > 0.0f)) {
        g = log2Table[0];
    } else if (f >= 1022.9f) {
        g = log2Table[kLog2TableSize - 1];
    } else {
        const float scaled = 100.0f * f;
        const int i = static_cast<int>(scaled);
        const float w = scaled - static_cast<float>(i);
        g = log2Table[i] * (1.0f - w) + log2Table[i + 1] * w;
    }
    g -= 0.5f;
    if (!(g > 0.0f)) g = 0.0f;
    const int levels = static_cast<int>(texture.levels.size());
    const int b = static_cast<int>(g);
    if (b > levels - 2) return {levels - 1, 0.0f};
    return {b, g - static_cast<float>(b)};
}

Rgba SampleTextureLevel(float u, float v, const TextureLevel& level) {
    int x0, x1, y0, y1;
    float fx, fy;
    Wrap(u, level.width, x0, x1, fx);
    Wrap(v, level.height, y0, y1, fy);
    const std::uint8_t* row0 = level.pixels.get() + static_cast<std::ptrdiff_t>(y0) * level.pitch;
    const std::uint8_t* row1 = level.pixels.get() + static_cast<std::ptrdiff_t>(y1) * level.pitch;
    const std::uint8_t* t00 = row0 + 4 * x0;
    const std::uint8_t* t10 = row0 + 4 * x1;
    const std::uint8_t* t01 = row1 + 4 * x0;
    const std::uint8_t* t11 = row1 + 4 * x1;
    const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
    auto channel = [&](int byte) {
        return (w00 * t00[byte] + w10 * t10[byte] + w01 * t01[byte] + w11 * t11[byte]) / 255.0f;
    };
    return {channel(2), channel(1), channel(0), channel(3)};
}

float SampleOpacity(const RenderTexture& texture, const float uv[2], float footprint) {
    return 1.0f - SampleTextureLod(texture, uv[0], uv[1], footprint).a;
}

Rgba SampleTextureLod(const RenderTexture& texture, float u, float v, float footprint) {
    const TextureLod lod = ChooseTextureLod(texture, footprint);
    const TextureLevel& first = texture.levels[static_cast<std::size_t>(lod.first)];
    Rgba colour = SampleTextureLevel(u, 1.0f - v, first);
    if (lod.blend > 0.0f) {
        const Rgba next = SampleTextureLevel(u, 1.0f - v, texture.levels[static_cast<std::size_t>(lod.first) + 1]);
        colour = Blend(colour, next, lod.blend);
    }
    return colour;
}

Rgba SampleTextureBump(const RenderTexture& texture, float u, float v, float footprint, float bumpDepth,
                       const float frame[6], bool back, float normal[3]) {
    const TextureLod lod = ChooseTextureLod(texture, footprint);
    // Each level steps one of its own texels for the gradient.
    auto lookups = [&](const TextureLevel& level, Rgba& k0, Rgba& k1, Rgba& k2) {
        const float s = u;
        const float t = 1.0f - v;
        k0 = SampleTextureLevel(s, t, level);
        k1 = SampleTextureLevel(s + 1.0f / static_cast<float>(level.width), t, level);
        k2 = SampleTextureLevel(s, t + 1.0f / static_cast<float>(level.height), level);
    };
    Rgba k0, k1, k2;
    lookups(texture.levels[static_cast<std::size_t>(lod.first)], k0, k1, k2);
    if (lod.blend > 0.0f) {
        Rgba n0, n1, n2;
        lookups(texture.levels[static_cast<std::size_t>(lod.first) + 1], n0, n1, n2);
        k0 = Blend(k0, n0, lod.blend);
        k1 = Blend(k1, n1, lod.blend);
        k2 = Blend(k2, n2, lod.blend);
    }
    const float h0 = Brightest(k0);
    const float du = Brightest(k1) - h0;
    const float dv = Brightest(k2) - h0;
    const float sign = back ? -1.0f : 1.0f;
    float tilted[3];
    for (int i = 0; i < 3; ++i) tilted[i] = normal[i] + bumpDepth * (du * frame[i] + dv * sign * frame[3 + i]);
    const float length = std::sqrt(tilted[0] * tilted[0] + tilted[1] * tilted[1] + tilted[2] * tilted[2]);
    // A tilt that cannot be normalised (a NaN depth, or one that cancels the
    // normal) leaves the normal as it was.
    if (length > 0.0f && std::isfinite(length)) {
        const float facing = tilted[0] * normal[0] + tilted[1] * normal[1] + tilted[2] * normal[2];
        const float scale = (facing >= 0.0f ? 1.0f : -1.0f) / length;
        for (int i = 0; i < 3; ++i) normal[i] = tilted[i] * scale;
    }
    return k0;
}

Rgba SampleLightMap(const RenderTexture& page, float u, float v) {
    if (page.levels.empty()) return {0.0f, 0.0f, 0.0f, 0.0f};
    const TextureLevel& level = page.levels[0];
    if (level.pixels == nullptr || level.width <= 0 || level.height <= 0) return {0.0f, 0.0f, 0.0f, 0.0f};
    int x0, x1, y0, y1;
    float fx, fy;
    Clamp(u, level.width, x0, x1, fx);
    Clamp(v, level.height, y0, y1, fy);
    auto texel = [&](int x, int y) {
        return reinterpret_cast<const float*>(level.pixels.get() + static_cast<std::ptrdiff_t>(y) * level.pitch) + 4 * x;
    };
    const float* t00 = texel(x0, y0);
    const float* t10 = texel(x1, y0);
    const float* t01 = texel(x0, y1);
    const float* t11 = texel(x1, y1);
    const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
    auto channel = [&](int k) { return w00 * t00[k] + w10 * t10[k] + w01 * t01[k] + w11 * t11[k]; };
    return {channel(2), channel(1), channel(0), channel(3)};
}

void AddLightMapSample(const RenderTexture& page, RayPacket& p, int lane) {
    const Rgba colour = SampleLightMap(page, p.lightMapU[lane], p.lightMapV[lane]);
    p.lightMapR[lane] += colour.r;
    p.lightMapG[lane] += colour.g;
    p.lightMapB[lane] += colour.b;
}

}  // namespace vl
