#include "renderer/TextureSampling.h"

#include "renderer/SamplingTables.h"

#include <cmath>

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
    const TextureLod lod = ChooseTextureLod(texture, footprint);
    const float u = uv[0];
    const float v = 1.0f - uv[1];
    float alpha = SampleTextureLevel(u, v, texture.levels[static_cast<std::size_t>(lod.first)]).a;
    if (lod.blend > 0.0f) {
        const float next = SampleTextureLevel(u, v, texture.levels[static_cast<std::size_t>(lod.first) + 1]).a;
        alpha = alpha * (1.0f - lod.blend) + next * lod.blend;
    }
    return 1.0f - alpha;
}

}  // namespace vl
