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
#include "platform/gl/GraphicsApi.h"
#include "renderer/RaytraceImpl.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <mutex>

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
    skippedTriangles = 0;

    auto result = std::make_shared<kvz::Scene>();
    result->SetColour({1.0f, 1.0f, 1.0f});
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Chunks are independent of each other: converted side by side (a large model's
    // conversion is mostly the first touch of its vertices), then added in order.
    struct Chunk {
        std::size_t mesh = 0;
        int first = 0, last = 0;
        std::shared_ptr<kvz::Node> node;
        std::vector<TriangleOrigin> origins;
        std::size_t skipped = 0;
    };
    std::vector<Chunk> chunks;
    for (std::size_t meshIndex = 0; meshIndex < render.meshes.size(); ++meshIndex) {
        const Mesh& mesh = *render.meshes[meshIndex];
        // Billboards turn with the camera: nothing to bake on them.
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
    std::mutex cacheLock;
    auto materialFor = [&](int index) {
        std::lock_guard guard(cacheLock);
        auto& cached = materialCache[index];
        if (!cached) cached = MakeDefaultMaterial(render.materials[static_cast<std::size_t>(index)]);
        return cached;
    };
    ParallelFor(chunks.size(), [&](std::size_t c) {
        Chunk& chunk = chunks[c];
        const Mesh& mesh = *render.meshes[chunk.mesh];
        const auto& positions = mesh.Positions();
        const auto& normals = mesh.Normals();
        // The chunk's triangles by material (one part each, in the materials' order),
        // each material's in their own order.
        thread_local std::vector<std::pair<int, SidedTriangle>> grouped;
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
        if (grouped.empty()) return;
        std::stable_sort(grouped.begin(), grouped.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });

        auto node = std::make_shared<kvz::Node>();
        auto object = std::make_shared<kvz::Object>();
        chunk.origins.reserve(grouped.size());
        int part = 0;
        for (std::size_t begin = 0, end = 0; begin < grouped.size(); begin = end) {
            const int materialIndex = grouped[begin].first;
            while (end < grouped.size() && grouped[end].first == materialIndex) ++end;
            const std::shared_ptr<kvz::DefaultMaterial> cached = materialFor(materialIndex);
            std::vector<kvz::Vertex> vertices;
            vertices.reserve(3 * (end - begin));
            int j = 0;
            for (std::size_t k = begin; k < end; ++k) {
                const SidedTriangle& sided = grouped[k].second;
                for (int c = 0; c < 3; ++c) {
                    const std::uint32_t v = mesh.triangles[3 * static_cast<std::size_t>(sided.triangle) + static_cast<std::size_t>(c)];
                    kvz::Vertex vertex;
                    const Vec4f& p = positions[v];
                    const Vec4f& n = normals[v];
                    const Vec2f& uv = mesh.texCoords[2 * static_cast<std::size_t>(v)];
                    vertex.position = {p.x, p.y, p.z};
                    vertex.normal = sided.back ? Eigen::Vector3f(-n.x, -n.y, -n.z) : Eigen::Vector3f(n.x, n.y, n.z);
                    vertex.uv = {uv.u, uv.v};
                    vertices.push_back(vertex);
                }
                chunk.origins.push_back(
                    {node, part, j, cached, static_cast<int>(chunk.mesh), sided.triangle, sided.back});
                ++j;
            }
            std::vector<std::uint16_t> indices(vertices.size());
            for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint16_t>(i);
            object->AddPart(0, std::move(vertices), std::move(indices), cached);
            ++part;
        }
        node->SetObject(object, kIdentity);
        chunk.node = std::move(node);
    });
    std::size_t origins = 0;
    for (Chunk& chunk : chunks) {
        skippedTriangles += chunk.skipped;
        if (!chunk.node) continue;
        result->AddNode(chunk.node);
        origins += chunk.origins.size();
    }
    triangleOrigins.reserve(origins);
    for (Chunk& chunk : chunks) {
        std::move(chunk.origins.begin(), chunk.origins.end(), std::back_inserter(triangleOrigins));
        std::vector<TriangleOrigin>().swap(chunk.origins);
    }

    if (renderer.useLEM) {
        const float factor = renderer.lemFactor;
        for (const RenderLEMLight& light : render.lemLights) {
            std::vector<Eigen::Vector3f> corners, faceNormals;
            corners.reserve(light.corners.size());
            faceNormals.reserve(light.faceNormals.size());
            for (const Float3& c : light.corners) corners.push_back(ToVector(c));
            for (const Float3& n : light.faceNormals) faceNormals.push_back(ToVector(n));
            const Eigen::Vector3f colour(factor * light.color[2], factor * light.color[1], factor * light.color[0]);
            result->AddLight(std::make_shared<kvz::LEMLight>(colour, corners, faceNormals));
        }
    }

    auto camera = std::make_shared<kvz::Camera>();
    camera->SetPosition({renderer.eye[0], renderer.eye[1], renderer.eye[2]});
    camera->SetOrientation(QuaternionFromDirection(
        {renderer.viewDirection[0], renderer.viewDirection[1], renderer.viewDirection[2]}));
    camera->SetFieldOfView(renderer.fieldOfView);
    camera->SetNear(0.01f);
    const float* box = render.boundingBox;
    const Eigen::Vector3f diagonal(box[3] - box[0], box[4] - box[1], box[5] - box[2]);
    camera->SetFar(10.0f * diagonal.norm());
    result->SetCurrentCamera(camera);
    return result;
}

}  // namespace vl
