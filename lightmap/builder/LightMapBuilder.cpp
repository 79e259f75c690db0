/*
 * Drives a light-map build. Build resets the builder's state, checks the scene and the mesh size,
 * and runs RunStages. RunStages collects materials, turns each node's flag-0 parts into
 * world-space triangle records and groups them into charts, then lays the charts out, packs them
 * into pages, assigns atlas coordinates and bakes. Nodes are handled side by side, and
 * cancellation is polled through StopIfCancelled; Build catches the Stopped it throws and clears
 * pages and bindings. Memory is checked twice against physical memory: first from total world
 * area, then from the real page count.
 */
#include "lightmap/builder/LightMapBuilder.h"

#include "lightmap/builder/ParallelFor.h"
#include "lightmap/kvz/InvertMatrix3.h"
#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/Scene.h"
#include "platform/thread/ThreadPlatform.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vl {

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time between two clock readings, in seconds as a double, for stageTimes.
double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Part indices are 16-bit: a de-indexed part holds at most this many corners.
constexpr std::size_t kMaxPartCorners = 65536;

// Every flag-0 part becomes a plain triangle list (one vertex per corner), and
// the node gets one light-map record list per part, zeroed, one record a vertex.
void DeindexParts(kvz::Node& node, kvz::Object& object) {
    // One record list per part, all parts included, so a list's position matches the part index;
    // parts with a non-zero flag keep an empty list.
    auto& records = node.UVRecords();
    records.assign(object.GetParts().size(), {});
    for (std::size_t p = 0; p < object.Parts().size(); ++p) {
        kvz::Renderable& part = object.Parts()[p];
        if (part.GetFlag() != 0) continue;
        const auto& indices = part.GetIndices();
        const auto& vertices = part.GetVertices();
        // Sized here for parts that are already sequential; a part that gets flattened is sized
        // again below from its new vertex count.
        records[p].assign(vertices.size(), kvz::NodeUVRecord{});
        // Parts converted for a bake already hold one vertex per corner.
        bool sequential = indices.size() == vertices.size();
        // Sequential means indices[j] == j for every j, e.g. {0,1,2,3,4,5} over six vertices; such
        // a part is left as it is.
        for (std::size_t j = 0; sequential && j < indices.size(); ++j) sequential = indices[j] == j;
        if (sequential) continue;
        // Checked before flattening, because the new indices run from 0 to count - 1 and must fit
        // in uint16_t.
        if (indices.size() > kMaxPartCorners)
            throw LightMapError("A part of the model has more than 65536 triangle corners and cannot be baked.");
        std::vector<kvz::Vertex> flat;
        flat.reserve(indices.size());
        // Example: vertices A,B,C,D with indices {0,1,2,0,2,3} become six vertices A,B,C,A,C,D
        // with indices 0 to 5, and six zeroed records.
        for (std::uint16_t i : indices) {
            // An index past the part's vertices stops the build with an error instead of reading
            // outside the array.
            if (i >= vertices.size()) throw LightMapError("A part of the model refers to a vertex it does not have.");
            flat.push_back(vertices[i]);
        }
        std::vector<std::uint16_t> sequence(flat.size());
        for (std::size_t j = 0; j < sequence.size(); ++j) sequence[j] = static_cast<std::uint16_t>(j);
        part.Vertices() = std::move(flat);
        part.Indices() = std::move(sequence);
        records[p].assign(part.Vertices().size(), kvz::NodeUVRecord{});
    }
}

