#pragma once
// One light-map run: the renderer's scene turned into a kvz::Scene, baked by a
// LightMapBuilder, and the pages and per-vertex light-map coordinates written back
// into the renderer's light-map arrays.
//
// Files: LightMapGenerator.cpp (Generate), SceneConversion.cpp (BuildScene,
// MakeDefaultMaterial), LightMapHandBack.cpp (pages and coordinates back into the
// renderer).
//
// Threads: Bake runs on the light-map thread and only reads the renderer's scene,
// which must not change meanwhile (the main frame holds it; renders may read it
// too). HandBackInto writes the renderer's light maps, which the render workers
// read: it runs where nothing renders (the main frame's GUI thread, the renderer
// stopped). Nothing is handed back unless the whole bake succeeded, so the light
// maps in use stay on a cancel or a failure.

#include "lightmap/ProgressCallback.h"
#include "lightmap/run/TriangleOrigin.h"
#include "renderer/SceneRecords.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vl {

class RaytraceImpl;
class RenderScene;
class Mesh;

namespace kvz {
class DefaultMaterial;
class Node;
class Scene;
class Texture;
}  // namespace kvz

// What a run reads; fixed before the bake starts.
struct LightMapRunSettings {
    RaytraceImpl* renderer = nullptr;
    ProgressCallback progressCallback;
    float meshSize = 2.0f;
    // The stop of whoever runs the bake (the viewer's job runner), or null (never
    // stopped): the bake's stages and the solver look at it throughout.
    const std::atomic<bool>* stop = nullptr;

    bool Stopped() const { return stop != nullptr && stop->load(std::memory_order_acquire); }
};

class LightMapGenerator;

// How a run ended, for the main frame.
struct LightMapRunResult {
    enum class Outcome { Done, Cancelled, Failed };
    Outcome outcome = Outcome::Done;
    std::wstring message;  // for Failed: what to tell the user
    // Triangles left out for a corner that is not a finite point (kSkippedTrianglesText).
    std::size_t skippedTriangles = 0;
    // For Done: the bake, waiting for its hand-back (HandBackInto).
    std::shared_ptr<LightMapGenerator> baked;
};

// The run's own texts (the builder and the solver show theirs); the main frame
// looks each up in the translation catalogue.
inline constexpr const wchar_t* kPreparingLightMapsText = L"Preparing lightMaps...";
inline constexpr const wchar_t* kLightMapMemoryText = L"Creating the light map has failed due to the lack of memory.";
// Formatted with the number of triangles.
inline constexpr const wchar_t* kSkippedTrianglesText =
    L"%u triangles have corners that are not finite points; the light maps were made without them.";

// The thread routine: one Bake. Out of memory and a scene the builder refuses end
// the run as Failed with the message for the user; the main frame shows it.
LightMapRunResult LightMapThreadProc(const LightMapRunSettings& settings);

// Per-vertex light-map coordinates have this taken off: half a texel of a 2048-texel page.
inline constexpr float kLightMapHalfTexel = 0.000244140625f;

std::shared_ptr<kvz::DefaultMaterial> MakeDefaultMaterial(const RenderMaterial& material);

// Whether a renderer material carries a texture the bake can use.
bool MaterialHasTexture(const RenderMaterial& material);

class LightMapGenerator {
public:
    using NodeList = std::vector<std::shared_ptr<kvz::Node>>;

    ~LightMapGenerator() = default;

    // Conversion and bake, kept for HandBackInto. Throws std::bad_alloc and
    // LightMapError (the builder's) out.
    LightMapRunResult::Outcome Bake(const LightMapRunSettings& settings);
    // The baked light maps replace the renderer's (nothing renders meanwhile). On a
    // failure (it throws) the renderer keeps no light maps at all.
    void HandBackInto(RaytraceImpl& renderer);

    std::shared_ptr<kvz::Scene> BuildScene(RaytraceImpl& renderer);

    // Pages of the baked scene appended to the renderer's lightMapTextures.
    void AppendPages(const NodeList& nodes);
    // Both advance the cursors they are given.
    void ApplyNodeLightMap(NodeList::const_iterator& node, std::vector<TriangleOrigin>::const_iterator& origin);
    void ApplySplitNodeLightMap(const NodeList& nodes, NodeList::const_iterator& node,
                                std::vector<TriangleOrigin>::const_iterator& origin);
    // AppendPages and the hand-back over every origin.
    void HandBack(const NodeList& nodes);

    RenderScene* scene = nullptr;
    std::vector<TriangleOrigin> triangleOrigins;
    std::map<const kvz::Texture*, int> pageTextureIndex;
    std::map<int, std::shared_ptr<kvz::DefaultMaterial>> materialCache;
    // BuildScene's count of triangles left out for a corner that is not a finite point.
    std::size_t skippedTriangles = 0;

private:
    std::shared_ptr<kvz::Scene> baked_;
    // Light-map arrays of the origin's mesh, sized on first use.
    Mesh& MeshOf(const TriangleOrigin& origin);
    void WriteTriangle(Mesh& mesh, const TriangleOrigin& origin, const kvz::Node& node, int part, int triangle);
};

}  // namespace vl
