// The renderer's request state machine, mode sequences, passes and queries, on
// real render threads.

#include "renderer/RaytraceImpl.h"
#include "renderer/HilbertTiles.h"
#include "renderer/ToneMapping.h"
#include "SceneTestUtil.h"
#include "tests/support/MachineLoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vl {
namespace {

using namespace std::chrono_literals;

// A sky coloured by direction, so every camera gives its own image.
class DirectionSky : public RenderBackground {
public:
    void ColoursOf(int count, const float* x, const float* y, const float* z, float* r, float* g, float* b) const override {
        calls.fetch_add(1);
        for (int i = 0; i < count; ++i) {
            r[i] = 0.5f + 0.5f * x[i];
            g[i] = 0.5f + 0.5f * y[i];
            b[i] = 0.5f + 0.5f * z[i];
        }
    }
    mutable std::atomic<int> calls{0};
};

struct PassRecord {
    RenderPass pass;
    std::array<float, 3> view;
    const RaytraceImpl* renderer;  // the one the callback named
};

// What the render thread reported; the callbacks are plain function pointers.
struct Recorder {
    RaytraceImpl* renderer = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PassRecord> passes;
    std::vector<float> progress;
    std::function<void(int)> onDone;  // runs on the render thread, after recording
    std::function<void(float)> onProgress;  // the same

    static Recorder* current;

    static void Done(RaytraceImpl& renderer, double) {
        Recorder& r = *current;
        int index;
        {
            std::lock_guard lock(r.mutex);
            r.passes.push_back({renderer.currentPass.load(),
                                {renderer.cameraSnapshot.viewDirection[0], renderer.cameraSnapshot.viewDirection[1],
                                 renderer.cameraSnapshot.viewDirection[2]},
                                &renderer});
            index = static_cast<int>(r.passes.size()) - 1;
        }
        r.changed.notify_all();
        if (r.onDone) r.onDone(index);
    }
    static void Progress(float fraction) {
        {
            std::lock_guard lock(current->mutex);
            current->progress.push_back(fraction);
        }
        if (current->onProgress) current->onProgress(fraction);
    }
    std::vector<PassRecord> Passes() {
        std::lock_guard lock(mutex);
        return passes;
    }
    void WaitForPasses(std::size_t count) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return passes.size() >= count; }));
    }
};
Recorder* Recorder::current = nullptr;

// A one-shot gate the render thread waits on.
class Gate {
public:
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 20s, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

constexpr float kEye[3] = {0, 0, 0};
constexpr float kPivot[3] = {0, 0, 0};
constexpr float kUp[3] = {0, 0, 1};
constexpr float kViewA[3] = {1, 0, 0};
constexpr float kViewB[3] = {0, 1, 0};
constexpr float kViewC[3] = {-1, 0, 0};
constexpr float kQuarterTurn = 1.5707963f;

class RenderLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder.renderer = &renderer;
        Recorder::current = &recorder;
        auto sky = std::make_unique<DirectionSky>();
        this->sky = sky.get();
        renderer.background = std::move(sky);
        renderer.renderDoneCallback = &Recorder::Done;
        renderer.renderProgressCallback = &Recorder::Progress;
        ASSERT_TRUE(renderer.Resize(32, 24, 0));
        renderer.FinishScene(nullptr);
    }
    void TearDown() override {
        // A failed test must not leave the render thread waiting.
        gate.Open();
        entered.Open();
        renderer.Shutdown();
        Recorder::current = nullptr;
    }

    bool Request(const float* view, RenderMode mode, float fov = 1.0f) {
        return renderer.RequestRender(kEye, view, kUp, fov, kPivot, mode, 1);
    }
    void WaitIdle() { ASSERT_TRUE(renderer.idleEvent.WaitFor(20s)); }
    std::vector<std::uint8_t> Output() {
        std::lock_guard lock(renderer.outputLock);
        return renderer.outputImage;
    }
    static std::array<float, 3> View(const float* v) { return {v[0], v[1], v[2]}; }

    // State the render thread's callbacks use lives as long as the renderer.
    Recorder recorder;
    Gate gate;
    Gate entered;
    bool requested = false;
    RaytraceImpl renderer;
    DirectionSky* sky = nullptr;
};

