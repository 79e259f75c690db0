#pragma once
// The light solver: the light arriving at every covered texel of a light-map
// page, from the sky (with occlusion), from point, spot and sun lights and from
// light-emitting surfaces, with shadows that pass through translucent and
// alpha-textured surfaces. No surface colour is applied: the renderer multiplies
// by the material when it samples the page. Colour triples keep the channel
// order they arrive in (blue first from the builder).
//
// Use: construct; add textures (one per material index), triangles and lights;
// PrepareLights once; then per page: write pagePositions, pageNormals and
// pageMaterials (and pageIndex), Start, poll Busy until it clears, check
// Outcome and read pageColours or pageBytes; Stop after the last page.
//
// Threads: the owner's thread adds inputs, writes the page arrays, starts and
// stops. Start runs the page on a solver thread of its own, which opens an
// OpenMP team; its workers take 32 x 32 texel tiles from an atomic counter and
// each writes only its own tiles' texels. The owner touches the page arrays only
// while Busy is false. The progress callback runs on the workers, several at
// once; a non-zero answer cancels the bake: every worker leaves after the tile
// it holds, and later pages end at once. The run's cancel latch (runCancelled), when
// given, does the same, looked at before every tile and during the scene's build:
// a tenth of a page, between two progress reports, takes seconds. An exception on the solver thread or
// in its team (bad_alloc included) ends the page as Failed, with its text.
//
// Files: Lighting.cpp (set-up and inputs, PrepareLights, SampleLEMLights),
// LightingRun.cpp (Start, Run, ProcessTiles, Stop, the byte conversion),
// LightingShading.cpp (ShadeSky, SphericalLookup, ShadeDirect, ShadeLEM, the
// shadow query and texture transmittance).

#include "lightmap/ProgressCallback.h"
#include "lightmap/lm/Accel.h"
#include "lightmap/lm/ShadowRays.h"
#include "lightmap/lm/SolverRecords.h"
#include "renderer/Sfmt19937.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vl::lm {

// How the last page ended.
enum class RunOutcome : int { None = 0, Finished = 1, Cancelled = 2, Failed = 3 };

// What one shadow query found: light arrives when no surface was hit
// (lastHit < 0) or only translucent ones were (translucentOnly), times
// transmittance.
struct ShadowResult {
    float transmittance = 1.0f;
    bool translucentOnly = true;
    int lastHit = -1;
    bool Lit() const { return lastHit < 0 || translucentOnly; }
};

// One worker's tile and its scratch, allocated once per bake.
struct TileWork {
    TileBuffer tile;
    ShadowRays rays;
    // The sky rays' set-up, by position in `oriented`: the rotation taking
    // (0, 0, 1) onto the texel's normal (row by row) and the texel's position.
    alignas(64) float rotations[9][TileBuffer::kTexels];
    alignas(64) float origins[3][TileBuffer::kTexels];
    float accumulator[3][TileBuffer::kTexels];  // one light-emitting surface's light
    int covered[TileBuffer::kTexels];           // the tile's texels with a surface
    int coveredCount = 0;
    int oriented[TileBuffer::kTexels];  // those of them with a usable normal
    int orientedCount = 0;
};

class Lighting {
public:
    static constexpr int kMaxThreads = 32;
    static constexpr int kDirectionCount = 10000;
    static constexpr int kSkyRays = 64;
    static constexpr int kMaxShadowHits = 5;
    static constexpr float kRayNear = 0.5f;
    static constexpr int kEnvironmentRows = 181;
    static constexpr int kEnvironmentColumns = 361;

    Lighting();
    ~Lighting();
    Lighting(const Lighting&) = delete;
    Lighting& operator=(const Lighting&) = delete;

    // ---- inputs (owner's thread, before PrepareLights) ----
    // Frees the earlier page and allocates the page arrays, zeroed.
    void SetPageSize(int width, int height);
    // One material's see-through data; answers its index. Pixels (B, G, R, A,
    // top row first, width x 4 bytes a row) are copied when hasTexture is set and
    // there are some; the UV transform is 9 floats column by column (identity
    // without a texture).
    int AddTexture(const float colorA[3], const float colorB[3], float weight, float opacity, bool hasTexture,
                   int width, int height, const std::uint8_t* pixels, const float uvTransform[9]);
    // Vertices of 10 floats (position, normal, front u, v, back u, v); triangles
    // of 4 ints (three vertex numbers within this call, material index). Throws
    // std::invalid_argument for a vertex number outside the call's vertices.
    void AddTriangles(int vertexCount, const float* vertices, int triangleCount, const std::int32_t* triangles);
    void AddPointLight(const float color[3], const float position[3]);
    // angle1: inner cone (full light), angle2: outer cone (no light), radians.
    void AddSpotLight(const float color[3], const float position[3], const float direction[3], float angle1,
                      float angle2);
    // direction: the way the light travels.
    void AddDirectionalLight(const float color[3], const float direction[3]);
    // corners: three per triangle; normals: one per triangle.
    void AddLEMLight(const float color[3], const std::vector<Float3>& corners, const std::vector<Float3>& normals);
    // The background's 181 x 361 table (blue first) or an empty one; throws
    // std::invalid_argument for any other size.
    void SetEnvironment(std::vector<Float3> table);
    // Once, after all inputs: the solver's geometry and the emitters' samples.
    void PrepareLights();

