// The renderer's scene as a kvz::Scene for the bake: static meshes in chunks of at
// most 1000 triangles, one part per material, each triangle remembered with its
// origin; the light-emitting-material lights; the renderer's camera.

#include "lightmap/run/LightMapGenerator.h"

#include "common/CameraOrientation.h"
#include "common/MaterialWord.h"
#include "lightmap/builder/ParallelFor.h"
#include "lightmap/kvz/Camera.h"
#include "lightmap/kvz/DefaultMaterial.h"
#include "lightmap/kvz/LEMLight.h"
#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/Renderable.h"
#include "lightmap/kvz/Scene.h"
#include "lightmap/kvz/Texture.h"
#include "lightmap/run/SideNormals.h"
#include "platform/gl/GraphicsApi.h"
#include "renderer/RaytraceImpl.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vl {
namespace {

constexpr int kChunkTriangles = 1000;
// The renderer scene's two default materials come before the model's own.
constexpr int kFirstModelMaterial = 2;

struct SidedTriangle {
    int triangle;
    bool back;
};

Eigen::Vector3f ToVector(const Float3& c) { return {c[0], c[1], c[2]}; }

bool TexturedAt(const RenderScene& scene, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < scene.materials.size() &&
           MaterialHasTexture(scene.materials[static_cast<std::size_t>(index)]);
}

// The material and side that a triangle's light map belongs to: a textured side
// first, then the model's own front material, then whichever is not a default.
SidedTriangle ChooseSide(const RenderScene& scene, std::int32_t packed, int triangle, int& material) {
    const int front = FrontMaterialId(packed);
    const int back = BackMaterialId(packed);
    bool useBack;
    if (front >= kFirstModelMaterial && TexturedAt(scene, front)) useBack = false;
    else if (back >= kFirstModelMaterial && TexturedAt(scene, back)) useBack = true;
    else if (front >= kFirstModelMaterial) useBack = false;
    else useBack = back >= kFirstModelMaterial;
    material = useBack ? back : front;
    return {triangle, useBack};
}

bool CornersInside(const Mesh& mesh, int t) {
    const std::size_t vertices = std::min({mesh.Positions().Size(), mesh.Normals().Size(), mesh.texCoords.Size() / 2});
    for (std::size_t c = 0; c < 3; ++c)
        if (mesh.triangles[3 * static_cast<std::size_t>(t) + c] >= vertices) return false;
    return true;
}

bool Finite(const Vec4f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Vec2f& v) { return std::isfinite(v.u) && std::isfinite(v.v); }

// Every corner arrived with a finite position, and what the bake reads of it is
// finite. The intake keeps a position of NaN or an infinity at 0, which would
// bake a sliver to the origin.
bool CornersFinite(const Mesh& mesh, int t) {
    const auto& bad = mesh.nonFiniteVertices;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::uint32_t v = mesh.triangles[3 * static_cast<std::size_t>(t) + c];
        if (std::binary_search(bad.begin(), bad.end(), v)) return false;
        if (!Finite(mesh.Positions()[v]) || !Finite(mesh.Normals()[v]) || !Finite(mesh.texCoords[2 * std::size_t{v}]))
            return false;
    }
    return true;
}

// A run of at most kChunkTriangles triangles of one static mesh. Chunks are
// independent of each other: converted side by side (a large model's conversion is
// mostly the first touch of its vertices), then added to the scene in order.
struct Chunk {
    std::size_t mesh = 0;
    int first = 0, last = 0;
    std::shared_ptr<kvz::Node> node;  // null when no triangle of the chunk is baked
    std::vector<TriangleOrigin> origins;
    std::size_t skipped = 0;  // triangles with a corner that is not a finite point
};

// A triangle's side with the material its light map belongs to.
using MaterialTriangle = std::pair<int, SidedTriangle>;

// The static meshes cut into chunks. Billboards turn with the camera: nothing to
// bake on them.
std::vector<Chunk> PlanChunks(const RenderScene& render) {
    std::vector<Chunk> chunks;
    for (std::size_t meshIndex = 0; meshIndex < render.meshes.size(); ++meshIndex) {
        const Mesh& mesh = *render.meshes[meshIndex];
        if (!mesh.IsStatic()) continue;
        const int triangleCount = std::min<int>(mesh.triangleCount, static_cast<int>(mesh.materialIds.Size()));
        if (mesh.triangles.Size() < 3 * static_cast<std::size_t>(std::max(triangleCount, 0))) continue;
        for (int first = 0; first < triangleCount; first += kChunkTriangles) {
            Chunk chunk;
            chunk.mesh = meshIndex;
            chunk.first = first;
            chunk.last = std::min(first + kChunkTriangles, triangleCount);
            chunks.push_back(std::move(chunk));
        }
    }
    return chunks;
}

