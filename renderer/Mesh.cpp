#include "renderer/Mesh.h"

#include "common/MaterialWord.h"

#include "renderer/RayQueries.h"
#include "renderer/RenderScene.h"
#include "renderer/Vector3.h"
#include "platform/thread/ThreadPlatform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace vl {
namespace {

Float3 XYZ(const Vec4f& p) { return {p.x, p.y, p.z}; }

// Unit vector along a, or false when a has no usable length.
bool Normalise(Float3 a, Float3& out) {
    const float length = Length(a);
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    out = a * (1.0f / length);
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

// A position component at most 1e-10 from 0 arrives as 0; so do NaN and infinity.
float SnapPosition(float value) {
    return std::isfinite(value) && (value > 1e-10f || value < -1e-10f) ? value : 0.0f;
}

const RenderMaterial* TexturedMaterial(const RenderScene& scene, int id) {
    const RenderMaterial& material = scene.materials[static_cast<std::size_t>(id)];
    return material.hasTexture && !material.texture.levels.empty() ? &material : nullptr;
}

// Texels of level 0 per scene unit along the triangle's first edge; a zero-length
// first edge gives way to the next edge that has a length, and a triangle with
// none gives 1, so the texture lookup always gets a finite, non-negative ratio.
float TexelRatio(const RenderMaterial* material, const Float3 p[3], const Vec2f uv[3]) {
    if (material == nullptr) return 1.0f;
    const float w = static_cast<float>(material->texture.levels[0].width);
    const float h = static_cast<float>(material->texture.levels[0].height);
    for (int edge = 0; edge < 3; ++edge) {
        const int a = edge;
        const int b = (edge + 1) % 3;
        const float length = Length(p[b] - p[a]);
        if (!(length > 0.0f)) continue;
        const float du = w * uv[b].u - w * uv[a].u;
        const float dv = h * uv[b].v - h * uv[a].v;
        const float ratio = std::sqrt(du * du + dv * dv) / length;
        return std::isfinite(ratio) ? ratio : 1.0f;
    }
    return 1.0f;
}

// dP/du and dP/dv of one side, unit length; six zeros when the coordinates (or
// the positions) are degenerate.
void Tangents(const Float3 p[3], const Vec2f uv[3], float out[6]) {
    for (int i = 0; i < 6; ++i) out[i] = 0.0f;
    const float du1 = uv[1].u - uv[0].u, dv1 = uv[1].v - uv[0].v;
    const float du2 = uv[2].u - uv[1].u, dv2 = uv[2].v - uv[1].v;
    const float det = du1 * dv2 - du2 * dv1;
    if (!(std::fabs(det) >= 1e-10f)) return;
    const Float3 dp1 = p[1] - p[0];
    const Float3 dp2 = p[2] - p[1];
    Float3 dpdu, dpdv;
    if (!Normalise((dp1 * dv2 - dp2 * dv1) * (1.0f / det), dpdu) ||
        !Normalise((dp2 * du1 - dp1 * du2) * (1.0f / det), dpdv))
        return;
    out[0] = dpdu[0], out[1] = dpdu[1], out[2] = dpdu[2];
    out[3] = dpdv[0], out[4] = dpdv[1], out[5] = dpdv[2];
}

// The steps of Mesh::FillArrays, in their order.

// Triangles that name a vertex or a material that does not exist are dropped;
// every id left in materialIds indexes the material list on both sides.
std::vector<std::size_t> KeptTriangles(const Mesh& mesh, std::size_t vertices, std::size_t materialCount) {
    const auto& indexIntake = mesh.indexIntake;
    const auto& materialIntake = mesh.materialIntake;
    std::vector<std::size_t> kept;
    kept.reserve(materialIntake.size());
    for (std::size_t t = 0; t < materialIntake.size() && 3 * t + 2 < indexIntake.size(); ++t) {
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t index = indexIntake[3 * t + k];
            valid = valid && index >= 0 && static_cast<std::size_t>(index) < vertices;
        }
        const std::int32_t word = materialIntake[t];
        valid = valid && static_cast<std::size_t>(FrontMaterialId(word)) < materialCount &&
                static_cast<std::size_t>(BackMaterialId(word)) < materialCount;
        if (valid) kept.push_back(t);
    }
    return kept;
}

// Positions, normals and both sides' texture coordinates of every vertex; true
// for each vertex whose normal could not be made a unit vector.
std::vector<bool> FillVertices(Mesh& mesh, std::size_t vertices) {
    mesh.positions.Free();
    mesh.normals.Free();
    mesh.texCoords.Free();
    mesh.positions.Resize(vertices + 1);
    mesh.normals.Resize(vertices);
    mesh.texCoords.Resize(2 * vertices);
    std::vector<bool> normalMissing(vertices, false);
    for (std::size_t i = 0; i < vertices; ++i) {
        const float* f = mesh.vertexIntake.data() + i * kFloatsPerVertex;
        mesh.positions[i] = {f[0], f[1], f[2], 0.0f};
        Float3 n;
        if (Normalise({f[3], f[4], f[5]}, n)) {
            mesh.normals[i] = {n[0], n[1], n[2], 0.0f};
        } else {
            normalMissing[i] = true;
        }
        mesh.texCoords[2 * i] = {Finite(f[6]), Finite(f[7])};
        mesh.texCoords[2 * i + 1] = {Finite(f[8]), Finite(f[9])};
    }
    return normalMissing;
}

// Embree's index buffer and the material words of the kept triangles. True when
// some triangle's front may let light through: only the front material decides.
// A mesh without one needs no filter, and Embree then stops a shadow ray at it
// without a call.
bool FillTriangles(Mesh& mesh, const RenderScene& scene, const std::vector<std::size_t>& kept) {
    mesh.triangles.Free();
    mesh.materialIds.Free();
    mesh.triangles.Reserve(3 * kept.size() + 1);  // never null, even without triangles
    mesh.triangles.Resize(3 * kept.size());
    mesh.materialIds.Resize(kept.size());
    bool letsLightThrough = false;
    for (std::size_t j = 0; j < kept.size(); ++j) {
        const std::size_t t = kept[j];
        for (int k = 0; k < 3; ++k)
            mesh.triangles[3 * j + k] = static_cast<std::uint32_t>(mesh.indexIntake[3 * t + k]);
        mesh.materialIds[j] = mesh.materialIntake[t];
        letsLightThrough =
            letsLightThrough || LetsLightThrough(scene.materials[FrontMaterialId(mesh.materialIntake[t])]);
    }
    return letsLightThrough;
}

// A vertex without a usable normal takes the face normal of a triangle that
// uses it, else +z, so no NaN reaches shading.
void FillMissingNormals(Mesh& mesh, std::vector<bool>& normalMissing, std::size_t triangleCount) {
    for (std::size_t j = 0; j < triangleCount; ++j) {
        const std::uint32_t* tri = &mesh.triangles[3 * j];
        if (!normalMissing[tri[0]] && !normalMissing[tri[1]] && !normalMissing[tri[2]]) continue;
        const Float3 p0 = XYZ(mesh.positions[tri[0]]), p1 = XYZ(mesh.positions[tri[1]]);
        const Float3 p2 = XYZ(mesh.positions[tri[2]]);
        Float3 n;
        if (!Normalise(Cross(p1 - p0, p2 - p0), n)) continue;
        for (int k = 0; k < 3; ++k) {
            if (!normalMissing[tri[k]]) continue;
            mesh.normals[tri[k]] = {n[0], n[1], n[2], 0.0f};
            normalMissing[tri[k]] = false;
        }
    }
    for (std::size_t i = 0; i < normalMissing.size(); ++i)
        if (normalMissing[i]) mesh.normals[i] = {0.0f, 0.0f, 1.0f, 0.0f};
}

// Per triangle and side: the texel ratio that picks a texture level, and the
// tangents that bump mapping turns the normal with.
void FillTextureFrames(Mesh& mesh, const RenderScene& scene, std::size_t triangleCount) {
    mesh.texelRatios.Free();
    mesh.tangents.Free();
    mesh.texelRatios.Resize(2 * triangleCount);
    mesh.tangents.Resize(12 * triangleCount);
    for (std::size_t j = 0; j < triangleCount; ++j) {
        const std::uint32_t* tri = &mesh.triangles[3 * j];
        const Float3 p[3] = {XYZ(mesh.positions[tri[0]]), XYZ(mesh.positions[tri[1]]), XYZ(mesh.positions[tri[2]])};
        const AlignedArray<Vec2f>& uv = mesh.texCoords;
        const Vec2f front[3] = {uv[2 * tri[0]], uv[2 * tri[1]], uv[2 * tri[2]]};
        const Vec2f back[3] = {uv[2 * tri[0] + 1], uv[2 * tri[1] + 1], uv[2 * tri[2] + 1]};
        const std::int32_t word = mesh.materialIds[j];
        mesh.texelRatios[2 * j] = TexelRatio(TexturedMaterial(scene, FrontMaterialId(word)), p, front);
        mesh.texelRatios[2 * j + 1] = TexelRatio(TexturedMaterial(scene, BackMaterialId(word)), p, back);
        Tangents(p, front, &mesh.tangents[12 * j]);
        Tangents(p, back, &mesh.tangents[12 * j + 6]);
    }
}

}  // namespace