// The node's triangles in world space; answers their world area in total.
double MakeTriangles(const kvz::Node& node, const kvz::Object& object,
                     const std::map<std::shared_ptr<kvz::Material>, int,
                                    std::owner_less<std::shared_ptr<kvz::Material>>>& materialIndex,
                     std::vector<std::unique_ptr<LightMapTriangle>>& out) {
    // The node's 4x4 matrix is read in place; its upper 3x3 transforms normals through its inverse
    // transpose.
    const Eigen::Map<const Eigen::Matrix4f> m(node.GetMatrix().data());
    const auto inverse = kvz::InvertMatrix3(m.topLeftCorner<3, 3>());
    // With a singular 3x3 nothing is appended to out, so RunStages makes no binding for the node.
    if (!inverse) return 0.0;  // a flat node has no surface to bake
    const Eigen::Matrix3f normalMatrix = inverse->transpose();
    // An exact identity test: positions and normals are then copied without multiplying.
    const bool identity = m.isIdentity(0.0f);
    double worldArea = 0.0;
    // The node's records, made at once.
    std::size_t count = 0;
    for (const kvz::Renderable& part : object.GetParts())
        if (part.GetFlag() == 0) count += part.GetIndices().size() / 3;
    std::size_t made = out.size();
    // MakeMany appends count records; made starts at the old size of out, so filling begins at the
    // first new record.
    LightMapTriangle::MakeMany(count, out);
    for (std::size_t p = 0; p < object.GetParts().size(); ++p) {
        const kvz::Renderable& part = object.GetParts()[p];
        // A part with no indices adds no records, so made stays in step with count.
        if (part.GetFlag() != 0 || part.GetIndexCount() == 0) continue;
        const auto found = materialIndex.find(part.GetMaterial());
        // A material missing from materialIndex falls back to index 0.
        const int material = found == materialIndex.end() ? 0 : found->second;
        const auto& vertices = part.GetVertices();
        const auto& indices = part.GetIndices();
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            LightMapTriangle* triangle = out[made++].get();
            triangle->part = static_cast<int>(p);
            triangle->material = material;
            for (int c = 0; c < 3; ++c) {
                const kvz::Vertex& v = vertices[indices[t + c]];
                // The part's own vertex index is kept, so RasterizeGridChart can find this
                // corner's record in UVRecords.
                triangle->index[c] = indices[t + c];
                if (identity) {
                    triangle->position[c] = v.position;
                    triangle->normal[c] = v.normal;
                } else {
                    triangle->position[c] = (m * v.position.homogeneous()).head<3>();
                    triangle->normal[c] = normalMatrix * v.normal;
                }
            }
            const kvz::Vertex& a = vertices[indices[t]];
            triangle->area =
                0.5f * (vertices[indices[t + 1]].position - a.position).cross(vertices[indices[t + 2]].position - a.position).norm();
            const Eigen::Vector3f cross = (triangle->position[1] - triangle->position[0])
                                              .cross(triangle->position[2] - triangle->position[0]);
            const float length = cross.norm();
            triangle->faceNormal = cross / length;  // not finite for a zero-area triangle: BuildCharts drops it
            // A degenerate or overflowing triangle adds nothing to the area, so the total stays
            // finite for the memory check.
            if (std::isfinite(length)) worldArea += 0.5 * length;
        }
    }
    return worldArea;
}

// Only triangles passing every test enter grouping; a NaN or infinite value would upset the key
// sort and the windows.
bool Usable(const LightMapTriangle& t) {
    return t.area > 0.0f && std::isfinite(t.area) && t.faceNormal.allFinite() && t.position[0].allFinite() &&
           t.position[1].allFinite() && t.position[2].allFinite() && t.normal[0].allFinite();
}

// Counts pages as if packing wasted nothing: texels = area / meshSize², pages = ceil(texels / page
// texels). Example: 1.5 pages' worth of texels gives 2 pages.
std::uint64_t PagesForArea(double area, float meshSize) {
    const double texels = area / (double(meshSize) * meshSize);
    const double page = double(kLightMapPageSize) * kLightMapPageSize;
    // Capped at 1e9 so a huge or infinite area still converts to a finite integer.
    return static_cast<std::uint64_t>(std::min(std::ceil(texels / page), 1e9));
}

}  // namespace

LightMapBuilder::LightMapBuilder() {
    const std::size_t physical = platform::PhysicalMemoryBytes();
    // When the platform reports 0 bytes of physical memory, the limit is the largest uint64_t and
    // CheckMemory never refuses.
    memoryLimit = physical ? physical : std::numeric_limits<std::uint64_t>::max();
}

