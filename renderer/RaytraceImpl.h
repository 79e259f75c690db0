#pragma once
// The viewer's ray tracer: public camera and image settings, the request state
// machine, the render thread and its passes over 8x8 tiles.
//
// The owner (main frame) sets the camera and the settings in the public members and
// asks for frames with RequestRender. Frames render on a thread of their own that
// lives only while requests are pending; each pass ends with a tone map into
// outputImage and RenderDoneCallback. The renderer knows nothing of the GUI: the
// owner injects the callbacks, which hand their news on and return (they must not
// wait for a thread that may be stopping the renderer), so a stop is a short
// join: the render thread ends at the pass's next check.
//
// One class over several files; where its members live:
//   RaytraceImpl.cpp         construction, Resize and images, BeginScenePreparation,
//                            FinishScene, RequestRender / Rerender, the render thread
//                            and its stop, Shutdown
//   RenderPasses.cpp         RunMode, RunPass, the tiles and workers of a pass (a
//                            Quick pass's tiles tone-mapped as they finish; the
//                            worker threads are a WorkerTeam; a tile's rays and
//                            its store in TileLanes.cpp), edge mask, ToneMap
//   PacketShading.cpp        PrepareShading, ShadePacket, FetchMaterials and
//                            FetchQuickMaterials (whose wide steps are in
//                            QuickShading.cpp), the background of misses,
//                            transparency and glossy children
//   LightShading.cpp         AddAmbient, CastAmbientOcclusionRays, AddDirectLight
//                            (shadow rays towards the sun, point and spot lights)
//   LEMLights.cpp            SetupLEMLights, AddLEMLight
//   RaytraceImplIntake.cpp   the Append... / Start... / End... commands of the
//                            streamed model, handed to `scene` (RenderScene.cpp)
//   RaytraceImplQueries.cpp  the one-ray queries: CastCollisionRay (walk-mode
//                            collision), Pick, GetScreenRay; the packet queries the
//                            shading casts are free functions in RayQueries.h
//   CpuFeatures.cpp          GetCPUFeatures
// The codes in a packet's kind planes and masks are explained in RayPacket.h.

#include "renderer/HilbertTiles.h"
#include "renderer/ManualResetEvent.h"
#include "renderer/QuickShading.h"
#include "renderer/RayPacket.h"
#include "renderer/RenderBackground.h"
#include "renderer/RenderImage.h"
#include "renderer/RenderMode.h"
#include "renderer/RenderScene.h"
#include "renderer/SamplingTables.h"
#include "renderer/Sfmt19937.h"
#include "renderer/WorkerTeam.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vl {

class RaytraceImpl;

// The renderer whose pass ended, so that its owner can tell its passes from another's.
using RenderDoneCallback = void (*)(RaytraceImpl& renderer, double passSeconds);
using RenderProgressCallback = void (*)(float fraction);
using RenderMessageCallback = void (*)(const wchar_t* text);

// What a request asks for beyond the camera: the mode and the light factors.
struct LightFactors {
    float sun = 1.0f;
    float ambient = 1.0f;
    float point = 1.0f;
    float lem = 1.0f;
    std::uint8_t skyColorForAmbient = 0;
};

struct PendingRequest {
    RenderMode mode = RenderMode::Quick;
    LightFactors factors;
};

// Rays cast by the shading, by kind (for the benchmarks' traversal comparison).
struct RayCounts {
    std::uint64_t primary = 0;
    std::uint64_t secondary = 0;         // transparency, mirror and glossy rays
    std::uint64_t ambientOcclusion = 0;
    std::uint64_t shadow = 0;            // towards lights and light-emitting samples
};