Mesh::~Mesh() { Mesh::ReleaseGeometry(); }

void Mesh::ReleaseGeometry() {
    if (geometry_ != nullptr) {
        if (sceneHandle != nullptr) rtcDetachGeometry(sceneHandle, geometryId);
        rtcReleaseGeometry(geometry_);
        geometry_ = nullptr;
    }
    if (sceneHandle != nullptr) {
        rtcReleaseScene(sceneHandle);
        sceneHandle = nullptr;
    }
    geometryId = kNoGeometry;
    ReleaseArrays();
}

void Mesh::UpdateForCamera(const float*) {}

void Mesh::UpdateForSun(const float*) {}

void Mesh::AppendFaces(int batchVertices, const float* vertices, int batchTriangles, const std::int32_t* indices) {
    if (batchVertices < 0 || batchTriangles < 0) return;
    if ((batchVertices > 0 && vertices == nullptr) || (batchTriangles > 0 && indices == nullptr)) return;
    const std::size_t base = vertexIntake.size() / kFloatsPerVertex;
    // Embree's indices are 32-bit; a mesh that would outgrow them takes no more.
    if (base + static_cast<std::size_t>(batchVertices) >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return;

    // Grows geometrically: reserving the exact size per batch would copy the whole
    // mesh every batch. New storage from the heap is advised before anything
    // touches it (the arena's blocks are already).
    auto grow = [](auto& list, std::size_t size) {
        if (size > list.capacity()) {
            std::remove_reference_t<decltype(list)> larger;
            larger.reserve(std::max(size, list.capacity() * 2));
            const std::size_t bytes = larger.capacity() * sizeof(larger[0]);
            if (bytes > intake_arena::kLargestInBlock) platform::AdviseLargePages(larger.data(), bytes);
            larger.assign(list.begin(), list.end());
            list.swap(larger);
        }
        list.resize(size);
    };
    const std::size_t vertexStart = vertexIntake.size(), indexStart = indexIntake.size(),
                      materialStart = materialIntake.size();
    try {
        grow(vertexIntake, vertexStart + static_cast<std::size_t>(batchVertices) * kFloatsPerVertex);
        // Room for every triangle; the lists are cut back to those kept.
        grow(indexIntake, indexStart + 3 * static_cast<std::size_t>(batchTriangles));
        grow(materialIntake, materialStart + static_cast<std::size_t>(batchTriangles));
    } catch (const std::bad_alloc&) {
        // Without the memory for the batch the mesh stays as it was, and the viewer runs on.
        vertexIntake.resize(vertexStart);
        indexIntake.resize(indexStart);
        materialIntake.resize(materialStart);
        std::fprintf(stderr, "Not enough memory for a batch of %d triangles; it is left out.\n", batchTriangles);
        return;
    }
    float* to = vertexIntake.data() + vertexStart;
    for (std::size_t i = 0; i < static_cast<std::size_t>(batchVertices) * kFloatsPerVertex; i += kFloatsPerVertex) {
        if (!std::isfinite(vertices[i]) || !std::isfinite(vertices[i + 1]) || !std::isfinite(vertices[i + 2])) {
            try {
                nonFiniteVertices.push_back(static_cast<std::uint32_t>(base + i / kFloatsPerVertex));
            } catch (const std::bad_alloc&) {
                // Then only the bake takes the vertex at 0 as well.
            }
        }
        for (int k = 0; k < 3; ++k) to[i + k] = SnapPosition(vertices[i + k]);
        for (int k = 3; k < kFloatsPerVertex; ++k) to[i + k] = vertices[i + k];
    }

    std::int32_t* index = indexIntake.data() + indexStart;
    std::int32_t* material = materialIntake.data() + materialStart;
    const auto offset = static_cast<std::int32_t>(base);
    for (int t = 0; t < batchTriangles; ++t) {
        const std::int32_t* tri = indices + static_cast<std::size_t>(t) * kIntsPerTriangle;
        bool inside = true;
        for (int k = 0; k < 3; ++k) inside = inside && tri[k] >= 0 && tri[k] < batchVertices;
        if (!inside) continue;  // an index outside its batch names no vertex of it
        for (int k = 0; k < 3; ++k) *index++ = offset + tri[k];
        *material++ = tri[3];
    }
    indexIntake.resize(static_cast<std::size_t>(index - indexIntake.data()));
    materialIntake.resize(static_cast<std::size_t>(material - materialIntake.data()));
}

void Mesh::BuildArrays(const RenderScene& scene) {
    if (arraysBuilt_) return;
    arraysBuilt_ = true;
    try {
        FillArrays(scene);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Not enough memory for a mesh of %zu vertices; it is left out.\n",
                     vertexIntake.size() / kFloatsPerVertex);
        ReleaseArrays();
        vertexCount = 0;
        triangleCount = 0;
        positions.Resize(1);
        triangles.Reserve(1);
    }
}

