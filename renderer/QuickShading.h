#pragma once
// The Quick pass's shading of a packet's hits on the wide lanes of the vector path
// (VectorPath.h): normals, facing, materials, texture coordinates and texture
// colours, sixteen or eight lanes at a time with gathers, where the shading of the
// other passes (PacketShading.cpp) takes one hit lane at a time. The values are
// those of that lane loop, bit for bit. What is rare there stays with the caller:
// vertex normals that cancel, and bump maps on glass.
//
// Lanes are taken in runs of one mesh: a tile's rays meet few meshes, so each run
// reads its mesh's arrays from one base with 32-bit indices.

#include "renderer/RayPacket.h"
#include "renderer/SceneRecords.h"
#include "renderer/VectorPath.h"

#include <cstdint>
#include <vector>

namespace vl {

struct ShadingMesh;

// What the wide steps read of the materials and their texture levels, by index, as
// planes; built per frame with the mesh views (RaytraceImpl::PrepareShading).
struct QuickMaterialTable {
    // Per material id.
    std::vector<float> opacity;
    std::vector<float> diffuseR, diffuseG, diffuseB;
    std::vector<float> refractedIndex;     // the body's index, 1 where the model's is unusable
    std::vector<std::int32_t> firstLevel;  // of its texture in the level planes, or -1 without one
    std::vector<std::int32_t> levelCount;
    std::vector<std::int32_t> bumped;      // kLaneOn where the Quick pass tilts the normal by the texture
    // Per texture level.
    std::vector<std::int64_t> pixels;  // the address of the top row
    std::vector<std::int32_t> width, height, pitch;
    std::vector<std::int32_t> narrow;  // 1 where every texel lies less than 2^31 bytes past the top row

    // False when the memory could not be had (the table is then empty).
    bool Build(const std::vector<RenderMaterial>& materials);
};

// The wide steps run on the path's lanes; false where the path has none, or a mesh is
// too large for 32-bit indices into its arrays.
bool QuickLanesServe(VectorPath path, const std::vector<ShadingMesh>& meshes);

// What the wide steps hand the caller, lane by lane (bit i for lane i).
struct QuickLaneNotes {
    std::uint64_t hits = 0;       // a hit on a triangle of its mesh
    std::uint64_t cancelled = 0;  // a hit whose vertex normals cancel: its normal is left 0
    std::uint64_t bumped = 0;     // a hit whose texture tilts the normal: colour and opacity left to the caller
    alignas(64) std::int32_t corners[3][kPacketLanes];
    alignas(64) std::int32_t side[kPacketLanes];  // 1 where the ray meets the back of the face
};

// Steps 1 and 2 of shading: hits that name no triangle of their mesh dropped, the
// path length, and the interpolated normal (InterpolateNormals).
void InterpolateNormalsWide(VectorPath path, RayPacket& p, const std::vector<ShadingMesh>& meshes,
                            QuickLaneNotes& notes);
// Then the hit lanes' directions made unit, their view cosine, and the Quick pass's
// FetchMaterials: side, material, texture coordinates, texture colour, opacity and
// media. footprintScale is the scene's (RenderScene::FootprintScale).
void FetchQuickMaterialsWide(VectorPath path, RayPacket& p, const std::vector<ShadingMesh>& meshes,
                             const QuickMaterialTable& table, float footprintScale, QuickLaneNotes& notes);

}  // namespace vl