// What shading reads of one mesh, gathered per frame so that no lane needs a
// virtual call. The light-map pointers are null unless the mesh has light-map
// coordinates, colours and pages for all its triangles.
struct ShadingMesh {
    const Vec4f* positions = nullptr;
    const Vec4f* normals = nullptr;
    const Vec2f* texCoords = nullptr;
    const std::uint32_t* triangles = nullptr;
    const std::int32_t* materialIds = nullptr;
    const float* tangents = nullptr;
    const float* texelRatios = nullptr;
    const Vec2f* lightMapUVs = nullptr;
    const Vec4f* lightMapColors = nullptr;
    const std::int32_t* lightMapPages = nullptr;
    int triangleCount = 0;
    int vertexCount = 0;
};

// The tile a worker is rendering, handed to the shading; its random stream is
// seeded from 1234 and the cell index on first use, so one camera always gives one image.
struct TileContext {
    int worker = 0;
    int column = 0;
    int row = 0;
    int cell = 0;
    RayCounts rays;

    double RandomUnit() {
        if (!randomSeeded_) SeedRandom();
        return random_.RandomUnit();
    }
    void Start(int cellIndex, int columnIndex, int rowIndex) {
        cell = cellIndex;
        column = columnIndex;
        row = rowIndex;
        randomSeeded_ = false;
    }

private:
    void SeedRandom();
    Sfmt19937 random_;
    bool randomSeeded_ = false;
};

class RaytraceImpl {
public:
    RaytraceImpl();
    ~RaytraceImpl();
    RaytraceImpl(const RaytraceImpl&) = delete;
    RaytraceImpl& operator=(const RaytraceImpl&) = delete;

    // level 0, 1, 2 give 2, 4, 8 sub-samples per pixel side; -1 keeps the current
    // factor; anything else gives 2. Call only while no frame renders. False when
    // the images could not be had (the renderer then has a 0 x 0 image); a
    // supersampled image too large for memory falls back to a lower factor, or to
    // none, and antialiasFactor tells which.
    bool Resize(unsigned width, unsigned height, int antialiasLevel);
    // Before anything a frame reads is changed for a new model (its settings, its
    // scene): refuses render requests from now on and returns once no frame renders.
    void BeginScenePreparation();
    // After the model is streamed in: bounding box, Embree scene, environment. Begins
    // the preparation if the caller has not; render requests are taken again after it.
    void FinishScene(void* window);
    // FinishScene has run: the scene is sealed, further intake is dropped.
    bool ScenePrepared() const;
    // False when the request was refused: a zero, parallel or non-finite camera, a
    // field of view outside (0, pi), an unknown mode, no prepared scene (before
    // FinishScene or while a scene is prepared), or no render thread could be started.
    bool RequestRender(const float eye[3], const float viewDirection[3], const float up[3], float fieldOfView,
                       const float pivot[3], RenderMode mode, std::uint8_t showProgress);
    bool Rerender(RenderMode mode);
    // Returns once no render thread runs.
    void StopRendering();
    // Any thread, without waiting: the frame under way, or the request not yet
    // taken up, ends unfinished at the pass's next check, as for a stop (a cancelled
    // job's frame). Later requests render as usual.
    void CancelFrame();
    void Shutdown();
    void ToneMap(std::uint8_t force);
    // Ray queries (RaytraceImplQueries.cpp).
    bool Pick(const int pixel[2], float outPoint[3], int* outGeometry, int* outPrimitive);
    void GetScreenRay(float scale, float outRight[3], float outUp[3]) const;
    float GetFieldOfView() const;
    static std::wstring AntialiasName(int level);
    static int GetCPUFeatures();

    // Copy of the camera members taken under the state lock.
    CameraSnapshot CurrentCamera() const;
    // Every accepted request is numbered; a frame rendered through all the passes of
    // its mode marks its number finished. A job that waits for a frame of its own
    // tells a finished one from one that a stop or a newer request cut short.
    std::uint64_t LastRequest() const;
    std::uint64_t LastFinishedFrame() const { return finishedFrame_.load(); }
    // Share of the current pass's tiles taken so far, 0 to 1 (currentPass tells which
    // pass; None, and 0, from a Resize until the next pass begins).
    float PassFraction() const;
    // Edge pixels of the last Antialias pass are valid for the image now shown.
    bool AntialiasValid() const { return antialiasValid.load(); }