void Mesh::ReleaseArrays() {
    IntakeList<float>().swap(vertexIntake);
    IntakeList<std::int32_t>().swap(indexIntake);
    IntakeList<std::int32_t>().swap(materialIntake);
    std::vector<std::uint32_t>().swap(nonFiniteVertices);
    positions.Free();
    normals.Free();
    texCoords.Free();
    triangles.Free();
    materialIds.Free();
    tangents.Free();
    texelRatios.Free();
}

void Mesh::FillArrays(const RenderScene& scene) {
    const std::size_t vertices = vertexIntake.size() / kFloatsPerVertex;
    const std::vector<std::size_t> kept = KeptTriangles(*this, vertices, scene.materials.size());
    vertexCount = static_cast<int>(vertices);
    triangleCount = static_cast<int>(kept.size());

    std::vector<bool> normalMissing = FillVertices(*this, vertices);
    needsOcclusionFilter_ = FillTriangles(*this, scene, kept);
    FillMissingNormals(*this, normalMissing, kept.size());
    FillTextureFrames(*this, scene, kept.size());

    // The intake has served its purpose; give its memory back.
    IntakeList<float>().swap(vertexIntake);
    IntakeList<std::int32_t>().swap(indexIntake);
    IntakeList<std::int32_t>().swap(materialIntake);
}