LightMapBuilder::~LightMapBuilder() { ClearPages(); }

// Per texel, byte pages cost 8 × pageCount + 50 bytes (4 + 4 per page texture, 43 solver, 4 + 3
// finishing); float pages cost 32 × pageCount + 71 (16 + 16, 43, 16 + 12).
std::uint64_t LightMapBuilder::PageMemoryBytes(std::size_t pageCount, bool floatPages) {
    const std::uint64_t texels = std::uint64_t(kLightMapPageSize) * kLightMapPageSize;
    const std::uint64_t pageTexture = texels * (floatPages ? 16 : 4);
    // Solver: positions, normals, colours (3 floats each), materials, bytes.
    const std::uint64_t solver = texels * (12 + 12 + 12 + 4 + 3);
    // The finished page before it becomes a texture, and the dilation's copy.
    const std::uint64_t finishing = pageTexture + texels * (floatPages ? 12 : 3);
    // Each page's texture stays in the scene and is copied once by the hand-back.
    return std::uint64_t(pageCount) * pageTexture * 2 + solver + finishing;
}

// Works from the scene alone, before any Build, with the same page rule as RunStages. It skips
// triangles whose indices are out of range but does not check node flags or whether the matrix is
// invertible.
std::uint64_t LightMapBuilder::EstimateMemoryBytes(const kvz::Scene& scene, float meshSize, bool floatPages) {
    double area = 0.0;
    for (const auto& node : scene.GetNodes()) {
        const auto object = node->GetObject();
        if (!object) continue;
        const Eigen::Map<const Eigen::Matrix4f> m(node->GetMatrix().data());
        for (const kvz::Renderable& part : object->GetParts()) {
            if (part.GetFlag() != 0) continue;
            const auto& v = part.GetVertices();
            const auto& i = part.GetIndices();
            for (std::size_t t = 0; t + 2 < i.size(); t += 3) {
                if (i[t] >= v.size() || i[t + 1] >= v.size() || i[t + 2] >= v.size()) continue;
                const Eigen::Vector3f a = (m * v[i[t]].position.homogeneous()).head<3>();
                const Eigen::Vector3f b = (m * v[i[t + 1]].position.homogeneous()).head<3>();
                const Eigen::Vector3f c = (m * v[i[t + 2]].position.homogeneous()).head<3>();
                const float twice = (b - a).cross(c - a).norm();
                if (std::isfinite(twice)) area += 0.5 * twice;
            }
        }
    }
    return PageMemoryBytes(PagesForArea(area, meshSize), floatPages);
}

// Sizes are shown in whole megabytes (bytes >> 20); a request equal to the limit still passes.
void LightMapBuilder::CheckMemory(std::uint64_t bytes) const {
    if (bytes <= memoryLimit) return;
    char text[256];
    std::snprintf(text, sizeof text,
                  "The light maps at this mesh size need about %llu MB of memory, but this computer has %llu MB. "
                  "Choose a larger mesh size.",
                  static_cast<unsigned long long>(bytes >> 20), static_cast<unsigned long long>(memoryLimit >> 20));
    throw LightMapError(text);
}

void LightMapBuilder::Build(std::shared_ptr<kvz::Scene> sceneToBake, float size, std::uint8_t sun,
                            std::uint8_t occlusion, std::uint8_t floats, ProgressCallback callback,
                            const std::vector<Float3>* table) {
    // Pages and bindings left from an earlier run are dropped before the new scene is taken.
    ClearPages();
    scene = std::move(sceneToBake);
    meshSize = size;
    directSun = sun;
    skyOcclusion = occlusion;
    floatPages = floats;
    progressCallback = std::move(callback);
    environment = table ? *table : std::vector<Float3>{};
    stageTimes = {};
    if (!scene) throw LightMapError("There is no scene to bake.");
    // Written as !(meshSize > 0) so that NaN fails too; a zero or negative size would otherwise
    // divide by zero when charts are sized.
    if (!(meshSize > 0.0f) || !std::isfinite(meshSize)) throw LightMapError("The mesh size must be positive.");
    // Exists only during RunStages, which purges and releases it after packing.
    nodePool = std::make_unique<NodePool>();

    // Only Stopped is caught; a LightMapError, bad_alloc or other exception leaves Build to the
    // caller.
    try {
        RunStages();
    } catch (const Stopped&) {
        ClearPages();  // a cancelled bake keeps nothing of its own
    }
}

