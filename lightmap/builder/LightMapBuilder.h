#pragma once
// The geometry and page state of one light-map bake. Build is the only entry:
// it de-indexes every part of the scene, makes one triangle record per
// triangle, groups each node's triangles into planar charts, lays the charts
// out in texels, packs them onto 2048 x 2048 pages (splitting a node whose
// charts overflow a page into two nodes), then bakes every page with the light
// solver and sets the page textures and light-map records on the scene's nodes.
//
// Files: LightMapBuilder.cpp (Build, triangle records, CollectTextures,
// BuildCharts, ClearPages, the memory estimate), ChartParameterization.cpp
// (ParameterizeCharts), PagePacking.cpp (PackSmallCharts, PackPages,
// SplitNode, AssignAtlasCoordinates), PackNode.cpp (the packing tree,
// WriteChartUVs), LightMapBake.cpp (Bake, RasterizeChart, RasterizeGridChart),
// TriangleRasterizer.cpp, LightMapDilation.cpp, PageTexture.cpp (page colours
// to a texture).
//
// Threads: one thread (the light-map thread) owns the builder; Bake runs the
// solver on threads of the solver's own and only polls it.
//
// Cancel: the run's cancel latch (cancelled) is looked at between and inside the
// stages and by the solver before every tile, so that a cancel ends Build within a
// fraction of a second wherever it comes, not at the solver's next progress report.
// A cancelled Build returns with no light maps on the scene's nodes.
//
// Errors: std::bad_alloc propagates; LightMapError says why a scene cannot be
// baked (too little memory for its pages, a chart larger than a page, a part
// that cannot be de-indexed). Either way the scene keeps no partial light
// maps from the failed run's pages, and the destructor frees everything.

#include "lightmap/ProgressCallback.h"
#include "lightmap/builder/LightMapChart.h"
#include "lightmap/builder/LightMapPage.h"
#include "renderer/SceneRecords.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vl {

namespace kvz {
class Material;
class Scene;
}  // namespace kvz

// A scene this builder refuses to bake; what() is a message for the user.
class LightMapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LightMapBuilder {
public:
    // Turns a texture of format 5 or 6 into 4-byte pixels (destination,
    // source, width, height, 0, 0). Nothing in this program installs one.
    using ConvertTexture = void (*)(std::uint8_t* destination, const std::uint8_t* source, int width, int height,
                                    int, int);

    // Time of each stage of the last Build, seconds.
    struct StageTimes {
        double charts = 0.0;   // triangle records, charts and their layout
        double packing = 0.0;  // small-chart blocks, pages, coordinates
        double bake = 0.0;     // solver set-up and every page
        std::size_t pages = 0;
    };

    LightMapBuilder();
    ~LightMapBuilder();
    LightMapBuilder(const LightMapBuilder&) = delete;
    LightMapBuilder& operator=(const LightMapBuilder&) = delete;

    // The whole bake. environment: the solver's 181 x 361 table (blue first)
    // or null. The results stay in the scene's nodes (light map, records); nodes
    // may have been split.
    void Build(std::shared_ptr<kvz::Scene> scene, float meshSize, std::uint8_t directSun, std::uint8_t skyOcclusion,
               std::uint8_t floatPages, ProgressCallback progressCallback, const std::vector<Float3>* environment);

    // ---- memory (so a run can be refused before it starts) ----
    // Bytes a bake of pageCount pages holds at its peak: the page textures
    // (kept in the scene and copied once more by the hand-back) and the page
    // arrays of the builder and the solver.
    static std::uint64_t PageMemoryBytes(std::size_t pageCount, bool floatPages);
    // A quick lower bound of what a bake of this scene needs, from its surface
    // area at this mesh size.
    static std::uint64_t EstimateMemoryBytes(const kvz::Scene& scene, float meshSize, bool floatPages);
    // Throws LightMapError when the bytes exceed memoryLimit.
    void CheckMemory(std::uint64_t bytes) const;

    // ---- stages (in Build's order; open for tests) ----
    void CollectTextures();
    // Fills binding.charts from the node's triangles (zero-area ones are dropped).
    void BuildCharts(NodeBinding& binding, std::vector<std::unique_ptr<LightMapTriangle>> triangles);
    void ParameterizeCharts(std::vector<std::unique_ptr<NodeBinding>>& list);
    void PackSmallCharts(std::vector<std::unique_ptr<NodeBinding>>& list);
    void PackPages(std::vector<std::unique_ptr<NodeBinding>>& list);
    // Two bindings over two new nodes that replace the binding's node in the
    // scene: the first holds the placed charts, the second the rest.
    std::pair<std::unique_ptr<NodeBinding>, std::unique_ptr<NodeBinding>> SplitNode(
        NodeBinding& binding, std::vector<std::unique_ptr<LightMapChart>> placed,
        std::vector<std::unique_ptr<LightMapChart>> remaining);
    void AssignAtlasCoordinates();
    void Bake();
    // Page arrays: 3 floats of position and of normal and one material index a texel.
    static void RasterizeChart(float* positions, float* normals, std::int32_t* materials, const LightMapChart& chart);
    static void RasterizeGridChart(LightMapChart& chart, float* positions, float* normals, std::int32_t* materials);
    void ClearPages();
    // Ends the stage under way (and Build, quietly) once the run is cancelled.
    void StopIfCancelled() const;

    // ---- fields ----
    std::vector<LightMapPage> pages;
    std::map<std::shared_ptr<kvz::Material>, int, std::owner_less<std::shared_ptr<kvz::Material>>> materialIndex;
    std::vector<std::shared_ptr<kvz::Material>> materials;
    std::shared_ptr<kvz::Scene> scene;
    float meshSize = 2.0f;
    std::uint8_t directSun = 1;
    std::uint8_t skyOcclusion = 1;
    std::uint8_t floatPages = 0;
    ConvertTexture convertTexture = nullptr;
    ProgressCallback progressCallback = nullptr;
    // The run's cancel latch, or null (never cancelled); set before Build.
    const std::atomic<bool>* cancelled = nullptr;
    std::vector<Float3> environment;
    // The run's bindings in packing order; pages point into it.
    std::vector<std::unique_ptr<NodeBinding>> bindings;
    std::unique_ptr<NodePool> nodePool;
    // The most a bake may hold (physical memory unless set).
    std::uint64_t memoryLimit;
    StageTimes stageTimes;

private:
    // What StopIfCancelled throws; Build catches it.
    struct Stopped {};
    void RunStages();
};

}  // namespace vl