TEST_F(RenderLoopTest, DoneCallbacksPerMode) {
    struct Case {
        RenderMode mode;
        std::vector<RenderPass> passes;
    };
    const Case cases[] = {
        {RenderMode::Quick, {RenderPass::Quick}},
        {RenderMode::Interactive, {RenderPass::Quick, RenderPass::Full, RenderPass::Antialias}},
        {RenderMode::SunPreviewThenFull, {RenderPass::SunOnly, RenderPass::Full, RenderPass::Antialias}},
        {RenderMode::SunPreview, {RenderPass::SunOnly}},
        {RenderMode::Full, {RenderPass::Full, RenderPass::Antialias}},
        {RenderMode::Final, {RenderPass::Antialias}},  // its Full pass is silent
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(recorder.mutex);
            recorder.passes.clear();
        }
        ASSERT_TRUE(Request(kViewA, c.mode));
        WaitIdle();
        std::vector<RenderPass> passes;
        for (const PassRecord& p : recorder.Passes()) passes.push_back(p.pass);
        EXPECT_EQ(passes, c.passes) << "mode " << static_cast<int>(c.mode);
        for (const PassRecord& p : recorder.Passes()) EXPECT_EQ(p.renderer, &renderer) << "the callback names its renderer";
        EXPECT_EQ(renderer.renderState, RenderState::Idle);
    }
}

TEST_F(RenderLoopTest, SuppressedCallbacksStillEndIdle) {
    renderer.suppressCallbacks = 1;
    ASSERT_TRUE(Request(kViewA, RenderMode::Interactive));
    WaitIdle();
    renderer.StopRendering();  // waits for the thread itself
    EXPECT_TRUE(recorder.Passes().empty());
    std::lock_guard lock(recorder.mutex);
    EXPECT_TRUE(recorder.progress.empty());
}

TEST_F(RenderLoopTest, LatestRequestReplacesThosePendingDuringAFrame) {
    recorder.onDone = [&](int index) {
        if (index == 0) {
            entered.Open();
            gate.Wait();
        }
    };
    ASSERT_TRUE(Request(kViewA, RenderMode::Quick));
    entered.Wait();  // the render thread is inside the frame's last callback
    ASSERT_TRUE(Request(kViewB, RenderMode::Quick));
    ASSERT_TRUE(Request(kViewC, RenderMode::Quick));
    gate.Open();
    recorder.WaitForPasses(2);
    WaitIdle();
    const auto passes = recorder.Passes();
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].view, View(kViewA));
    EXPECT_EQ(passes[1].view, View(kViewC));  // B is never rendered

    // The coalesced frame is the same as C rendered on its own.
    const auto coalesced = Output();
    recorder.onDone = nullptr;
    ASSERT_TRUE(Request(kViewA, RenderMode::Quick));
    WaitIdle();
    ASSERT_NE(Output(), coalesced);
    ASSERT_TRUE(Request(kViewC, RenderMode::Quick));
    WaitIdle();
    EXPECT_EQ(Output(), coalesced);
}

TEST_F(RenderLoopTest, RequestDuringInteractiveAbandonsItsFullPass) {
    recorder.onDone = [&](int index) {
        if (index == 0) gate.Wait();
    };
    ASSERT_TRUE(Request(kViewA, RenderMode::Interactive));
    recorder.WaitForPasses(1);
    ASSERT_TRUE(Request(kViewB, RenderMode::Interactive));
    gate.Open();
    recorder.WaitForPasses(4);
    WaitIdle();
    const auto passes = recorder.Passes();
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_EQ(passes[0].pass, RenderPass::Quick);
    EXPECT_EQ(passes[0].view, View(kViewA));
    EXPECT_EQ(passes[1].pass, RenderPass::Quick);  // the new frame starts over
    for (std::size_t i = 1; i < passes.size(); ++i) EXPECT_EQ(passes[i].view, View(kViewB));
}

TEST_F(RenderLoopTest, StopWhileIdleReturnsAtOnce) {
    renderer.StopRendering();
    EXPECT_EQ(renderer.renderState, RenderState::Idle);
    EXPECT_TRUE(renderer.idleEvent.IsSet());
    renderer.StopRendering();  // twice is harmless
    EXPECT_EQ(renderer.renderState, RenderState::Idle);
}