void LightMapBuilder::StopIfCancelled() const {
    // Acquire ordering pairs with a release store by whoever sets the flag; with no flag set,
    // nothing is ever cancelled.
    if (cancelled != nullptr && cancelled->load(std::memory_order_acquire)) throw Stopped{};
}

void LightMapBuilder::RunStages() {
    // Flag 1 marks this as a preparation text; Bake sends the matching "2 / 2".
    if (progressCallback) progressCallback(0, L"Preparing the lightmap generation... 1 / 2", 1);
    const Clock::time_point start = Clock::now();
    CollectTextures();
    StopIfCancelled();

    // One record a triangle, all made in this loop: room for them first.
    std::size_t triangleCount = 0;
    for (const auto& node : scene->GetNodes()) {
        if (const auto object = node->GetObject()) {
            for (const kvz::Renderable& part : object->GetParts())
                if (part.GetFlag() == 0) triangleCount += static_cast<std::size_t>(part.GetIndexCount()) / 3;
        }
    }
    // Room for every record up front, since the parallel loop creates them from several threads at
    // once.
    LightMapTriangle::Reserve(triangleCount);
    // Nodes are independent of each other: their records and charts are made side
    // by side, and the bindings kept in the scene's order.
    const auto& nodes = scene->GetNodes();
    // Each worker writes only slot i of made and areas, so no lock is needed, and scene order
    // survives into bindings.
    std::vector<std::unique_ptr<NodeBinding>> made(nodes.size());
    std::vector<double> areas(nodes.size(), 0.0);
    ParallelFor(nodes.size(), [&](std::size_t i) {
        StopIfCancelled();
        const auto object = nodes[i]->GetObject();
        if (!object) return;
        DeindexParts(*nodes[i], *object);
        std::vector<std::unique_ptr<LightMapTriangle>> triangles;
        areas[i] = MakeTriangles(*nodes[i], *object, materialIndex, triangles);
        if (triangles.empty()) return;
        auto binding = std::make_unique<NodeBinding>();
        binding->node = nodes[i];
        BuildCharts(*binding, std::move(triangles));
        made[i] = std::move(binding);
    });
    double area = 0.0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        area += areas[i];
        if (made[i]) bindings.push_back(std::move(made[i]));
    }
    // Refuse early when even perfectly packed pages would not fit in memory.
    CheckMemory(PageMemoryBytes(PagesForArea(area, meshSize), floatPages != 0));
    ParameterizeCharts(bindings);
    StopIfCancelled();
    const Clock::time_point charted = Clock::now();

    PackSmallCharts(bindings);
    StopIfCancelled();
    PackPages(bindings);
    // The second check uses the page count packing actually produced, which can only be larger.
    CheckMemory(PageMemoryBytes(pages.size(), floatPages != 0));
    AssignAtlasCoordinates();
    // The pool's contents are no longer needed once atlas coordinates exist, so they are freed
    // before baking.
    nodePool->Purge();
    nodePool.reset();
    const Clock::time_point packed = Clock::now();

    StopIfCancelled();
    Bake();
    const Clock::time_point baked = Clock::now();
    // Records charting, packing and baking times plus the page count; this runs only for a build
    // that was not stopped.
    stageTimes = {Seconds(start, charted), Seconds(charted, packed), Seconds(packed, baked), pages.size()};
    // Bake has already handed finished maps to the nodes, so the builder's own pages and bindings
    // can go.
    ClearPages();
}

