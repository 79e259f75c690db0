#pragma once
// The light solver's own copies of what it is fed: lights, light-emitting
// surfaces and the materials' see-through data, and the per-worker tile buffer.
// Colour triples stay in the order the solver receives them (blue first from
// the builder); nothing here reorders channels.

#include "renderer/SceneRecords.h"

#include <cstdint>
#include <vector>

namespace vl::lm {

// The same numbering as the renderer's LightKind.
enum class SolverLightKind : int { Point = 0, Spot = 1, Directional = 2 };

struct SolverLight {
    SolverLightKind kind = SolverLightKind::Point;
    Float3 color{};
    Float3 position{};
    Float3 direction{};  // spot: cone axis; directional: travel direction
    float angle1 = 0.0f;  // radians: inner (full light) and outer (no light) cone angles
    float angle2 = 0.0f;
    float cosAngle1 = 1.0f;
    float cosAngle2 = 1.0f;
};

struct SolverLEMLight {
    Float3 color{};
    std::vector<Float3> corners;      // three per triangle
    std::vector<Float3> faceNormals;  // one per triangle, as received
    Float3 power{};
    std::vector<Float3> samplePoints;
    std::vector<Float3> sampleNormals;
};

// What a shadow ray needs of a material: how much it lets through, and where
// its texture's alpha does.
struct SolverTexture {
    Float3 colorA{};
    Float3 colorB{};
    float weight = 0.0f;
    float opacity = 1.0f;
    std::uint8_t hasTexture = 0;
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    float inverseWidth = 0.0f;
    float inverseHeight = 0.0f;
    std::uint8_t hasAlpha = 0;
    std::vector<std::uint8_t> pixels;  // B, G, R, A per texel, rows rowBytes apart
    float uvTransform[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // column by column
};

inline bool LetsLightThrough(const SolverTexture& texture) {
    return vl::LetsLightThrough(texture.opacity, texture.hasTexture != 0, texture.hasAlpha != 0);
}

// One 32 x 32 tile's texels: texel k is column k % 32, row k / 32 of the tile.
// Planes of values, so the shading loops run over contiguous floats.
struct TileBuffer {
    static constexpr int kSide = 32;
    static constexpr int kTexels = kSide * kSide;

    float colors[3][kTexels];  // channel planes, in the solver's order
    float normals[3][kTexels];
    float positions[3][kTexels];
    std::int32_t materials[kTexels];  // -1: no surface
};

}  // namespace vl::lm