    // ---- members, in the order of the renderer's table ----
    int threadCount = 1;
    std::atomic<RenderState> renderState{RenderState::Created};
    std::thread renderThread;
    std::atomic<std::uint8_t> showProgress{1};
    Sfmt19937 random{1234};
    std::atomic<std::uint8_t> interruptible{0};
    ManualResetEvent idleEvent{true};
    std::atomic<std::uint8_t> suppressCallbacks{0};

    // A cache line of its own: every tile taken writes it, and the workers keep
    // reading the members around it.
    alignas(64) std::atomic<int> tileCounter{-1};

    alignas(64) int antialiasFactor = 2;
    RenderImage image;
    RenderImage supersampledImage;
    RenderImage* currentImage = nullptr;
    double passStart = 0;
    std::vector<std::uint8_t> outputImage;  // B, G, R; rows outputPitch apart; row 0 at the bottom
    int outputPitch = 0;
    // The request (LastRequest's number) whose pass outputImage holds; 0 while it
    // holds none (from a Resize until a pass ends). Under outputLock.
    std::uint64_t outputRequest = 0;

    std::atomic<float> brightness{0.0f};
    std::atomic<float> contrast{0.0f};
    std::atomic<float> gamma{1.0f};
    std::vector<int> edgeMask;  // -1 marks a pixel the Antialias pass refines

    std::atomic<std::uint8_t> ambientOcclusion{1};
    std::atomic<std::uint8_t> useLEM{0};
    std::atomic<std::uint8_t> useLightMap{0};
    std::atomic<float> sunFactor{1.0f};
    std::atomic<float> ambientFactor{1.0f};
    std::atomic<float> pointFactor{1.0f};
    std::atomic<float> lemFactor{1.0f};
    std::atomic<std::uint8_t> useSkyColorForAmbient{0};

    RayPacketPool packetPool;
    RenderScene scene;

    // Camera members: written by RequestRender under the state lock; read them from
    // another thread than the requesting one through CurrentCamera().
    float eye[3] = {0, 0, 0};
    float viewDirection[3] = {0, 1, 0};
    float up[3] = {0, 0, 1};
    float fieldOfView = 1.0f;
    float pivot[3] = {0, 0, 0};

    CameraSnapshot cameraSnapshot;
    PendingRequest pendingRequest;
    std::atomic<RenderPass> currentPass{RenderPass::None};
    RenderMode currentMode = RenderMode::Quick;
    LightFactors factorSnapshot;

    SamplingTables samplingTables;

    // Guards renderState transitions, the pending request, the camera members and renderThread.
    mutable std::mutex stateLock;

    // The environment; null gives the constant backgroundColor.
    std::unique_ptr<RenderBackground> background;
    float backgroundColor[3] = {224.0f / 255.0f, 252.0f / 255.0f, 1.0f};

    std::atomic<RenderDoneCallback> renderDoneCallback{nullptr};
    std::atomic<RenderProgressCallback> renderProgressCallback{nullptr};
    std::atomic<RenderMessageCallback> renderMessageCallback{nullptr};

    // Held while outputImage is written; hold it to read outputImage outside RenderDoneCallback.
    std::mutex outputLock;
    // Largest float image Resize allocates, in bytes (default: half the physical memory).
    std::size_t imageMemoryLimit = 0;