// A stop is a join: it returns once the done callback under way has returned, and
// the frame's later passes are cut.
TEST_F(RenderLoopTest, AStopWaitsForTheCallbackUnderWayAndCutsTheRest) {
    std::atomic<bool> returned{false};
    recorder.onDone = [&](int index) {
        if (index != 0) return;
        entered.Open();
        gate.Wait();
        returned = true;
    };
    ASSERT_TRUE(Request(kViewA, RenderMode::Full));
    entered.Wait();
    std::thread opener([&] {
        while (renderer.renderState != RenderState::StopRequested) std::this_thread::sleep_for(1ms);
        gate.Open();
    });
    renderer.StopRendering();
    opener.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(renderer.renderState, RenderState::Idle);
    EXPECT_TRUE(renderer.idleEvent.IsSet());
    EXPECT_EQ(recorder.Passes().size(), 1u);  // the Antialias pass was cut short
}

// The output image says which request's pass it holds: none after a Resize (a
// forced tone map of the cleared image adds none), the request's once its pass is
// mapped, also as the done callback runs.
TEST_F(RenderLoopTest, TheOutputTellsWhichRequestItHolds) {
    const auto outputRequest = [&] {
        std::lock_guard lock(renderer.outputLock);
        return renderer.outputRequest;
    };
    EXPECT_EQ(outputRequest(), 0u);
    std::vector<std::uint64_t> seen;
    recorder.onDone = [&](int) { seen.push_back(outputRequest()); };
    ASSERT_TRUE(Request(kViewA, RenderMode::Quick));
    WaitIdle();
    EXPECT_EQ(outputRequest(), renderer.LastRequest());
    ASSERT_TRUE(Request(kViewB, RenderMode::Interactive));
    WaitIdle();
    EXPECT_EQ(outputRequest(), renderer.LastRequest());
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2, 2, 2}));
    ASSERT_TRUE(renderer.Resize(40, 30, 0));
    EXPECT_EQ(outputRequest(), 0u);
    renderer.ToneMap(1);
    EXPECT_EQ(outputRequest(), 0u);
}

// A cancelled job's frame: even a Final frame, whose passes a new request does not
// cut, ends unfinished (asked from the render thread itself, so nothing waits for
// it), and the next request renders whole.
TEST_F(RenderLoopTest, CancelFrameEndsAFinalFrameUnfinishedWithoutWaiting) {
    recorder.onProgress = [&](float fraction) {
        if (fraction == 1.0f && !requested) {
            requested = true;
            renderer.CancelFrame();
        }
    };
    ASSERT_TRUE(Request(kViewA, RenderMode::Final));
    WaitIdle();
    EXPECT_TRUE(requested);
    EXPECT_EQ(renderer.renderState, RenderState::Idle);
    EXPECT_TRUE(recorder.Passes().empty());
    EXPECT_NE(renderer.LastFinishedFrame(), renderer.LastRequest());

    ASSERT_TRUE(Request(kViewB, RenderMode::Final));
    recorder.WaitForPasses(1);
    WaitIdle();
    EXPECT_EQ(renderer.LastFinishedFrame(), renderer.LastRequest());
    renderer.CancelFrame();  // idle: nothing to end
    EXPECT_EQ(renderer.renderState, RenderState::Idle);
}

// The environment's update before a frame (a sky rebuild takes seconds on a busy
// machine) ends once a stop is wanted, or the frame is cancelled (a movie's): the
// stop waits for it no longer, no pass of that frame runs, and the next frame
// updates it again.
TEST_F(RenderLoopTest, AStopOrACancelCutsTheEnvironmentsUpdateShort) {
    class SlowSky : public RenderBackground {
    public:
        void UpdateForFrame(RenderLight&, const std::atomic<bool>& stop) override {
            ++updates;
            const auto until = std::chrono::steady_clock::now() + 60s;
            while (hold && !stop && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
            sawStop = stop.load();
        }
        void ColoursOf(int count, const float*, const float*, const float*, float* r, float* g, float* b) const override {
            for (int i = 0; i < count; ++i) r[i] = g[i] = b[i] = 0.5f;
        }
        std::atomic<int> updates{0};
        std::atomic<bool> sawStop{false};
        std::atomic<bool> hold{true};
    };
    for (const bool cancel : {false, true}) {
        auto owned = std::make_unique<SlowSky>();
        SlowSky& slow = *owned;
        renderer.background = std::move(owned);
        ASSERT_TRUE(Request(kViewA, RenderMode::Quick));
        while (slow.updates == 0) std::this_thread::sleep_for(1ms);
        const auto start = std::chrono::steady_clock::now();
        if (cancel)
            renderer.CancelFrame();
        else
            renderer.StopRendering();
        ASSERT_TRUE(renderer.idleEvent.WaitFor(test::LoadBound(30s))) << "cancel " << cancel;
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::LoadBound(30s)) << "cancel " << cancel;
        EXPECT_TRUE(slow.sawStop) << "cancel " << cancel;
        EXPECT_EQ(renderer.renderState, RenderState::Idle);
        EXPECT_TRUE(recorder.Passes().empty());
        EXPECT_NE(renderer.LastFinishedFrame(), renderer.LastRequest());
    }
    // The next request is a frame of its own, not cut short by the last one's cancel.
    auto quick = std::make_unique<SlowSky>();
    quick->hold = false;
    renderer.background = std::move(quick);
    ASSERT_TRUE(Request(kViewA, RenderMode::Quick));
    WaitIdle();
    EXPECT_EQ(renderer.LastFinishedFrame(), renderer.LastRequest());
    EXPECT_FALSE(recorder.Passes().empty());
}