    // ---- per page ----
    // Starts the page on the solver thread (joining the previous page's first).
    void Start();
    bool Busy() const { return busy.load(std::memory_order_acquire) != 0; }
    // Blocks until the page under way has ended: the solver's end wakes it, so a
    // waiting baker takes no CPU.
    void WaitForPage() const {
        for (std::uint8_t now = busy.load(std::memory_order_acquire); now != 0;
             now = busy.load(std::memory_order_acquire))
            busy.wait(now, std::memory_order_acquire);
    }
    RunOutcome Outcome() const { return outcome.load(std::memory_order_acquire); }
    // Why the last page failed (valid once Busy is false).
    const std::string& FailureText() const { return failureText; }
    bool Cancelled() const { return cancelled.load(std::memory_order_acquire); }
    // Waits for the solver thread, frees the page and tile buffers and the geometry.
    void Stop();

    // ---- shading of one tile (workers; open for tests) ----
    void ShadeSky(TileWork& work) const;
    void ShadeDirect(TileWork& work) const;
    void ShadeLEM(TileWork& work) const;
    // The table's colour in direction d (any length); black without a table.
    Float3 SphericalLookup(const float d[3]) const;
    ShadowResult OccludedWithTransparency(const float origin[3], const float direction[3], float far) const;
    static float TextureTransmittance(const SolverTexture& texture, float u, float v);
    // Casts the gathered rays and sets their transmittance. Without
    // throughTranslucent any surface blocks. With it, an opaque surface anywhere
    // on the segment blocks, and a ray that met only translucent ones gets the
    // transmittance of OccludedWithTransparency (the nearest five).
    void CastShadowRays(ShadowRays& rays, bool throughTranslucent) const;
    // Lists the tile's covered texels and those with a usable normal (a normal
    // that is not finite becomes zero), and clears the colours.
    static void BeginTile(TileWork& work);

    // The bytes of a colour: round(255 x c) in 0 .. 255 with brightness and contrast 0.
    static std::uint8_t ColorByte(float c, float brightness, float contrast);
    static int PageRowBytes(int width) { return (3 * width + 3) & ~3; }

    // ---- fields ----
    int threadCount = 1;
    int pageWidth = 0;
    int pageHeight = 0;
    std::vector<float> pageColours;     // 3 per texel, row y at y x pageWidth
    std::vector<float> pagePositions;   // 3 per texel
    std::vector<float> pageNormals;     // 3 per texel
    std::vector<std::int32_t> pageMaterials;  // per texel, -1 empty
    std::vector<std::uint8_t> pageBytes;      // 3 per texel, rows PageRowBytes apart
    float brightness = 0.0f;
    float contrast = 0.0f;
    Accel accel;
    std::vector<Float3> directions;  // kDirectionCount unit vectors, z > 0
    std::vector<float> rayLengths;
    std::uint8_t skyOcclusion = 1;
    std::uint8_t directSun = 1;
    int pageIndex = 0;
    int pageCount = 0;
    ProgressCallback progressCallback = nullptr;
    // The run's cancel latch, or null.
    const std::atomic<bool>* runCancelled = nullptr;
    Sfmt19937 random;

private:
    void Init();
    void Run();
    void RunTeam();
    void ProcessTiles(int worker);
    void ShadeTile(int tile, TileWork& work);
    void ConvertPageToBytes();
    void SampleLEMLights();
    void ReportFailure(std::exception_ptr error);
    // The run's latch is set: the bake ends, as on a progress callback's cancel.
    bool RunCancelled();

    std::vector<Float3> environment;
    std::unique_ptr<TileWork[]> tileWork;  // one per worker
    std::thread thread;
    std::atomic<std::uint8_t> busy{0};
    std::atomic<int> tileCounter{-1};
    int tileCount = 0;
    int tilesX = 0;
    int tilesY = 0;
    std::atomic<bool> cancelled{false};  // for the rest of the bake
    std::atomic<bool> stopPage{false};   // every worker leaves after its tile
    bool translucentScene = false;       // some material lets light through
    std::atomic<RunOutcome> outcome{RunOutcome::None};
    std::mutex failureLock;
    std::exception_ptr teamFailure;  // the first exception of the team, under failureLock
    std::string failureText;
};

}  // namespace vl::lm
