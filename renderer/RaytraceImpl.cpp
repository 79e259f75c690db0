#include "renderer/RaytraceImpl.h"

#include "platform/thread/ThreadPlatform.h"
#include "renderer/ToneMapping.h"

#include <FreeImage.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

namespace vl {
namespace {

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

bool Finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// A camera that gives finite rays: finite values, nonzero view and up vectors that
// are not parallel, a field of view strictly between 0 and pi.
bool UsableCamera(const float eye[3], const float view[3], const float up[3], float fieldOfView, const float pivot[3]) {
    if (!Finite3(eye) || !Finite3(view) || !Finite3(up) || !Finite3(pivot) || !std::isfinite(fieldOfView)) return false;
    if (!(fieldOfView > 0.0f) || !(fieldOfView < 3.14159265f)) return false;
    const float viewLength = Length(view);
    const float upLength = Length(up);
    if (!(viewLength > 0.0f) || !(upLength > 0.0f) || !std::isfinite(viewLength) || !std::isfinite(upLength)) return false;
    const float right[3] = {view[1] * up[2] - view[2] * up[1], view[2] * up[0] - view[0] * up[2],
                            view[0] * up[1] - view[1] * up[0]};
    return Length(right) > 1e-6f * viewLength * upLength;
}

bool KnownMode(RenderMode mode) {
    const int value = static_cast<int>(mode);
    return value >= static_cast<int>(RenderMode::Quick) && value <= static_cast<int>(RenderMode::Final);
}

}  // namespace

void TileContext::SeedRandom() {
    const std::uint32_t key[2] = {1234u, static_cast<std::uint32_t>(cell)};
    random_.SeedByArray(key, 2);
    randomSeeded_ = true;
}

RaytraceImpl::RaytraceImpl() {
    scene.Init();
    FreeImage_Initialise(FALSE);
    const std::size_t memory = platform::PhysicalMemoryBytes();
    imageMemoryLimit = memory > 0 ? memory / 2 : std::numeric_limits<std::size_t>::max();
    Init();
}

RaytraceImpl::~RaytraceImpl() {
    // The owner shuts down first; a thread still running would use freed members.
    {
        std::lock_guard lock(stateLock);
        shuttingDown_ = true;
    }
    StopRendering();
    FreeImages();
    packetPool.Free();
    background.reset();
    FreeImage_DeInitialise();
    scene.Exit();
}

void RaytraceImpl::Init() {
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    threadCount = static_cast<int>(std::min<unsigned>(processors, kMaxWorkers));
    renderState = RenderState::Created;
    idleEvent.Set();
    currentImage = nullptr;

    // A smaller pool still renders (the shading recursion needs far fewer packets
    // than 1024 at once); no pool at all leaves every pass empty.
    if (!packetPool.Allocate(threadCount)) packetPool.Allocate(threadCount, 64);
    renderDoneCallback = nullptr;
    renderProgressCallback = nullptr;
    renderMessageCallback = nullptr;

    samplingTables.coneSamples = SamplingTables::SharedConeSamples();
    random.Seed(1234);
    samplingTables.BuildOcclusionDirections(random);

    scene.Clear();
    const float sunColor[3] = {10000.0f, 10000.0f, 10000.0f};
    const float sunDirection[3] = {10000.0f, 10000.0f, 10000.0f};
    AppendDirectionalLight(sunColor, sunDirection);

    BuildLog2Table();
}

bool RaytraceImpl::Resize(unsigned width, unsigned height, int antialiasLevel) {
    // Owners stop rendering first; should a request slip in, it waits until the
    // images are whole again instead of rendering into freed memory.
    BeginStop();
    const bool ok = ResizeImages(width, height, antialiasLevel);
    EndStop();
    return ok;
}

bool RaytraceImpl::ResizeImages(unsigned width, unsigned height, int antialiasLevel) {
    std::lock_guard passGuard(passLock_);
    std::lock_guard outputGuard(outputLock);
    FreeImages();
    // No pass has run on the new images: a job's gauge must not read the last frame's
    // (a capture after the view's antialias pass began at three quarters).
    currentPass = RenderPass::None;
    passTileCount_ = 0;
    tileCounter = -1;
    int factor = 2;
    if (antialiasLevel == 1) factor = 4;
    else if (antialiasLevel == 2) factor = 8;
    else if (antialiasLevel == -1) factor = (antialiasFactor == 4 || antialiasFactor == 8) ? antialiasFactor : 2;
    antialiasFactor = factor;

    bool ok = width <= kMaxImageSide && height <= kMaxImageSide &&
              image.Allocate(static_cast<int>(width), static_cast<int>(height), imageMemoryLimit);
    if (ok) {
        image.Fill(0.0f);
        try {
            outputPitch = OutputPitch(image.width);
            outputImage.assign(static_cast<std::size_t>(outputPitch) * static_cast<std::size_t>(image.height), 0);
            edgeMask.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (!ok) {
        FreeImages();
        return false;
    }
    // The supersampled image of a large window at 64x runs to gigabytes: step down
    // the factor until it fits, or go without antialiasing.
    supersampledFactor_ = 0;
    for (int f = factor; f >= 2; f /= 2) {
        if (supersampledImage.Allocate(image.width * f, image.height * f, imageMemoryLimit)) {
            supersampledFactor_ = f;
            antialiasFactor = f;
            break;
        }
    }
    return true;
}

void RaytraceImpl::FreeImages() {
    outputRequest = 0;
    image.Free();
    supersampledImage.Free();
    supersampledFactor_ = 0;
    outputImage = {};
    outputPitch = 0;
    edgeMask = {};
    antialiasValid = false;
}

void RaytraceImpl::BeginScenePreparation() {
    {
        std::lock_guard lock(stateLock);
        preparing_ = true;
    }
    // The render thread reads the scene, the background and the settings; a host
    // that exports again while a frame renders must not change them under it.
    StopRendering();
}

void RaytraceImpl::FinishScene(void* window) {
    bool begun;
    {
        std::lock_guard lock(stateLock);
        begun = preparing_;
    }
    if (!begun) BeginScenePreparation();
    scene.ComputeBoundingBox();
    scene.Rebuild();
    SetupLEMLights();
    PrepareShading();
    if (background) background->Prepare(window);
    std::lock_guard lock(stateLock);
    preparing_ = false;
    scenePrepared_ = true;
}

bool RaytraceImpl::ScenePrepared() const {
    std::lock_guard lock(stateLock);
    return scenePrepared_;
}

bool RaytraceImpl::RequestRender(const float eyeIn[3], const float viewIn[3], const float upIn[3], float fov,
                                 const float pivotIn[3], RenderMode mode, std::uint8_t progress) {
    if (!UsableCamera(eyeIn, viewIn, upIn, fov, pivotIn) || !KnownMode(mode)) return false;
    std::lock_guard lock(stateLock);
    if (shuttingDown_ || preparing_ || !scenePrepared_) return false;
    random.Seed(1234);
    showProgress = progress;
    const float viewLength = Length(viewIn);
    const float upLength = Length(upIn);
    for (int i = 0; i < 3; ++i) {
        eye[i] = eyeIn[i];
        viewDirection[i] = viewIn[i] / viewLength;
        up[i] = upIn[i] / upLength;
        pivot[i] = pivotIn[i];
    }
    fieldOfView = fov;
    pendingRequest.mode = mode;
    ++lastRequest_;
    pendingRequest.factors = LightFactors{sunFactor, ambientFactor, pointFactor, lemFactor, useSkyColorForAmbient};
    renderState = RenderState::Requested;
    idleEvent.Reset();
    // A running thread takes the request up at its next check; while a stop is under
    // way, StopRendering starts a thread for it once the old one has ended.
    if (threadRunning_ || stopsPending_ > 0) return true;
    return StartRenderThread();
}

bool RaytraceImpl::Rerender(RenderMode mode) {
    const CameraSnapshot camera = CurrentCamera();
    return RequestRender(camera.eye, camera.viewDirection, camera.up, camera.fieldOfView, camera.pivot, mode, 1);
}

bool RaytraceImpl::StartRenderThread() {
    if (renderThread.joinable()) renderThread.join();  // it has passed its last locked step
    try {
        renderThread = std::thread(&RaytraceImpl::RenderThreadProc, this);
    } catch (const std::system_error&) {
        // No thread will take the request: waiters must not hang on idleEvent.
        renderState = RenderState::Idle;
        idleEvent.Set();
        return false;
    }
    threadRunning_ = true;
    return true;
}

std::uint64_t RaytraceImpl::LastRequest() const {
    std::lock_guard lock(stateLock);
    return lastRequest_;
}

CameraSnapshot RaytraceImpl::CurrentCamera() const {
    std::lock_guard lock(stateLock);
    return CameraLocked();
}

CameraSnapshot RaytraceImpl::CameraLocked() const {
    return MakeCameraSnapshot(eye, viewDirection, up, fieldOfView, pivot);
}

void RaytraceImpl::ReportProgress(float fraction) const {
    if (suppressCallbacks) return;
    if (RenderProgressCallback callback = renderProgressCallback) callback(fraction);
}

void RaytraceImpl::RenderThreadProc() {
    std::unique_lock lock(stateLock);
    // A stop or the absence of a request ends the thread; the test and the change
    // to Rendering happen under one lock, so neither a stop nor a request is lost.
    while (stopsPending_ == 0 && renderState == RenderState::Requested) {
        // A cancel of the last frame is over: this request is a frame of its own.
        stopWanted_ = false;
        cameraSnapshot = CameraLocked();
        frameRequest_ = lastRequest_;
        currentMode = pendingRequest.mode;
        factorSnapshot = pendingRequest.factors;
        image.passSeconds = 0;
        supersampledImage.passSeconds = 0;
        ComputeCameraFrame(cameraSnapshot, image.width, image.height, image.frame);
        ComputeCameraFrame(cameraSnapshot, supersampledImage.width, supersampledImage.height, supersampledImage.frame);
        renderState = RenderState::Rendering;
        lock.unlock();

        // Outside the lock: a progress handler that waits for the GUI thread must not
        // block a request made from the GUI thread.
        ReportProgress(0.33f);
        if (background && !scene.lights.empty()) background->UpdateForFrame(scene.lights[0], stopWanted_);
        // A stop cut the environment short: no pass of this frame, which the loop leaves.
        if (stopWanted_) {
            lock.lock();
            continue;
        }
        ReportProgress(0.66f);
        const float footprint = image.height > 0 ? cameraSnapshot.fieldOfView / static_cast<float>(image.height) : 0.0f;
        scene.CommitFrame(cameraSnapshot.viewDirection, footprint);
        PrepareShading();
        ReportProgress(1.0f);

        if (RunMode()) finishedFrame_ = frameRequest_;
        lock.lock();
    }
    threadRunning_ = false;
    // A request that arrived during a stop stays pending; StopRendering starts it.
    if (renderState != RenderState::Requested) {
        renderState = RenderState::Idle;
        idleEvent.Set();
    }
    threadEnded_.notify_all();
}

void RaytraceImpl::CancelFrame() {
    std::lock_guard lock(stateLock);
    // The render thread's loop ends on it, and goes idle, as a stop leaves it; the
    // environment's update before the frame ends too.
    if (renderState == RenderState::Requested || renderState == RenderState::Rendering) {
        renderState = RenderState::StopRequested;
        stopWanted_ = true;
    }
}

void RaytraceImpl::StopRendering() {
    BeginStop();
    EndStop();
}

void RaytraceImpl::BeginStop() {
    std::unique_lock lock(stateLock);
    ++stopsPending_;
    stopWanted_ = true;
    renderState = RenderState::StopRequested;
    // The render thread waits for nobody: it ends at the pass's next check.
    threadEnded_.wait(lock, [this] { return !threadRunning_; });
    if (renderThread.joinable()) renderThread.join();
}

void RaytraceImpl::EndStop() {
    std::lock_guard lock(stateLock);
    if (--stopsPending_ > 0) return;
    stopWanted_ = false;
    if (renderState == RenderState::Requested && !shuttingDown_) {
        // Made while the stop was under way: rendered now rather than lost.
        StartRenderThread();
    } else {
        renderState = RenderState::Idle;
        idleEvent.Set();
    }
}

void RaytraceImpl::Shutdown() {
    {
        std::lock_guard lock(stateLock);
        shuttingDown_ = true;
    }
    StopRendering();
    {
        std::lock_guard passGuard(passLock_);
        std::lock_guard outputGuard(outputLock);
        FreeImages();
    }
    background.reset();
    packetPool.Free();
    scene.Clear();
}

float RaytraceImpl::GetFieldOfView() const {
    std::lock_guard lock(stateLock);
    return fieldOfView;
}

std::wstring RaytraceImpl::AntialiasName(int level) {
    if (level == 1) return L"16x";
    if (level == 2) return L"64x";
    return L"4x";
}

}  // namespace vl