// A request made by another thread (the extension's camera) while the stop waits.
TEST_F(RenderLoopTest, RequestMadeDuringAStopIsRenderedAfterIt) {
    recorder.onDone = [&](int index) {
        if (index == 0) gate.Wait();
    };
    ASSERT_TRUE(Request(kViewA, RenderMode::Full));
    recorder.WaitForPasses(1);
    std::thread camera([&] {
        while (renderer.renderState != RenderState::StopRequested) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(Request(kViewB, RenderMode::Quick));
        gate.Open();
    });
    renderer.StopRendering();
    camera.join();
    recorder.WaitForPasses(2);
    WaitIdle();
    const auto passes = recorder.Passes();
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[1].pass, RenderPass::Quick);
    EXPECT_EQ(passes[1].view, View(kViewB));
}

TEST_F(RenderLoopTest, ShutdownDoesNotRestartARequestMadeDuringIt) {
    recorder.onDone = [&](int index) {
        if (index == 0) gate.Wait();
    };
    ASSERT_TRUE(Request(kViewA, RenderMode::Full));
    recorder.WaitForPasses(1);
    std::thread camera([&] {
        while (renderer.renderState != RenderState::StopRequested) std::this_thread::sleep_for(1ms);
        Request(kViewB, RenderMode::Quick);
        gate.Open();
    });
    renderer.Shutdown();
    camera.join();
    EXPECT_TRUE(renderer.idleEvent.IsSet());
    EXPECT_FALSE(Request(kViewA, RenderMode::Quick));
    EXPECT_EQ(recorder.Passes().size(), 1u);
}

TEST_F(RenderLoopTest, EveryPixelOfAPassIsWrittenWithItsOwnRay) {
    for (auto [width, height] : {std::pair{17u, 9u}, std::pair{1u, 1u}, std::pair{16u, 8u}}) {
        ASSERT_TRUE(renderer.Resize(width, height, 0));
        renderer.image.Fill(std::numeric_limits<float>::quiet_NaN());
        sky->calls = 0;
        ASSERT_TRUE(Request(kViewA, RenderMode::Quick));
        WaitIdle();
        const TileGrid grid = TileGrid::ForImage(static_cast<int>(width), static_cast<int>(height));
        EXPECT_EQ(sky->calls.load(), grid.tilesX * grid.tilesY);  // one packet per tile
        const CameraFrame& f = renderer.image.frame;
        for (int y = 0; y < renderer.image.height; ++y) {
            for (int x = 0; x < renderer.image.width; ++x) {
                float d[3];
                for (int i = 0; i < 3; ++i) d[i] = f.planeOrigin[i] + x * f.stepRight[i] + y * f.stepUp[i];
                const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                const float* pixel = renderer.image.Row(y) + 3 * x;
                for (int i = 0; i < 3; ++i)
                    ASSERT_NEAR(pixel[i], 0.5f + 0.5f * d[i] / length, 1e-5f) << width << "x" << height << " at " << x << "," << y;
            }
        }
    }
}

