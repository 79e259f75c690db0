#pragma once
// A generated model for the renderer benchmarks: a textured room with a window of
// double glazing, rows of furniture sets built once and placed many times (as the
// importer sends a component's batch again for every instance), two billboard trees
// outside, point and spot lights and a lamp whose shade is a light-emitting material.
// About `targetTriangles` triangles in all.

#include "renderer/SceneRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vl {
class RaytraceImpl;
class RenderScene;
}  // namespace vl

namespace vl::bench {

struct GeneratedModel {
    struct Material {
        float ambient[3], diffuse[3], specular[3];
        float diffuseFactor, specularExponent, reflectance;
        int reflectionBlur;
        float refractionIndex;
        int refractionBlur;
        float opacity;
        std::uint8_t hasTexture;
        std::string texturePath;
        float bumpDepth;
    };
    struct Light {
        LightKind kind;
        float color[3], position[3], direction[3];
        float innerAngle, outerAngle;
    };
    struct LemLight {
        float color[3];
        std::vector<float> corners;  // 9 per triangle
    };
    // One start command, one AppendFaces and the matching end command.
    struct Batch {
        bool billboard = false;
        std::vector<float> vertices;          // 10 per vertex
        std::vector<std::int32_t> triangles;  // 4 per triangle
        float pivot[3] = {0, 0, 0};
        float facing[3] = {0, -1, 0};
        int VertexCount() const { return static_cast<int>(vertices.size() / kFloatsPerVertex); }
        int TriangleCount() const { return static_cast<int>(triangles.size() / kIntsPerTriangle); }
    };

    std::vector<Material> materials;  // material i is expected to get id i
    std::vector<Light> lights;
    std::vector<LemLight> lemLights;
    std::vector<Batch> batches;

    // A view across the room from one corner, at eye height.
    float eye[3], viewDirection[3], up[3];
    float fieldOfView;

    long long TriangleCount() const;
};

// Builds the model; its texture images are written into textureFolder (which must exist).
GeneratedModel GenerateModel(const std::string& textureFolder, long long targetTriangles = 1000000);

// The million-triangle model of the benchmarks, generated once per process with its
// textures in a folder under the system's temporary folder.
const GeneratedModel& BenchmarkModel();

// Streams the model through the intake operations, in the order the extension
// sends a model: materials, lights, then one start / faces / end per batch.
void StreamModel(const GeneratedModel& model, RaytraceImpl& renderer);
void StreamModel(const GeneratedModel& model, RenderScene& scene);

}  // namespace vl::bench
