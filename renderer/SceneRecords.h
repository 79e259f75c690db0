#pragma once
// Records of the scene as the model streams in: materials with their texture
// pyramids, lights, light-emitting-material lights, and the face layout of one
// AppendFaces batch.

#include "common/MaterialWord.h"
#include "renderer/Vector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vl {

// Face layout of one batch: per vertex position x, y, z, normal x, y, z, front
// u, v, back u, v; per triangle three indices counted from the batch's first
// vertex, then the packed material word (common/MaterialWord.h).
constexpr int kFloatsPerVertex = 10;
constexpr int kIntsPerTriangle = 4;

// One level of a texture pyramid: 4 bytes per texel (B, G, R, A), top row first,
// rows `pitch` bytes apart. Light-map pages hold 4 floats per texel instead.
// Copies of a level share its pixels; the last copy frees them.
struct TextureLevel {
    int width = 0;
    int height = 0;
    int pitch = 0;
    float texelU = 0.0f;
    float texelV = 0.0f;
    std::shared_ptr<std::uint8_t[]> pixels;
};

struct RenderTexture {
    std::string path;  // the file name as received; empty for a light-map page
    std::uint8_t hasAlpha = 0;
    std::vector<TextureLevel> levels;  // level 0 at full size
};

struct RenderMaterial {
    Float3 ambientColor{};
    Float3 diffuseColor{};
    Float3 specularColor{};
    float diffuseFactor = 0.0f;
    float specularExponent = 0.0f;
    float reflectance = 0.0f;
    float reflectionBlur = 0.0f;  // 0 or 1
    float refractionIndex = 0.0f;
    float refractionBlur = 0.0f;  // 0 or 1
    float opacity = 1.0f;
    std::uint8_t hasTexture = 0;
    RenderTexture texture;
    float bumpDepth = 0.0f;
};

// Whether light may pass a surface of a material in part: an opacity below 1 (NaN
// counts as opaque) or alpha in its texture. Only at such surfaces does a shadow
// ray, the renderer's or the light solver's, look at what it met.
constexpr bool LetsLightThrough(float opacity, bool hasTexture, bool textureHasAlpha) {
    return opacity < 1.0f || (hasTexture && textureHasAlpha);
}
inline bool LetsLightThrough(const RenderMaterial& material) {
    return LetsLightThrough(material.opacity, material.hasTexture != 0, material.texture.hasAlpha != 0);
}

enum class LightKind : int { Point = 0, Spot = 1, Directional = 2, LEM = 3 };

struct RenderLight {
    LightKind kind = LightKind::Point;
    Float3 color{};
    Float3 position{};
    Float3 direction{};  // spot: cone axis; directional: travel direction; unit
    float innerAngle = 0.0f;
    float outerAngle = 0.0f;
    float innerCos = 1.0f;
    float outerCos = 1.0f;
};

struct RenderLEMLight {
    Float3 color{};
    std::vector<Float3> corners;      // three per triangle, in received order
    std::vector<Float3> faceNormals;  // one unit normal per triangle
    Float3 power{};
    std::vector<Float3> samplePoints;
    std::vector<Float3> sampleNormals;
};

}  // namespace vl