// The workers tone-map a Quick pass tile by tile; the bytes must be those of the
// whole image mapped at once, edge tiles and a frame after another included.
TEST_F(RenderLoopTest, QuickPassBytesAreTheToneMapOfItsImage) {
    for (auto [width, height] : {std::pair{17u, 9u}, std::pair{1u, 1u}, std::pair{40u, 24u}}) {
        ASSERT_TRUE(renderer.Resize(width, height, 0));
        for (const float* view : {kViewA, kViewC}) {
            ASSERT_TRUE(Request(view, RenderMode::Quick));
            WaitIdle();
            std::vector<std::uint8_t> expected(renderer.outputImage.size(), 0);
            ToneMapQuick(renderer.image, expected.data(), renderer.outputPitch);
            EXPECT_EQ(Output(), expected) << width << "x" << height;
        }
    }
}

TEST_F(RenderLoopTest, CameraFrameOfASquareQuarterTurnView) {
    ASSERT_TRUE(renderer.Resize(64, 64, 0));
    ASSERT_TRUE(Request(kViewA, RenderMode::Quick, kQuarterTurn));
    WaitIdle();
    const CameraFrame& f = renderer.image.frame;
    // d - r - u with r = view x up = -y: the corner of pixel (0, 0), no half-pixel offset.
    EXPECT_NEAR(f.planeOrigin[0], 1.0f, 1e-5f);
    EXPECT_NEAR(f.planeOrigin[1], 1.0f, 1e-5f);
    EXPECT_NEAR(f.planeOrigin[2], -1.0f, 1e-5f);
    float right[3], upStep[3];
    renderer.GetScreenRay(2.0f, right, upStep);
    EXPECT_NEAR(right[1], -2.0f * 2.0f / 64.0f, 1e-6f);
    EXPECT_NEAR(upStep[2], 2.0f * 2.0f / 64.0f, 1e-6f);
    EXPECT_FLOAT_EQ(renderer.GetFieldOfView(), kQuarterTurn);
}

