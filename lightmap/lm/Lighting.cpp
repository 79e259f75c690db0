// The solver's set-up and inputs: the worker buffers, the sky directions, the
// materials, triangles and lights it is fed, and what PrepareLights makes of them.

#include "lightmap/lm/Lighting.h"

#include "lightmap/lm/RuntimeRand.h"
#include "renderer/EmitterSampling.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vl::lm {
namespace {

// Textures larger than this on a side are not a material's (and would overflow sizes).
constexpr int kMaxTextureSide = 1 << 15;
// Full reach of a sky ray; a direction's ray length is this scaled by the length of the point it
// came from.
constexpr float kSkyRayReach = 20.0f;

}  // namespace

Lighting::Lighting() { Init(); }

Lighting::~Lighting() {
    // A page still running is cut short rather than waited for to its end.
    cancelled.store(true, std::memory_order_release);
    stopPage.store(true, std::memory_order_release);
    if (thread.joinable()) thread.join();
}

void Lighting::Init() {
    // One worker per processor unless OMP_NUM_THREADS asks for fewer.
    threadCount = std::clamp(omp_get_max_threads(), 1, kMaxThreads);
    tileWork = std::make_unique<TileWork[]>(static_cast<std::size_t>(threadCount));

    // Directions over the upper half sphere from points drawn in the half cube
    // and kept inside the unit ball; the reach grows with the point's distance.
    directions.clear();
    rayLengths.clear();
    directions.reserve(kDirectionCount);
    rayLengths.reserve(kDirectionCount);
    RuntimeRand rand;
    // Rejection sampling: x and y fall in [-1, 1) and z in (0, 1], points at length 1 or more are
    // dropped, and the rest are normalised onto the upper half sphere.
    while (static_cast<int>(directions.size()) < kDirectionCount) {
        const double x = rand.Next() / 32768.0 * 2.0 - 1.0;
        const double y = rand.Next() / 32768.0 * 2.0 - 1.0;
        const double z = (rand.Next() + 1.0) / 32769.0;
        const double length = std::sqrt(x * x + y * y + z * z);
        if (!(length < 1.0)) continue;
        directions.push_back({static_cast<float>(x / length), static_cast<float>(y / length),
                              static_cast<float>(z / length)});
        // The kept point's length scales the reach: a point at (0, 0, 0.5) gives direction (0, 0,
        // 1) and a ray length of 10.
        rayLengths.push_back(kSkyRayReach * static_cast<float>(length));
    }
    // Init starts from an empty solver scene, so no earlier geometry, lights or textures remain.
    accel.Release();
}

void Lighting::SetPageSize(int width, int height) {
    // The page buffers are replaced below, so changing them while a page runs is refused.
    if (Busy()) throw std::logic_error("the light solver's page changed while it runs");
    if (width <= 0 || height <= 0 || width > (1 << 15) || height > (1 << 15))
        throw std::invalid_argument("light-map page size out of range");
    pageWidth = width;
    pageHeight = height;
    const std::size_t texels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    pageColours = {};
    pagePositions = {};
    pageNormals = {};
    pageMaterials = {};
    pageBytes = {};
    pageColours.assign(texels * 3, 0.0f);
    pagePositions.assign(texels * 3, 0.0f);
    pageNormals.assign(texels * 3, 0.0f);
    pageMaterials.assign(texels, 0);
    // pageBytes is sized from PageRowBytes, not width * 3, so its rows follow whatever row layout
    // that gives.
    pageBytes.assign(static_cast<std::size_t>(PageRowBytes(width)) * static_cast<std::size_t>(height), 0);
}

int Lighting::AddTexture(const float colorA[3], const float colorB[3], float weight, float opacity, bool hasTexture,
                         int width, int height, const std::uint8_t* pixels, const float uvTransform[9]) {
    SolverTexture texture;
    texture.colorA = {colorA[0], colorA[1], colorA[2]};
    texture.colorB = {colorB[0], colorB[1], colorB[2]};
    texture.weight = weight;
    texture.opacity = opacity;
    texture.hasTexture = hasTexture ? 1 : 0;
    // A texture without pixels (one that could not be read) lets nothing through by alpha.
    if (hasTexture && pixels != nullptr && width > 0 && height > 0 && width <= kMaxTextureSide &&
        height <= kMaxTextureSide) {
        texture.width = width;
        texture.height = height;
        texture.rowBytes = width * 4;
        texture.inverseWidth = 1.0f / static_cast<float>(width);
        texture.inverseHeight = 1.0f / static_cast<float>(height);
        const std::size_t bytes = static_cast<std::size_t>(texture.rowBytes) * static_cast<std::size_t>(height);
        texture.pixels.assign(pixels, pixels + bytes);
        // Every fourth byte from index 3 is an RGBA alpha byte; the first one below 255 marks the
        // texture as having alpha, so a 2x1 image checks bytes 3 and 7.
        for (std::size_t i = 3; i < bytes; i += 4) {
            if (texture.pixels[i] < 255) {
                texture.hasAlpha = 1;
                break;
            }
        }
        if (uvTransform != nullptr) std::copy(uvTransform, uvTransform + 9, texture.uvTransform);
    }
    accel.textures.push_back(std::move(texture));
    // The returned index is the material index that triangles carry and that Accel::MaterialOf and
    // TranslucentTriangle look up.
    return static_cast<int>(accel.textures.size()) - 1;
}