    // ---- passes and tiles (RenderPasses.cpp) ----
    void BeginPass(RenderImage& target);
    void RenderTiles(int worker);
    // Runs the workers of one pass on currentImage and waits for them.
    void RunWorkers();
    bool MaskTileSubsamples(int column, int row) const;
    // The Antialias pass's edge mask from the output image, on the pass's workers; a
    // stop leaves it unfinished and the pass interrupted.
    void BuildEdgeMask();
    // ---- shading (PacketShading.cpp, LightShading.cpp, LEMLights.cpp) ----
    // Per frame, after the scene is committed and before the passes: the mesh views
    // the shading reads. Tests that shade packets themselves call it too.
    void PrepareShading();
    // Turns the intersected lanes of a packet into colour, weighted by their
    // throughput, with its transparency, mirror and glossy children. depth is 0 for a
    // primary packet; noGlossy is set inside glossy children. Runs on tile.worker's
    // packets only.
    void ShadePacket(RayPacket& packet, int depth, TileContext& tile, bool noGlossy);
    // Per hit lane: side, texture coordinates, material values, texture colour and
    // opacity, light-map colour, transparency kind and the media of a refraction.
    void FetchMaterials(RayPacket& packet, bool noGlossy);
    // The Quick pass's shading from the normals to FetchMaterials on the wide lanes
    // of the scene's vector path (QuickShading.h); false when no lane hit.
    bool FetchQuickMaterials(RayPacket& packet);
    // Glossy (and mirror) reflections of a packet with glossy lanes.
    void ShadeGlossy(RayPacket& packet, TileContext& tile);
    void AddAmbient(RayPacket& packet, TileContext& tile, int depth);
    // The ambient-occlusion rays of a packet's hit lanes; open is the share of the
    // hemisphere each lane sees (0.5 to 1).
    void CastAmbientOcclusionRays(const RayPacket& packet, TileContext& tile, float open[kPacketLanes]) const;
    void AddDirectLight(RayPacket& packet, TileContext& tile);
    void AddLEMLight(RayPacket& packet, TileContext& tile);
    // Once per model, from FinishScene: power and sample points of every light-emitting material.
    void SetupLEMLights();
    // Lanes that left the scene (t > 0, geometry id negative) take the background of
    // their direction times their throughput.
    void AddBackground(RayPacket& packet) const;
    // Environment colours of count unit directions: the background's, or without
    // one the constant background colour.
    void LookupEnvironment(int count, const float* x, const float* y, const float* z, float* r, float* g,
                           float* b) const;
    // Rays the last completed (or abandoned) pass cast.
    RayCounts LastPassRays() const;
    std::vector<ShadingMesh> shadingMeshes;

    // ---- scene intake (RaytraceImplIntake.cpp) ----
    // The intake runs on the IPC command thread between Init and FinishScene and acts
    // on `scene` (RenderScene.h: what is checked and what is dropped). FinishScene
    // calls scene.ComputeBoundingBox() then scene.Rebuild(); the render loop calls
    // scene.CommitFrame(viewDirection, fieldOfView / image height) before the passes.
    // The packet queries are free functions in RayQueries.h.
    int AppendMaterial(const float ambient[3], const float diffuse[3], const float specular[3], float diffuseFactor,
                       float specularExponent, float reflectance, int reflectionBlur, float refractionIndex,
                       int refractionBlur, float opacity, std::uint8_t hasTexture, const char* texturePath,
                       float bumpDepth);
    void AppendPointLight(const float color[3], const float position[3]);
    void AppendSpotLight(const float color[3], const float position[3], const float direction[3], float innerAngle,
                         float outerAngle);
    void AppendDirectionalLight(const float color[3], const float direction[3]);
    void AppendLEMLight(const float color[3], int triangleCount, const float* corners);
    void AppendFaces(int vertexCount, const float* vertices, int triangleCount, const std::int32_t* triangles);
    void StartBillboard();
    void StartStaticMesh();
    void EndBillboard(const float pivot[3], const float facing[3]);
    // ---- end of scene intake ----