TEST_F(RenderLoopTest, UnusableCamerasAreRefused) {
    const float zero[3] = {0, 0, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float nanView[3] = {nan, 0, 0};
    const float alongUp[3] = {0, 0, 2};
    struct Case {
        const float* view;
        const float* up;
        float fov;
        int mode;
    };
    const Case cases[] = {{zero, kUp, 1.0f, 0},     {kViewA, zero, 1.0f, 0},   {nanView, kUp, 1.0f, 0},
                          {alongUp, kUp, 1.0f, 0},  {kViewA, kUp, 0.0f, 0},    {kViewA, kUp, 3.1416f, 0},
                          {kViewA, kUp, nan, 0},    {kViewA, kUp, 1.0f, 6},    {kViewA, kUp, 1.0f, -1}};
    for (const Case& c : cases) {
        EXPECT_FALSE(renderer.RequestRender(kEye, c.view, c.up, c.fov, kPivot, static_cast<RenderMode>(c.mode), 1));
        EXPECT_TRUE(renderer.idleEvent.IsSet());
    }
    EXPECT_TRUE(recorder.Passes().empty());
    // A request normalises the vectors it keeps.
    const float longView[3] = {0, 3, 0};
    const float longUp[3] = {0, 0, 5};
    ASSERT_TRUE(renderer.RequestRender(kEye, longView, longUp, 1.0f, kPivot, RenderMode::Quick, 1));
    WaitIdle();
    const CameraSnapshot camera = renderer.CurrentCamera();
    EXPECT_FLOAT_EQ(camera.viewDirection[1], 1.0f);
    EXPECT_FLOAT_EQ(camera.up[2], 1.0f);
}

TEST_F(RenderLoopTest, SameCameraGivesTheSameImage) {
    ASSERT_TRUE(Request(kViewA, RenderMode::Full));
    WaitIdle();
    const auto first = Output();
    ASSERT_TRUE(Request(kViewB, RenderMode::Full));
    WaitIdle();
    ASSERT_TRUE(renderer.Rerender(RenderMode::Full));
    WaitIdle();
    ASSERT_NE(Output(), first);
    ASSERT_TRUE(Request(kViewA, RenderMode::Full));
    WaitIdle();
    EXPECT_EQ(Output(), first);
}

TEST_F(RenderLoopTest, ResizeSetsFactorPitchAndBuffers) {
    struct Case {
        unsigned width;
        int level, factor, pitch;
    };
    const Case cases[] = {{1, 0, 2, 4}, {4, 1, 4, 12}, {5, -1, 4, 16}, {5, 2, 8, 16}, {5, 5, 2, 16}, {5, -1, 2, 16}};
    for (const Case& c : cases) {
        ASSERT_TRUE(renderer.Resize(c.width, 3, c.level));
        EXPECT_EQ(renderer.antialiasFactor, c.factor) << "level " << c.level;
        EXPECT_EQ(renderer.outputPitch, c.pitch);
        EXPECT_EQ(renderer.outputImage.size(), static_cast<std::size_t>(c.pitch) * 3);
        EXPECT_EQ(renderer.edgeMask.size(), c.width * 3);
        EXPECT_EQ(renderer.supersampledImage.width, static_cast<int>(c.width) * c.factor);
    }
    EXPECT_EQ(RaytraceImpl::AntialiasName(0), L"4x");
    EXPECT_EQ(RaytraceImpl::AntialiasName(-1), L"4x");
    EXPECT_EQ(RaytraceImpl::AntialiasName(3), L"4x");
    EXPECT_EQ(RaytraceImpl::AntialiasName(1), L"16x");
    EXPECT_EQ(RaytraceImpl::AntialiasName(2), L"64x");
}

// A job that resizes and renders reads its own passes' progress from the start:
// after a Full frame's antialias pass, a resize leaves no pass and no share.
TEST_F(RenderLoopTest, ResizeLeavesNoPassToReadTheProgressOf) {
    ASSERT_TRUE(Request(kViewA, RenderMode::Full));
    WaitIdle();
    EXPECT_EQ(renderer.currentPass.load(), RenderPass::Antialias);
    EXPECT_GT(renderer.PassFraction(), 0.9f);
    ASSERT_TRUE(renderer.Resize(40, 30, 1));
    EXPECT_EQ(renderer.currentPass.load(), RenderPass::None);
    EXPECT_EQ(renderer.PassFraction(), 0.0f);
}

TEST_F(RenderLoopTest, SupersampledImageBeyondMemoryFallsBack) {
    // Room for 4x4 sub-samples of a 64 x 64 image, not for 8x8.
    RenderImage probe;
    ASSERT_TRUE(probe.Allocate(256, 256, std::numeric_limits<std::size_t>::max()));
    renderer.imageMemoryLimit = probe.Bytes();
    ASSERT_TRUE(renderer.Resize(64, 64, 2));
    EXPECT_EQ(renderer.antialiasFactor, 4);
    EXPECT_EQ(renderer.supersampledImage.width, 256);

    // Room for the image only: no antialiasing, but Final still reports its frame.
    RenderImage small;
    ASSERT_TRUE(small.Allocate(64, 64, std::numeric_limits<std::size_t>::max()));
    renderer.imageMemoryLimit = small.Bytes();
    ASSERT_TRUE(renderer.Resize(64, 64, 0));
    EXPECT_EQ(renderer.supersampledImage.pixels, nullptr);
    ASSERT_TRUE(Request(kViewA, RenderMode::Final));
    WaitIdle();
    ASSERT_EQ(recorder.Passes().size(), 1u);
    EXPECT_EQ(recorder.Passes()[0].pass, RenderPass::Full);

    // No room at all: a failed Resize leaves an empty image that renders nothing.
    renderer.imageMemoryLimit = 1000;
    EXPECT_FALSE(renderer.Resize(64, 64, 0));
    EXPECT_EQ(renderer.image.pixels, nullptr);
    EXPECT_TRUE(renderer.outputImage.empty());
    ASSERT_TRUE(Request(kViewA, RenderMode::Interactive));
    WaitIdle();
    EXPECT_FALSE(renderer.Resize(100000, 10, 0));  // wider than any window
}

TEST_F(RenderLoopTest, ZeroSizeImagesRenderNothing) {
    for (auto [w, h] : {std::pair{0u, 0u}, std::pair{0u, 7u}, std::pair{7u, 0u}}) {
        ASSERT_TRUE(renderer.Resize(w, h, 0));
        ASSERT_TRUE(Request(kViewA, RenderMode::Interactive));
        WaitIdle();
        EXPECT_EQ(renderer.outputPitch * static_cast<int>(h), static_cast<int>(renderer.outputImage.size()));
        renderer.ToneMap(1);
    }
}

class SceneRenderTest : public RenderLoopTest {
protected:
    void SetUp() override {
        recorder.renderer = &renderer;
        Recorder::current = &recorder;
        renderer.renderDoneCallback = &Recorder::Done;
        ShowThePane(renderer);
    }
    // A pane 100 units ahead, 100 wide, seen by a quarter-turn view, in a 64 x 64 image.
    static void ShowThePane(RaytraceImpl& target) {
        target.background = std::make_unique<DirectionSky>();
        ASSERT_TRUE(target.Resize(64, 64, 0));
        const int material = test::AddPlainMaterial(target.scene);
        test::AddPaneAtX(target.scene, 100.0f, 50.0f, test::Word(material, material));
        target.FinishScene(nullptr);
    }
};

TEST_F(SceneRenderTest, PickFindsThePaneOrReportsTheBackground) {
    for (const VectorPath path : test::MachinePaths()) {
        SCOPED_TRACE(test::PathName(path));
        std::unique_ptr<RaytraceImpl> onPath;
        {
            const test::PathLimit limit(path);
            onPath = std::make_unique<RaytraceImpl>();
        }
        ShowThePane(*onPath);
        ASSERT_TRUE(onPath->RequestRender(kEye, kViewA, kUp, kQuarterTurn, kPivot, RenderMode::Quick, 1));
        ASSERT_TRUE(onPath->idleEvent.WaitFor(20s));
        const int centre[2] = {32, 32};
        float point[3];
        int geometry = -5, primitive = -5;
        ASSERT_TRUE(onPath->Pick(centre, point, &geometry, &primitive));
        EXPECT_EQ(geometry, 0);
        EXPECT_GE(primitive, 0);
        EXPECT_NEAR(point[0], 100.0f, 1e-3f);
        EXPECT_NEAR(point[1], 0.0f, 1e-3f);
        EXPECT_NEAR(point[2], 0.0f, 1e-3f);

        const int corner[2] = {0, 0};
        primitive = -5;
        EXPECT_FALSE(onPath->Pick(corner, point, &geometry, &primitive));
        EXPECT_EQ(geometry, -1);
        EXPECT_EQ(primitive, -5);
        const float s = 1.0f / std::sqrt(3.0f);
        EXPECT_NEAR(point[0], s, 1e-5f);  // one unit from the eye towards the corner
        EXPECT_NEAR(point[1], s, 1e-5f);
        EXPECT_NEAR(point[2], -s, 1e-5f);
    }
}

TEST_F(SceneRenderTest, ForcedToneMapUsesOnlyCurrentAntialiasing) {
    renderer.gamma = 1.5f;
    ASSERT_TRUE(Request(kViewA, RenderMode::Full, kQuarterTurn));
    WaitIdle();
    ASSERT_TRUE(renderer.AntialiasValid());
    const auto antialiased = Output();
    renderer.ToneMap(1);
    EXPECT_EQ(Output(), antialiased);

    // The pane's border was refined: the plain curve differs there.
    std::vector<std::uint8_t> plain(antialiased.size());
    const ToneCurve curve = ToneCurve::From(0, 0, 1.5f);
    ToneMapCurve(renderer.image, curve, nullptr, 2, nullptr, plain.data(), renderer.outputPitch);
    EXPECT_NE(plain, antialiased);

    // A later frame without an Antialias pass leaves no stale sub-samples behind.
    const float turned[3] = {1, 0.2f, 0};
    ASSERT_TRUE(renderer.RequestRender(kEye, turned, kUp, kQuarterTurn, kPivot, RenderMode::SunPreview, 1));
    WaitIdle();
    EXPECT_FALSE(renderer.AntialiasValid());
    const auto preview = Output();
    renderer.ToneMap(1);
    EXPECT_EQ(Output(), preview);
    ToneMapCurve(renderer.image, curve, nullptr, 2, nullptr, plain.data(), renderer.outputPitch);
    EXPECT_EQ(plain, preview);
}

TEST_F(SceneRenderTest, AntialiasPassTracesOnlyEdgeTiles) {
    ASSERT_TRUE(renderer.Resize(64, 64, 2));  // 8x8 sub-samples: one tile per image pixel
    // What the sub-samples held before: the pass writes only the tiles it traces.
    constexpr float kUntouched = -7.0f;
    renderer.supersampledImage.Fill(kUntouched);
    ASSERT_TRUE(Request(kViewA, RenderMode::Full, kQuarterTurn));
    WaitIdle();
    int edges = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool edge = renderer.edgeMask[static_cast<std::size_t>(y * 64 + x)] == -1;
            edges += edge;
            EXPECT_EQ(renderer.MaskTileSubsamples(x, y), !edge);
            const float* sub = renderer.supersampledImage.Row(8 * y) + 3 * 8 * x;
            if (edge) {
                EXPECT_GT(sub[0] + sub[1] + sub[2], 0.0f);
            } else {
                EXPECT_EQ(sub[0] + sub[1] + sub[2], 3 * kUntouched);
            }
        }
    }
    EXPECT_GT(edges, 0);
    EXPECT_LT(edges, 64 * 64 / 2);
}