void Lighting::AddTriangles(int vertexCount, const float* vertices, int triangleCount, const std::int32_t* triangles) {
    if (vertexCount < 0 || triangleCount < 0 || (vertexCount > 0 && vertices == nullptr) ||
        (triangleCount > 0 && triangles == nullptr))
        throw std::invalid_argument("light solver triangles: bad counts");
    const std::size_t held = accel.inputVertices.size() / Accel::kInputVertexFloats;
    if (held + static_cast<std::size_t>(vertexCount) > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::invalid_argument("light solver triangles: too many vertices");
    // Every vertex number is checked before anything is stored, so a rejected batch leaves the
    // solver's arrays as they were.
    for (int t = 0; t < triangleCount; ++t)
        for (int c = 0; c < 3; ++c)
            if (triangles[4 * t + c] < 0 || triangles[4 * t + c] >= vertexCount)
                throw std::invalid_argument("light solver triangles: a vertex number outside the batch");

    accel.inputVertices.insert(accel.inputVertices.end(), vertices,
                               vertices + static_cast<std::size_t>(vertexCount) * Accel::kInputVertexFloats);
    // A batch numbers its vertices from 0; adding the count already held makes them global, so
    // after a first batch of 3 vertices the next batch's vertex 0 becomes 3.
    const auto offset = static_cast<std::int32_t>(held);
    for (int t = 0; t < triangleCount; ++t) {
        const std::int32_t* in = triangles + 4 * t;
        // Input records take 4 ints (three vertices and the material index) and are stored as 5
        // with a zero tail; PrepareLights moves the material to slot 4 and writes the triangle
        // number into slot 3.
        accel.inputTriangles.insert(accel.inputTriangles.end(), {in[0] + offset, in[1] + offset, in[2] + offset, in[3], 0});
    }
}

void Lighting::AddPointLight(const float color[3], const float position[3]) {
    SolverLight light;
    light.kind = SolverLightKind::Point;
    light.color = {color[0], color[1], color[2]};
    light.position = {position[0], position[1], position[2]};
    accel.lights.push_back(light);
}

void Lighting::AddSpotLight(const float color[3], const float position[3], const float direction[3], float angle1,
                            float angle2) {
    SolverLight light;
    light.kind = SolverLightKind::Spot;
    light.color = {color[0], color[1], color[2]};
    light.position = {position[0], position[1], position[2]};
    light.direction = {direction[0], direction[1], direction[2]};
    light.angle1 = angle1;
    light.angle2 = angle2;
    // The cosines of both angles are kept next to the angles themselves.
    light.cosAngle1 = std::cos(angle1);
    light.cosAngle2 = std::cos(angle2);
    accel.lights.push_back(light);
}

void Lighting::AddDirectionalLight(const float color[3], const float direction[3]) {
    SolverLight light;
    light.kind = SolverLightKind::Directional;
    light.color = {color[0], color[1], color[2]};
    light.direction = {direction[0], direction[1], direction[2]};
    accel.lights.push_back(light);
}

void Lighting::AddLEMLight(const float color[3], const std::vector<Float3>& corners,
                           const std::vector<Float3>& normals) {
    SolverLEMLight light;
    light.color = {color[0], color[1], color[2]};
    light.corners = corners;
    light.faceNormals = normals;
    accel.lemLights.push_back(std::move(light));
}

void Lighting::SetEnvironment(std::vector<Float3> table) {
    // An empty table is accepted; any other table must hold exactly kEnvironmentRows times
    // kEnvironmentColumns entries.
    if (!table.empty() && table.size() != static_cast<std::size_t>(kEnvironmentRows) * kEnvironmentColumns)
        throw std::invalid_argument("environment table of the wrong size");
    environment = std::move(table);
}

void Lighting::PrepareLights() {
    Accel& a = accel;
    const std::size_t vertexCount = a.inputVertices.size() / Accel::kInputVertexFloats;
    const std::size_t triangleCount = a.inputTriangles.size() / Accel::kTriangleInts;
    a.vertices.assign(vertexCount * Accel::kVertexFloats, 0.0f);
    a.normals.assign(vertexCount * 3, 0.0f);
    a.uvs.assign(vertexCount * Accel::kUvFloats, 0.0f);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        const float* in = &a.inputVertices[i * Accel::kInputVertexFloats];
        std::copy(in, in + 3, &a.vertices[i * Accel::kVertexFloats]);
        // Input floats 3 to 5 are the normal; a zero, infinite or NaN length leaves the stored
        // normal at zero instead of dividing by it.
        const float length = std::sqrt(in[3] * in[3] + in[4] * in[4] + in[5] * in[5]);
        if (length > 0.0f && std::isfinite(length))
            for (int k = 0; k < 3; ++k) a.normals[i * 3 + k] = in[3 + k] / length;
        // Input floats 6 to 9 fill the four UV slots.
        std::copy(in + 6, in + 10, &a.uvs[i * Accel::kUvFloats]);
    }
    a.triangles.assign(triangleCount * Accel::kTriangleInts, 0);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const std::int32_t* in = &a.inputTriangles[t * Accel::kTriangleInts];
        std::int32_t* out = &a.triangles[t * Accel::kTriangleInts];
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
        // Triangles are numbered in input order, matching the primID Embree reports, since all of
        // them go into one geometry.
        out[3] = static_cast<std::int32_t>(t);
        out[4] = in[3];
    }
    a.vertexCount = static_cast<int>(vertexCount);
    a.triangleCount = static_cast<int>(triangleCount);
    // The input arrays are cleared once converted, so a second call without new input leaves the
    // solver with no geometry.
    a.inputVertices = {};
    a.inputTriangles = {};
    SampleLEMLights();
}

void Lighting::SampleLEMLights() {
    // The generator is reseeded with the same value on each call, so emitter samples come out the
    // same for the same lights.
    random.Seed(1234);
    for (auto& light : accel.lemLights) PlaceEmitterSamples(light, random);
}

}  // namespace vl::lm