// One scene-model material per renderer material, made by whichever chunk needs it
// first.
class SharedMaterials {
public:
    SharedMaterials(const RenderScene& render, std::map<int, std::shared_ptr<kvz::DefaultMaterial>>& cache)
        : render_(render), cache_(cache) {}

    std::shared_ptr<kvz::DefaultMaterial> For(int index) {
        std::lock_guard guard(lock_);
        auto& cached = cache_[index];
        if (!cached) cached = MakeDefaultMaterial(render_.materials[static_cast<std::size_t>(index)]);
        return cached;
    }

private:
    const RenderScene& render_;
    std::map<int, std::shared_ptr<kvz::DefaultMaterial>>& cache_;
    std::mutex lock_;
};

// The chunk's bakeable triangles by material (in the materials' order), each
// material's in their own order; counts those left out for a corner that is not
// a finite point.
void GroupByMaterial(const RenderScene& render, const Mesh& mesh, Chunk& chunk,
                     std::vector<MaterialTriangle>& grouped) {
    grouped.clear();
    for (int t = chunk.first; t < chunk.last; ++t) {
        if (!CornersInside(mesh, t)) continue;
        if (!CornersFinite(mesh, t)) {
            ++chunk.skipped;
            continue;
        }
        int material = 0;
        const SidedTriangle sided = ChooseSide(render, mesh.materialIds[static_cast<std::size_t>(t)], t, material);
        if (material < 0 || static_cast<std::size_t>(material) >= render.materials.size()) continue;
        grouped.push_back({material, sided});
    }
    std::stable_sort(grouped.begin(), grouped.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The three corners of a triangle as its converted side sees them.
void AppendCorners(const Mesh& mesh, const SidedTriangle& sided, std::vector<kvz::Vertex>& vertices) {
    const auto triangle = static_cast<std::size_t>(sided.triangle);
    const std::array<Eigen::Vector3f, 3> normals = SideNormals(mesh, triangle, sided.back);
    for (std::size_t c = 0; c < 3; ++c) {
        const std::uint32_t v = mesh.triangles[3 * triangle + c];
        const Vec4f& p = mesh.Positions()[v];
        const Vec2f& uv = mesh.texCoords[2 * static_cast<std::size_t>(v)];
        kvz::Vertex vertex;
        vertex.position = {p.x, p.y, p.z};
        vertex.normal = normals[c];
        vertex.uv = {uv.u, uv.v};
        vertices.push_back(vertex);
    }
}

// The chunk's node: one part per material of its grouped triangles, and each
// triangle's origin.
void MakeChunkNode(const Mesh& mesh, const std::vector<MaterialTriangle>& grouped, SharedMaterials& materials,
                   Chunk& chunk) {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    auto node = std::make_shared<kvz::Node>();
    auto object = std::make_shared<kvz::Object>();
    chunk.origins.reserve(grouped.size());
    int part = 0;
    for (std::size_t begin = 0, end = 0; begin < grouped.size(); begin = end) {
        const int materialIndex = grouped[begin].first;
        while (end < grouped.size() && grouped[end].first == materialIndex) ++end;
        const std::shared_ptr<kvz::DefaultMaterial> material = materials.For(materialIndex);
        std::vector<kvz::Vertex> vertices;
        vertices.reserve(3 * (end - begin));
        for (std::size_t k = begin; k < end; ++k) {
            const SidedTriangle& sided = grouped[k].second;
            AppendCorners(mesh, sided, vertices);
            chunk.origins.push_back({node, part, static_cast<int>(k - begin), material, static_cast<int>(chunk.mesh),
                                     sided.triangle, sided.back});
        }
        std::vector<std::uint16_t> indices(vertices.size());
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint16_t>(i);
        object->AddPart(0, std::move(vertices), std::move(indices), material);
        ++part;
    }
    node->SetObject(object, kIdentity);
    chunk.node = std::move(node);
}

// Every chunk converted, side by side.
void ConvertChunks(const RenderScene& render, SharedMaterials& materials, std::vector<Chunk>& chunks) {
    ParallelFor(chunks.size(), [&](std::size_t c) {
        Chunk& chunk = chunks[c];
        const Mesh& mesh = *render.meshes[chunk.mesh];
        thread_local std::vector<MaterialTriangle> grouped;
        GroupByMaterial(render, mesh, chunk, grouped);
        if (!grouped.empty()) MakeChunkNode(mesh, grouped, materials, chunk);
    });
}

// The chunks' nodes added to the scene and their origins appended, both in chunk
// order; returns the triangles left out.
std::size_t AddChunks(std::vector<Chunk>& chunks, kvz::Scene& scene, std::vector<TriangleOrigin>& origins) {
    std::size_t skipped = 0, count = 0;
    for (Chunk& chunk : chunks) {
        skipped += chunk.skipped;
        if (!chunk.node) continue;
        scene.AddNode(chunk.node);
        count += chunk.origins.size();
    }
    origins.reserve(count);
    for (Chunk& chunk : chunks) {
        std::move(chunk.origins.begin(), chunk.origins.end(), std::back_inserter(origins));
        std::vector<TriangleOrigin>().swap(chunk.origins);
    }
    return skipped;
}

// The light-emitting-material lights, their colours in the solver's order and
// scaled by the renderer's factor.
void AddLEMLights(const RaytraceImpl& renderer, kvz::Scene& scene) {
    const float factor = renderer.lemFactor;
    for (const RenderLEMLight& light : renderer.scene.lemLights) {
        std::vector<Eigen::Vector3f> corners, faceNormals;
        corners.reserve(light.corners.size());
        faceNormals.reserve(light.faceNormals.size());
        for (const Float3& c : light.corners) corners.push_back(ToVector(c));
        for (const Float3& n : light.faceNormals) faceNormals.push_back(ToVector(n));
        const Eigen::Vector3f colour(factor * light.color[2], factor * light.color[1], factor * light.color[0]);
        scene.AddLight(std::make_shared<kvz::LEMLight>(colour, corners, faceNormals));
    }
}

// The renderer's camera, its far plane ten times the scene's diagonal.
std::shared_ptr<kvz::Camera> MakeCamera(const RaytraceImpl& renderer) {
    auto camera = std::make_shared<kvz::Camera>();
    camera->SetPosition({renderer.eye[0], renderer.eye[1], renderer.eye[2]});
    camera->SetOrientation(QuaternionFromDirection(
        {renderer.viewDirection[0], renderer.viewDirection[1], renderer.viewDirection[2]}));
    camera->SetFieldOfView(renderer.fieldOfView);
    camera->SetNear(0.01f);
    const float* box = renderer.scene.boundingBox;
    const Eigen::Vector3f diagonal(box[3] - box[0], box[4] - box[1], box[5] - box[2]);
    camera->SetFar(10.0f * diagonal.norm());
    return camera;
}

}  // namespace

bool MaterialHasTexture(const RenderMaterial& material) {
    return material.hasTexture != 0 && !material.texture.levels.empty() &&
           material.texture.levels.front().pixels != nullptr;
}

std::shared_ptr<kvz::DefaultMaterial> MakeDefaultMaterial(const RenderMaterial& r) {
    auto material = std::make_shared<kvz::DefaultMaterial>();
    material->SetAmbient(ToVector(r.ambientColor));
    const Eigen::Vector3f diffuse = r.diffuseFactor * ToVector(r.diffuseColor);
    material->SetDiffuse({diffuse.x(), diffuse.y(), diffuse.z(), r.opacity});
    material->SetEmissive(Eigen::Vector3f::Zero());
    material->SetSpecular(r.specularExponent * ToVector(r.specularColor));
    material->SetShininess(r.specularExponent);
    if (MaterialHasTexture(r)) {
        const TextureLevel& level = r.texture.levels.front();
        auto texture = std::make_shared<kvz::Texture>();
        texture->SetTextureUnit(0);
        texture->SetSize(level.width, level.height);
        texture->SetRowBytes(level.pitch);
        texture->SetFormat(kvz::kRgbaBytes);
        texture->SetHasAlpha(r.texture.hasAlpha != 0);
        texture->SetUVTransform(Eigen::Matrix3f::Identity());
        texture->SetFilter(gl::kLinearMipmapLinear, gl::kLinear);
        texture->SetWrap(gl::kRepeat, gl::kRepeat);
        const std::int64_t bytes = std::int64_t{std::max(level.pitch, 0)} * std::max(level.height, 0);
        texture->SetData(static_cast<std::int32_t>(std::min<std::int64_t>(bytes, INT32_MAX)), level.pixels.get());
        material->SetTexture(std::move(texture));
    }
    return material;
}

std::shared_ptr<kvz::Scene> LightMapGenerator::BuildScene(RaytraceImpl& renderer) {
    RenderScene& render = renderer.scene;
    scene = &render;
    render.lemInLightMaps = 0;
    triangleOrigins.clear();
    materialCache.clear();

    auto result = std::make_shared<kvz::Scene>();
    result->SetColour({1.0f, 1.0f, 1.0f});
    std::vector<Chunk> chunks = PlanChunks(render);
    SharedMaterials materials(render, materialCache);
    ConvertChunks(render, materials, chunks);
    skippedTriangles = AddChunks(chunks, *result, triangleOrigins);
    if (renderer.useLEM) AddLEMLights(renderer, *result);
    result->SetCurrentCamera(MakeCamera(renderer));
    return result;
}

}  // namespace vl
