#pragma once
// Texture lookups: bilinear within a level, linear between the two levels that a
// footprint selects, wrapping at the edges. All lookups use (u, 1 - v).

#include "renderer/SceneRecords.h"

namespace vl {

struct Rgba {
    float r, g, b, a;
};

// The level or pair of levels for a footprint of f texels of level 0: levels
// `first` and `first + 1` blended with weight `blend` on the second, or `first`
// alone (blend 0) when it is the last one. A NaN or negative footprint counts as 0.
struct TextureLod {
    int first;
    float blend;
};
TextureLod ChooseTextureLod(const RenderTexture& texture, float footprint);

// Bilinear lookup of one level at (u, v) in texture space (v = 0 at the top row);
// R, G, B, A between 0 and 1. Coordinates wrap; non-finite ones read texel (0, 0).
Rgba SampleTextureLevel(float u, float v, const TextureLevel& level);

// 1 - alpha at the texture coordinates uv, for the footprint f. The texture must have levels.
float SampleOpacity(const RenderTexture& texture, const float uv[2], float footprint);

}  // namespace vl
