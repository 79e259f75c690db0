#pragma once
// Texture lookups: bilinear within a level, linear between the two levels that a
// footprint selects, wrapping at the edges. All lookups use (u, 1 - v).

#include "renderer/RayPacket.h"
#include "renderer/SceneRecords.h"
#include "renderer/VectorPath.h"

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

// The mip-mapped lookup at texture coordinates (u, v) for the footprint f: the
// chosen level, or two levels blended per channel. The texture must have levels.
Rgba SampleTextureLod(const RenderTexture& texture, float u, float v, float footprint);
// SampleTextureLod of textures[k] at (u[k], v[k]) for footprint[k] into out[k], k below
// count; the same values, eight lookups at once with AVX2 on the wide paths, four on the
// baseline. path is the scene's (VectorPath.h), never wider than the machine's.
void SampleTextureLodLanes(int count, const RenderTexture* const* textures, const float* u, const float* v,
                           const float* footprint, Rgba* out, VectorPath path);

// As SampleTextureLod, and tilts the unit normal by the gradient of the texture's
// brightness: frame holds the side's unit tangent and bitangent (zeros leave the
// normal alone); back is set for the back side of the face.
Rgba SampleTextureBump(const RenderTexture& texture, float u, float v, float footprint, float bumpDepth,
                       const float frame[6], bool back, float normal[3]);

// Bilinear lookup of a light-map page (4 floats per texel, B, G, R, A) at (u, v),
// without wrapping: coordinates outside [0, 1) and non-finite ones read the nearest
// edge texel. A page without texels gives zeros.
Rgba SampleLightMap(const RenderTexture& page, float u, float v);
// The lane's light-map colour grows by the page's R, G, B at its light-map coordinates.
void AddLightMapSample(const RenderTexture& page, RayPacket& packet, int lane);

}  // namespace vl