// Billboards whose texels are all cut out, behind one another and behind and
// before panes of glass, in front of a bright sky: every frame a moving camera
// gets, each of its passes included, shows the sky through them, never a dark cut-out.
class CutOutRenderTest : public RenderLoopTest {
protected:
    class BrightSky : public RenderBackground {
    public:
        void ColoursOf(int count, const float*, const float*, const float*, float* r, float* g, float* b) const override {
            for (int i = 0; i < count; ++i) r[i] = g[i] = b[i] = 0.9f;
        }
    };

    void SetUp() override {
        recorder.renderer = &renderer;
        Recorder::current = &recorder;
        renderer.background = std::make_unique<BrightSky>();
        renderer.renderDoneCallback = &Recorder::Done;
        ASSERT_TRUE(renderer.Resize(64, 64, 0));
        const std::string clear = folder.File("clear.png");
        test::WriteSolidPng(clear, 8, 8, {0, 0, 0, 0});
        const int leaves = test::AddTexturedMaterial(renderer.scene, clear);
        const int glass = test::AddPlainMaterial(renderer.scene, 0.3f);
        // Seen from the origin along +x, on the left a billboard before a pane, on the
        // right a pane alone, and a large billboard behind them all.
        test::AddPaneAtX(renderer.scene, 100.0f, 20.0f, test::Word(leaves, leaves), true, 30.0f);
        test::AddPaneAtX(renderer.scene, 150.0f, 25.0f, test::Word(glass, glass), false, 30.0f);
        test::AddPaneAtX(renderer.scene, 100.0f, 20.0f, test::Word(glass, glass), false, -30.0f);
        test::AddPaneAtX(renderer.scene, 250.0f, 120.0f, test::Word(leaves, leaves), true);
        renderer.FinishScene(nullptr);
        recorder.onDone = [this](int) {
            std::lock_guard lock(framesLock);
            frames.push_back({renderer.currentPass.load(), Output()});
        };
    }