    // ---- ray queries (RaytraceImplQueries.cpp) ----
    // One ray for walk-mode collisions (and Pick, with offset 0), cast as the scene's
    // path casts it; safe on any thread while frames render. A miss gives
    // geometryId kNoHit.
    void CastCollisionRay(const float origin[3], const float direction[3], float& t, float hitPoint[3], float offset,
                          float uv[2], int& geometryId, int& primitiveId) const;

private:
    void Init();
    bool ResizeImages(unsigned width, unsigned height, int antialiasLevel);
    // Ends the render thread and keeps new ones from starting until EndStop.
    void BeginStop();
    // Starts a request made meanwhile, or goes idle.
    void EndStop();
    void RenderThreadProc();
    // False when a pass of the mode was cut short or could not run.
    bool RunMode();
    // One pass and, when it completed, its tone map and (notify) RenderDoneCallback.
    // False when it was interrupted or could not run.
    bool RunPass(RenderPass pass, bool canInterrupt, bool notify);
    bool Interrupted() const;
    // The running pass is to end at its next check.
    bool PassAbandoned(bool canInterrupt) const;
    bool StartRenderThread();  // stateLock held
    CameraSnapshot CameraLocked() const;  // stateLock held
    void ReportProgress(float fraction) const;
    void ToneMapLocked(bool forced);
    void FreeImages();

    // Render thread is between its start and its last locked step; a stop waits for
    // the end of that (threadEnded_).
    bool threadRunning_ = false;
    std::condition_variable threadEnded_;
    // The request the render thread renders (render thread).
    std::uint64_t frameRequest_ = 0;
    // StopRendering calls under way; the render thread ends at its next check while
    // any are. The environment's update before a frame ends on stopWanted_: set by
    // a stop and by a cancel of the frame, cleared as the thread takes a request.
    int stopsPending_ = 0;
    std::atomic<bool> stopWanted_{false};
    bool shuttingDown_ = false;
    std::uint64_t lastRequest_ = 0;  // stateLock
    std::atomic<std::uint64_t> finishedFrame_{0};
    std::atomic<int> passTileCount_{0};
    // Between BeginScenePreparation and the end of FinishScene; and whether a scene was finished.
    bool preparing_ = false;
    bool scenePrepared_ = false;
    // Sub-samples per side of the allocated supersampled image (0: none); antialiasFactor
    // may be changed by the owner, this follows only Resize.
    int supersampledFactor_ = 0;
    // Held by the render thread while a pass writes image and while it tone-maps;
    // a forced tone map that cannot have it leaves the work to the pass's own tone map.
    std::mutex passLock_;
    // The pass's workers, kept from one pass to the next.
    WorkerTeam workerTeam_;
    std::atomic<bool> toneMapWanted_{false};
    std::atomic<bool> antialiasValid{false};
    std::atomic<bool> passInterrupted_{false};
    std::atomic<std::uint64_t> passPrimaryRays_{0};
    std::atomic<std::uint64_t> passSecondaryRays_{0};
    std::atomic<std::uint64_t> passOcclusionRays_{0};
    std::atomic<std::uint64_t> passShadowRays_{0};
    // The Quick pass needs no curve, so its workers tone-map each tile as they finish
    // it, into quickOutput_; the completed pass swaps that with outputImage instead
    // of a tone map of its own. tileOutput_ is quickOutput_ during such a pass, else null.
    std::vector<std::uint8_t> quickOutput_;
    std::uint8_t* tileOutput_ = nullptr;
    // Sizes quickOutput_ like outputImage; false when there is no output image or no memory.
    bool PrepareQuickOutput();

    // The tiles of the image in curve order, without the curve's cells outside it, so
    // that workers do not queue on the tile counter to skip them. One list per grid
    // size (image and supersampled image), kept while the size stays.
    struct CurveTiles {
        int tilesX = -1;
        int tilesY = -1;
        std::vector<CurveTile> tiles;
    };
    CurveTiles curveTiles_[2];
    const std::vector<CurveTile>* passTiles_ = nullptr;

    // The materials as FetchQuickMaterials reads them, and whether it serves this frame
    // (else the Quick pass takes the lane loops of the other passes); PrepareShading.
    QuickMaterialTable quickMaterials_;
    bool quickLanes_ = false;

    void ShadeTransparency(RayPacket& packet, int depth, TileContext& tile, bool noGlossy);
    void AddRays(const RayCounts& counts);
};

}  // namespace vl