// Numbers materials by first appearance across all parts, whatever their flag. Bake adds solver
// materials in the same order, so index k names the same material in both.
void LightMapBuilder::CollectTextures() {
    materialIndex.clear();
    materials.clear();
    for (const auto& node : scene->GetNodes()) {
        const auto object = node->GetObject();
        if (!object) continue;
        for (const kvz::Renderable& part : object->GetParts()) {
            // emplace fails for a material already seen, so each material is listed once and keeps
            // its first index.
            if (materialIndex.emplace(part.GetMaterial(), static_cast<int>(materialIndex.size())).second)
                materials.push_back(part.GetMaterial());
        }
    }
}

namespace {

using TriangleList = std::vector<std::unique_ptr<LightMapTriangle>>;

// A triangle together with its sort key for the current grouping level; the key is rewritten at
// each level.
struct Keyed {
    float key;
    std::unique_ptr<LightMapTriangle> triangle;
};

// The grouping keys in order, each with the width of its window: the plane
// offset, then the face normal's x, z and y (all three, so facing planes part).
float Key(const LightMapTriangle& t, int level) {
    // Level 0 is the first corner's position projected on its first vertex normal; levels 1 to 3
    // are the components of the face normal.
    switch (level) {
        case 0: return t.position[0].dot(t.normal[0]);
        case 1: return t.faceNormal.x();
        case 2: return t.faceNormal.z();
        default: return t.faceNormal.y();
    }
}
// Window widths per level, in world units for the plane offset and in normal components for levels
// 1 to 3.
constexpr float kWindow[4] = {0.1f, 0.001f, 0.001f, 0.001f};

// Orders [begin, end) by the level's key and opens windows at the smallest
// remaining key; the last level's windows become charts.
void Group(std::vector<Keyed>& items, std::size_t begin, std::size_t end, int level, NodeBinding& binding) {
    // One triangle skips straight to the last level and becomes a chart without further sorting.
    if (end - begin == 1) level = 3;  // one triangle is one chart: nothing to order
    for (std::size_t i = begin; i < end; ++i) items[i].key = Key(*items[i].triangle, level);
    // stable_sort keeps equal keys in input order, so the charts do not depend on sort internals.
    std::stable_sort(items.begin() + begin, items.begin() + end,
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::size_t first = begin;
    while (first < end) {
        // A window runs from the smallest remaining key up to key + width. Example: level-0 keys
        // 0.0, 0.04, 0.09, 0.15 give windows {0.0, 0.04, 0.09} and {0.15}.
        const float limit = items[first].key + kWindow[level];
        std::size_t last = first + 1;
        while (last < end && items[last].key <= limit) ++last;
        if (level < 3) {
            // Each window is split again by the next key; only triangles that share all four
            // windows end up in one chart.
            Group(items, first, last, level + 1, binding);
        } else {
            auto chart = std::make_unique<LightMapChart>();
            chart->binding = &binding;
            chart->triangles.reserve(last - first);
            for (std::size_t i = first; i < last; ++i) chart->triangles.push_back(std::move(items[i].triangle));
            binding.charts.push_back(std::move(chart));
        }
        first = last;
    }
}

}  // namespace

void LightMapBuilder::BuildCharts(NodeBinding& binding, std::vector<std::unique_ptr<LightMapTriangle>> triangles) {
    std::vector<Keyed> items;
    items.reserve(triangles.size());
    for (auto& t : triangles) {
        // A zero-area triangle has no plane; it would poison the ordering.
        if (Usable(*t)) items.push_back({0.0f, std::move(t)});
    }
    // Triangles that failed Usable are freed when the triangles vector goes out of scope.
    Group(items, 0, items.size(), 0, binding);
}

void LightMapBuilder::ClearPages() {
    // Pages are cleared before bindings, the order used wherever pages and bindings are both
    // cleared.
    pages.clear();
    bindings.clear();
}

}  // namespace vl