RTCGeometry Mesh::NewGeometry(const RenderScene& scene, const Vec4f* vertexBuffer, RTCBuildQuality quality,
                              unsigned mask) const {
    RTCGeometry geometry = rtcNewGeometry(scene.Device(), RTC_GEOMETRY_TYPE_TRIANGLE);
    if (geometry == nullptr) return nullptr;
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, vertexBuffer, 0, sizeof(Vec4f),
                               static_cast<std::size_t>(vertexCount));
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, triangles.Data(), 0,
                               3 * sizeof(std::uint32_t), static_cast<std::size_t>(triangleCount));
    rtcSetGeometryBuildQuality(geometry, quality);
    rtcSetGeometryMask(geometry, mask);
    // A copy turned to the sun lets its own billboard's shadow rays pass (OcclusionFilter).
    if (needsOcclusionFilter_ || mask == GeometryMask::kFacesSun)
        rtcSetGeometryOccludedFilterFunction(geometry, OcclusionFilter);
    rtcSetGeometryUserData(geometry, const_cast<Mesh*>(this));
    rtcCommitGeometry(geometry);
    return geometry;
}

void Mesh::AttachGeometry(RTCScene handle, const RenderScene& scene, const Vec4f* vertexBuffer,
                          RTCBuildQuality quality, unsigned geometryIdToUse, unsigned mask) {
    if (geometry_ == nullptr) {
        geometry_ = NewGeometry(scene, vertexBuffer, quality, mask);
        if (geometry_ == nullptr) return;
    } else if (sceneHandle != nullptr) {
        // Built before for another scene: move the geometry over.
        rtcDetachGeometry(sceneHandle, geometryId);
        rtcReleaseScene(sceneHandle);
        sceneHandle = nullptr;
    }
    rtcAttachGeometryByID(handle, geometry_, geometryIdToUse);
    rtcRetainScene(handle);
    sceneHandle = handle;
    geometryId = geometryIdToUse;
}

