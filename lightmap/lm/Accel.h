#pragma once
// The light solver's geometry and its Embree scene: vertices, unit normals, UVs
// and triangle records (three vertex numbers, the triangle's number, its material
// index), the lights and the materials' see-through data. The scene is built
// once per bake, with the high-quality builder (spatial splits) and the robust
// (watertight) traversal, directly over the shared vertex and triangle arrays;
// a hit's primitive id is the triangle's number.
//
// Threads: filled and built by one thread; the queries are const and run on any
// number of workers at once while nothing changes the arrays.

#include "lightmap/lm/SolverRecords.h"

#include <embree3/rtcore.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace vl::lm {

// The nearest hit of a ray: u, v are Embree's barycentric pair, the hit point
// being (1 - u - v) p0 + u p1 + v p2.
struct AccelHit {
    int triangle = -1;  // -1: no hit
    int material = -1;
    float u = 0.0f;
    float v = 0.0f;
    float t = 0.0f;
};

class Accel {
public:
    static constexpr int kVertexFloats = 4;   // x, y, z, 0
    static constexpr int kUvFloats = 4;       // u, v and two unused
    static constexpr int kTriangleInts = 5;   // v0, v1, v2, triangle number, material index
    static constexpr int kInputVertexFloats = 10;

    Accel() = default;
    ~Accel();
    Accel(const Accel&) = delete;
    Accel& operator=(const Accel&) = delete;

    // Builds the Embree scene while dirty. The solver holds no billboards, so
    // nothing turns toward the sun and the scene is built once per bake. False
    // when *stop was set meanwhile: the build ends unfinished and the scene stays dirty.
    bool Build(const std::atomic<bool>* stop = nullptr);
    // Frees the arrays, lists, texture copies and the Embree scene; dirty again.
    void Release();
    bool Built() const { return scene_ != nullptr; }

    AccelHit Intersect(const float origin[3], const float direction[3], float tnear, float tfar) const;
    // Occlusion of up to 16 rays (valid lanes -1, ray ids 0 to 15); a blocked
    // ray's tfar becomes -inf. Uses the widest packet the processor runs
    // natively. With seenTranslucent, translucent surfaces do not block and
    // seenTranslucent[id] becomes 1 for a ray that met one (the caller clears it).
    void Occluded16(const int valid[16], RTCRay16& rays, int* seenTranslucent = nullptr) const;

    // True when some material lets light through (opacity below 1 or alpha in
    // its texture): only then must a blocked shadow ray look at what blocks it.
    bool HasTranslucency() const;
    // Whether light passes the triangle's material in part.
    bool TranslucentTriangle(unsigned triangle) const {
        const int material = triangles[static_cast<std::size_t>(triangle) * kTriangleInts + 4];
        return material >= 0 && static_cast<std::size_t>(material) < translucentMaterials_.size() &&
               translucentMaterials_[static_cast<std::size_t>(material)] != 0;
    }
    // The material of a triangle record, or null when its index names none.
    const SolverTexture* MaterialOf(int triangle) const;
    // The UV of a hit, interpolated with Embree's barycentric convention.
    void HitUv(const AccelHit& hit, float& u, float& v) const;

    std::vector<float> vertices;  // kVertexFloats per vertex
    std::vector<float> normals;   // 3 per vertex, unit (zero where the input had none)
    std::vector<float> uvs;       // kUvFloats per vertex
    std::vector<std::int32_t> triangles;  // kTriangleInts per triangle
    int vertexCount = 0;
    int triangleCount = 0;

    std::vector<float> inputVertices;           // kInputVertexFloats per vertex
    std::vector<std::int32_t> inputTriangles;   // kTriangleInts per triangle

    std::vector<SolverLight> lights;
    std::vector<SolverLEMLight> lemLights;
    std::vector<SolverTexture> textures;

    bool dirty = true;

private:
    RTCDevice device_ = nullptr;
    RTCScene scene_ = nullptr;
    int packetWidth_ = 1;  // 16, 8, 4 or 1
    std::vector<std::uint8_t> translucentMaterials_;  // per texture, set by Build
};

}  // namespace vl::lm