    struct Frame {
        RenderPass pass;
        std::vector<std::uint8_t> bytes;
    };
    test::TempFolder folder;
    std::mutex framesLock;
    std::vector<Frame> frames;
};

TEST_F(CutOutRenderTest, MovingFramesShowTheSkyThroughCutOuts) {
    for (RenderMode mode : {RenderMode::Quick, RenderMode::Interactive, RenderMode::SunPreview}) {
        frames.clear();
        // The camera walks sideways and turns; the billboards turn after it.
        for (int step = 0; step < 3; ++step) {
            const float eye[3] = {0.0f, 10.0f * static_cast<float>(step - 1), 0.0f};
            const float view[3] = {1.0f, -0.1f * static_cast<float>(step - 1), 0.0f};
            ASSERT_TRUE(renderer.RequestRender(eye, view, kUp, kQuarterTurn, kPivot, mode, 1));
            WaitIdle();
        }
        std::lock_guard lock(framesLock);
        ASSERT_GE(frames.size(), 3u);
        for (const Frame& frame : frames) {
            int dark = 0;
            for (int y = 0; y < renderer.image.height; ++y) {
                const std::uint8_t* row = frame.bytes.data() + static_cast<std::size_t>(y) * renderer.outputPitch;
                for (int x = 0; x < renderer.image.width; ++x) {
                    const std::uint8_t* bgr = row + 3 * x;
                    dark += std::max({bgr[0], bgr[1], bgr[2]}) < 128;
                }
            }
            EXPECT_EQ(dark, 0) << "mode " << static_cast<int>(mode) << ", pass " << static_cast<int>(frame.pass);
        }
    }
}

}  // namespace
}  // namespace vl