void StaticMesh::AddToScene(RTCScene handle, const RenderScene& scene, unsigned geometryIdToUse) {
    BuildArrays(scene);
    if (handle != nullptr)
        AttachGeometry(handle, scene, positions.Data(), RTC_BUILD_QUALITY_MEDIUM, geometryIdToUse);
}

void Billboard::ReleaseGeometry() {
    DetachSunCopy();
    Mesh::ReleaseGeometry();
    rotatedPositions.Free();
    rotatedNormals.Free();
    sunPositions.Free();
}

void Billboard::DetachSunCopy() {
    if (sunGeometry_ == nullptr) return;
    if (sceneHandle != nullptr) rtcDetachGeometry(sceneHandle, sunGeometryId_);
    rtcReleaseGeometry(sunGeometry_);
    sunGeometry_ = nullptr;
    sunGeometryId_ = kNoGeometry;
}

void Billboard::AddToScene(RTCScene handle, const RenderScene& scene, unsigned geometryIdToUse) {
    if (geometry_ == nullptr) {
        BuildArrays(scene);
        rotatedPositions.Free();
        rotatedNormals.Free();
        sunPositions.Free();
        rotatedPositions.Resize(positions.Size());
        rotatedNormals.Resize(normals.Size());
        sunPositions.Resize(positions.Size());
        for (std::size_t i = 0; i < positions.Size(); ++i) rotatedPositions[i] = sunPositions[i] = positions[i];
        for (std::size_t i = 0; i < normals.Size(); ++i) rotatedNormals[i] = normals[i];
        rotation_ = sunRotation_ = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    if (handle == nullptr) return;
    // Out of the scene it stood in, while that is still the one the mesh holds.
    DetachSunCopy();
    AttachGeometry(handle, scene, rotatedPositions.Data(), RTC_BUILD_QUALITY_REFIT, geometryIdToUse,
                   GeometryMask::kFacesCamera);
    if (geometry_ == nullptr) return;
    sunGeometry_ = NewGeometry(scene, sunPositions.Data(), RTC_BUILD_QUALITY_REFIT, GeometryMask::kFacesSun);
    if (sunGeometry_ == nullptr) return;
    // After every mesh's own id: the shading never meets the copy, the occlusion
    // filter finds the billboard through the copy's user data.
    sunGeometryId_ = static_cast<unsigned>(scene.meshes.size()) + geometryIdToUse;
    rtcAttachGeometryByID(handle, sunGeometry_, sunGeometryId_);
}

void Billboard::SetFacing(const float pivotPoint[3], const float facing[3]) {
    for (int k = 0; k < 3; ++k) pivot[k] = 0.0f, facingAxis[k] = 0.0f;
    if (!std::isfinite(pivotPoint[0]) || !std::isfinite(pivotPoint[1]) || !std::isfinite(pivotPoint[2])) return;
    for (int k = 0; k < 3; ++k) pivot[k] = pivotPoint[k];
    Float3 axis;
    // Without a horizontal part there is no front to turn toward the camera.
    if (Normalise({facing[0], facing[1], 0.0f}, axis)) {
        facingAxis[0] = axis[0];
        facingAxis[1] = axis[1];
    }
}

std::optional<Billboard::Turn> Billboard::TurnToward(const float target[3]) const {
    if (facingAxis[0] == 0.0f && facingAxis[1] == 0.0f) return std::nullopt;
    Float3 toward{target[0], target[1], 0.0f};
    if (!(Length(toward) >= 1e-10f) || !Normalise(toward, toward)) return std::nullopt;
    const Float3 axis{facingAxis[0], facingAxis[1], facingAxis[2]};
    const float k = Dot(axis, toward);
    if (k < -0.99999f) return Turn{0.0f, 0.0f, 1.0f, 0.0f};  // opposite: half a turn about the vertical
    const float s = std::sqrt(2.0f * (1.0f + k));
    const Float3 q = Cross(axis, toward) * (1.0f / s);
    return Turn{q[0], q[1], q[2], 0.5f * s};
}

namespace {

Float3 Rotated(const std::array<float, 4>& turn, Float3 v) {
    const Float3 q{turn[0], turn[1], turn[2]};
    const Float3 t = Cross(q, v) * 2.0f;
    return v + t * turn[3] + Cross(q, t);
}

}  // namespace

void Billboard::UpdateForCamera(const float viewDirection[3]) {
    // The front toward the camera; looking straight up or down keeps the last turn.
    const float toCamera[3] = {-viewDirection[0], -viewDirection[1], 0.0f};
    const std::optional<Turn> turn = TurnToward(toCamera);
    if (!turn || *turn == rotation_) return;
    rotation_ = *turn;
    const Float3 center{pivot[0], pivot[1], pivot[2]};
    for (int i = 0; i < vertexCount; ++i) {
        const Float3 p = center + Rotated(rotation_, XYZ(positions[i]) - center);
        rotatedPositions[i] = {p[0], p[1], p[2], 0.0f};
        const Float3 n = Rotated(rotation_, XYZ(normals[i]));
        rotatedNormals[i] = {n[0], n[1], n[2], 0.0f};
    }
    if (geometry_ != nullptr) {
        rtcUpdateGeometryBuffer(geometry_, RTC_BUFFER_TYPE_VERTEX, 0);
        rtcCommitGeometry(geometry_);
    }
}

void Billboard::UpdateForSun(const float sunTravel[3]) {
    // The front toward the sun, as the light-map solver turns billboards for it:
    // the whole cut-out stands across the light. A sun at the zenith keeps the last turn.
    const float toSun[3] = {-sunTravel[0], -sunTravel[1], 0.0f};
    const std::optional<Turn> turn = TurnToward(toSun);
    if (!turn || *turn == sunRotation_ || sunPositions.Size() < static_cast<std::size_t>(vertexCount)) return;
    sunRotation_ = *turn;
    const Float3 center{pivot[0], pivot[1], pivot[2]};
    for (int i = 0; i < vertexCount; ++i) {
        const Float3 p = center + Rotated(sunRotation_, XYZ(positions[i]) - center);
        sunPositions[i] = {p[0], p[1], p[2], 0.0f};
    }
    if (sunGeometry_ != nullptr) {
        rtcUpdateGeometryBuffer(sunGeometry_, RTC_BUFFER_TYPE_VERTEX, 0);
        rtcCommitGeometry(sunGeometry_);
    }
}

}  // namespace vl
