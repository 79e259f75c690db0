// The light solver's set-up and page runs: the sky directions, the inputs,
// the texels a page writes and its bytes, repeatability, Cancel and failures.

#include "SolverScene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace vl::lm {
namespace {

using test::AddBox;
using test::AddPane;
using test::AddPlainMaterial;
using test::EmptyPage;
using test::RunPage;
using test::SetTexel;
using test::TexelColor;

TEST(LightingSetup, DirectionsFromTheSolversOwnRand) {
    Lighting lighting;
    ASSERT_EQ(lighting.directions.size(), 10000u);
    ASSERT_EQ(lighting.rayLengths.size(), 10000u);
    // rand from seed 1 answers 41, 18467, 6334 (outside the ball, dropped), then
    // 26500, 19169, 15724: the first direction.
    const double x = 26500 / 32768.0 * 2 - 1, y = 19169 / 32768.0 * 2 - 1, z = 15725 / 32769.0;
    const double length = std::sqrt(x * x + y * y + z * z);
    EXPECT_NEAR(lighting.directions[0][0], x / length, 1e-6);
    EXPECT_NEAR(lighting.directions[0][1], y / length, 1e-6);
    EXPECT_NEAR(lighting.directions[0][2], z / length, 1e-6);
    EXPECT_NEAR(lighting.rayLengths[0], 20 * length, 1e-5);
    for (std::size_t i = 0; i < lighting.directions.size(); ++i) {
        const Float3& d = lighting.directions[i];
        ASSERT_GT(d[2], 0.0f);
        ASSERT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f, 1e-5f);
        ASSERT_GT(lighting.rayLengths[i], 0.0f);
        ASSERT_LT(lighting.rayLengths[i], 20.0f);
    }
    EXPECT_GE(lighting.threadCount, 1);
    EXPECT_LE(lighting.threadCount, Lighting::kMaxThreads);
}

TEST(LightingSetup, AddTrianglesOffsetsVertexNumbersByThoseHeld) {
    Lighting lighting;
    std::vector<float> vertices(7 * 10, 0.0f);
    for (int i = 0; i < 7; ++i) vertices[i * 10 + 5] = 2.0f;  // normals (0, 0, 2)
    vertices[6] = 0.25f, vertices[7] = 0.75f;                   // first vertex's UV
    const std::int32_t first[4] = {0, 1, 2, 7};
    const std::int32_t second[8] = {0, 1, 2, 3, 3, 2, 1, 4};
    lighting.AddTriangles(3, vertices.data(), 1, first);
    lighting.AddTriangles(4, vertices.data() + 30, 2, second);
    const std::vector<std::int32_t> input = {0, 1, 2, 7, 0, 3, 4, 5, 3, 0, 6, 5, 4, 4, 0};
    EXPECT_EQ(lighting.accel.inputTriangles, input);

    lighting.PrepareLights();
    const std::vector<std::int32_t> records = {0, 1, 2, 0, 7, 3, 4, 5, 1, 3, 6, 5, 4, 2, 4};
    EXPECT_EQ(lighting.accel.triangles, records);
    EXPECT_EQ(lighting.accel.triangleCount, 3);
    EXPECT_EQ(lighting.accel.vertexCount, 7);
    EXPECT_TRUE(lighting.accel.inputVertices.empty());
    EXPECT_TRUE(lighting.accel.inputTriangles.empty());
    EXPECT_FLOAT_EQ(lighting.accel.normals[2], 1.0f);  // made unit
    EXPECT_FLOAT_EQ(lighting.accel.uvs[0], 0.25f);
    EXPECT_FLOAT_EQ(lighting.accel.uvs[1], 0.75f);

    Lighting bad;
    const std::int32_t outside[4] = {0, 1, 3, 0};
    EXPECT_THROW(bad.AddTriangles(3, vertices.data(), 1, outside), std::invalid_argument);
    EXPECT_TRUE(bad.accel.inputVertices.empty());
}

TEST(LightingSetup, TextureWithAlphaOnlyInItsLastRow) {
    Lighting lighting;
    const float white[3] = {1, 1, 1};
    std::vector<std::uint8_t> pixels(4 * 3 * 4, 255);
    EXPECT_EQ(lighting.AddTexture(white, white, 1, 1, true, 4, 3, pixels.data(), nullptr), 0);
    pixels[2 * 16 + 3 * 4 + 3] = 0;  // last texel of the last row
    EXPECT_EQ(lighting.AddTexture(white, white, 1, 1, true, 4, 3, pixels.data(), nullptr), 1);
    EXPECT_EQ(lighting.AddTexture(white, white, 1, 0.5f, false, 4, 3, pixels.data(), nullptr), 2);
    EXPECT_EQ(lighting.accel.textures[0].hasAlpha, 0);
    EXPECT_EQ(lighting.accel.textures[1].hasAlpha, 1);
    EXPECT_EQ(lighting.accel.textures[1].pixels.size(), 48u);
    EXPECT_TRUE(lighting.accel.textures[2].pixels.empty());  // no texture: no pixels kept
    EXPECT_FLOAT_EQ(lighting.accel.textures[2].uvTransform[4], 1.0f);
}

TEST(LightingRun, BytesRoundAndLimit) {
    EXPECT_EQ(Lighting::ColorByte(0.5f, 0, 0), 128);
    EXPECT_EQ(Lighting::ColorByte(1.2f, 0, 0), 255);
    EXPECT_EQ(Lighting::ColorByte(1.0f, 0, 0), 255);
    EXPECT_EQ(Lighting::ColorByte(0.0f, 0, 0), 0);
    EXPECT_EQ(Lighting::ColorByte(-0.3f, 0, 0), 0);
    EXPECT_EQ(Lighting::ColorByte(NAN, 0, 0), 0);
    EXPECT_EQ(Lighting::PageRowBytes(2048), 6144);
    EXPECT_EQ(Lighting::PageRowBytes(33), 100);
}

TEST(LightingRun, WritesExactlyTheCoveredTexelsAndTheirBytes) {
    // 70 x 40: tiles reaching past the page's right and bottom edges.
    Lighting lighting;
    lighting.PrepareLights();
    lighting.skyOcclusion = 0;
    EmptyPage(lighting, 70, 40);
    std::fill(lighting.pageColours.begin(), lighting.pageColours.end(), 7.0f);  // a previous page's light
    auto covered = [](int x, int y) { return (x * 7 + y * 3) % 5 == 0 || x == 69 || y == 39; };
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 70; ++x)
            if (covered(x, y)) SetTexel(lighting, x, y, {float(x), float(y), 0}, {0, 0, 1});
    ASSERT_EQ(RunPage(lighting), RunOutcome::Finished);

    const int rowBytes = Lighting::PageRowBytes(70);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 70; ++x) {
            const auto c = TexelColor(lighting, x, y);
            const std::uint8_t* b = &lighting.pageBytes[static_cast<std::size_t>(y) * rowBytes + 3 * x];
            if (covered(x, y)) {
                ASSERT_FLOAT_EQ(c[0], 0.5f) << x << "," << y;
                ASSERT_EQ(b[0], 128);
                ASSERT_EQ(b[1], 126);  // 0.5 x 252/255, channels in the order received
                ASSERT_EQ(b[2], 112);
            } else {
                ASSERT_EQ(c[0] + c[1] + c[2], 0.0f) << x << "," << y;
                ASSERT_EQ(b[0] + b[1] + b[2], 0);
            }
        }
    }
}

// A room of boxes with translucent and opaque panes, a point light and an
// emitter; a page of `side` x `side` texels on its floor.
void FillRoom(Lighting& lighting, int side) {
    AddPlainMaterial(lighting);
    const int glass = AddPlainMaterial(lighting, 0.4f);
    for (int i = 0; i < 6; ++i) AddBox(lighting, {-20.0f + 8 * i, 3.0f * (i % 3), 2.0f}, 1.5f, i % 2 ? glass : 0);
    AddPane(lighting, 6, -30, 30, -30, 30, glass);
    const float white[3] = {0.8f, 0.7f, 0.6f}, above[3] = {0, 0, 5};
    lighting.AddPointLight(white, above);
    lighting.AddLEMLight(white, {{-2, -2, 4}, {-2, 2, 4}, {2, 2, 4}}, {{0, 0, -1}});
    lighting.PrepareLights();
    EmptyPage(lighting, side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            SetTexel(lighting, x, y, {-30.0f + 60.0f * x / side, -30.0f + 60.0f * y / side, 0.01f}, {0, 0, 1});
}

TEST(LightingRun, TwoRunsGiveIdenticalBytes) {
    Lighting lighting;
    FillRoom(lighting, 96);
    ASSERT_EQ(RunPage(lighting), RunOutcome::Finished);
    const std::vector<std::uint8_t> first = lighting.pageBytes;
    const std::vector<float> firstColours = lighting.pageColours;
    ASSERT_EQ(RunPage(lighting), RunOutcome::Finished);
    EXPECT_EQ(lighting.pageBytes, first);
    EXPECT_EQ(lighting.pageColours, firstColours);

    Lighting fresh;
    FillRoom(fresh, 96);
    ASSERT_EQ(RunPage(fresh), RunOutcome::Finished);
    EXPECT_EQ(fresh.pageBytes, first);
    lighting.Stop();
    EXPECT_FALSE(lighting.Busy());
    EXPECT_TRUE(lighting.pageColours.empty());
}

std::mutex progressLock;
std::vector<std::pair<int, std::wstring>> progressCalls;
std::atomic<int> cancelAnswer{0};

std::uint8_t RecordProgress(int percent, const wchar_t* text, int flag) {
    std::lock_guard lock(progressLock);
    progressCalls.emplace_back(percent + 1000 * flag, text);
    return static_cast<std::uint8_t>(cancelAnswer.load());
}

// The tiles of FillRoom(512)'s page that got light.
int TilesLit(const Lighting& lighting) {
    int lit = 0;
    for (int ty = 0; ty < 16; ++ty)
        for (int tx = 0; tx < 16; ++tx) lit += TexelColor(lighting, tx * 32, ty * 32)[0] > 0.0f ? 1 : 0;
    return lit;
}

TEST(LightingRun, ProgressTextsAndCancelStopsEveryWorker) {
    Lighting lighting;
    FillRoom(lighting, 512);  // 256 tiles
    lighting.pageIndex = 1;
    lighting.pageCount = 5;
    lighting.progressCallback = &RecordProgress;
    progressCalls.clear();
    cancelAnswer = 0;
    ASSERT_EQ(RunPage(lighting), RunOutcome::Finished);
    {
        std::lock_guard lock(progressLock);
        // Every tenth of the page is reported once, however the workers race.
        std::set<int> percents;
        for (const auto& [percent, text] : progressCalls) {
            EXPECT_EQ(text, L"Generating lightmaps... 2 / 5");
            EXPECT_GE(percent, 0);
            EXPECT_LE(percent, 100);
            percents.insert(percent);
        }
        EXPECT_EQ(percents.size(), progressCalls.size());
        EXPECT_EQ(progressCalls.size(), 11u);
        EXPECT_EQ(*percents.begin(), 0);
        EXPECT_GE(*percents.rbegin(), 90);
    }

    // Cancel at the first report: every worker leaves after the tile it holds.
    progressCalls.clear();
    cancelAnswer = 1;
    std::fill(lighting.pageColours.begin(), lighting.pageColours.end(), 0.0f);
    ASSERT_EQ(RunPage(lighting), RunOutcome::Cancelled);
    EXPECT_TRUE(lighting.Cancelled());
    const int tilesLit = TilesLit(lighting);
    EXPECT_LE(tilesLit, 2 * lighting.threadCount);
    EXPECT_LT(tilesLit, 256);

    // No worker writes on once the page has ended, and later pages end at once.
    const std::vector<float> after = lighting.pageColours;
    std::size_t calls = 0;
    {
        std::lock_guard lock(progressLock);
        calls = progressCalls.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(lighting.pageColours, after);
    {
        std::lock_guard lock(progressLock);
        EXPECT_EQ(progressCalls.size(), calls);
    }
    EXPECT_EQ(RunPage(lighting), RunOutcome::Cancelled);
    lighting.progressCallback = nullptr;
}

// The run's cancel latch, set by the first report (which answers 0): every worker
// leaves before its next tile, as for the report's own cancel; later pages end at
// once, before their scene is built.
std::atomic<bool> runLatch{false};
std::uint8_t LatchRun(int percent, const wchar_t* text, int flag) {
    RecordProgress(percent, text, flag);
    runLatch = true;
    return 0;
}

TEST(LightingRun, TheRunsCancelLatchStopsEveryWorker) {
    Lighting lighting;
    FillRoom(lighting, 512);  // 256 tiles
    lighting.progressCallback = &LatchRun;
    lighting.runCancelled = &runLatch;
    progressCalls.clear();
    cancelAnswer = 0;
    runLatch = false;
    ASSERT_EQ(RunPage(lighting), RunOutcome::Cancelled);
    EXPECT_TRUE(lighting.Cancelled());
    const int tilesLit = TilesLit(lighting);
    EXPECT_LE(tilesLit, 2 * lighting.threadCount);
    {
        std::lock_guard lock(progressLock);
        EXPECT_LT(progressCalls.size(), 11u);
    }
    EXPECT_EQ(RunPage(lighting), RunOutcome::Cancelled);
    lighting.progressCallback = nullptr;
}

// The solver's scene built while the latch is set ends unbuilt (Embree asks as it
// builds), and is built whole once it is clear.
TEST(LightingRun, ALatchedSceneBuildEndsUnbuilt) {
    Lighting lighting;
    FillRoom(lighting, 32);
    std::atomic<bool> stop{true};
    EXPECT_FALSE(lighting.accel.Build(&stop));
    EXPECT_FALSE(lighting.accel.Built());
    stop = false;
    EXPECT_TRUE(lighting.accel.Build(&stop));
    EXPECT_TRUE(lighting.accel.Built());
    ASSERT_EQ(RunPage(lighting), RunOutcome::Finished);
}

std::uint8_t ThrowBadAlloc(int, const wchar_t*, int) { throw std::bad_alloc(); }
std::uint8_t ThrowError(int, const wchar_t*, int) { throw std::runtime_error("disk on fire"); }

TEST(LightingRun, FailuresEndThePageAsFailed) {
    Lighting lighting;
    FillRoom(lighting, 128);
    lighting.progressCallback = &ThrowBadAlloc;
    ASSERT_EQ(RunPage(lighting), RunOutcome::Failed);
    EXPECT_EQ(lighting.FailureText(), "out of memory");

    lighting.progressCallback = &ThrowError;
    ASSERT_EQ(RunPage(lighting), RunOutcome::Failed);
    EXPECT_EQ(lighting.FailureText(), "disk on fire");

    lighting.progressCallback = nullptr;
    ASSERT_EQ(RunPage(lighting), RunOutcome::Finished);
    EXPECT_TRUE(lighting.FailureText().empty());

    // On the solver thread itself: a page whose arrays no longer match its size.
    lighting.pageNormals.resize(10);
    ASSERT_EQ(RunPage(lighting), RunOutcome::Failed);
    EXPECT_FALSE(lighting.FailureText().empty());
}

TEST(LightingRun, DeletingARunningSolverEndsItsPage) {
    auto lighting = std::make_unique<Lighting>();
    FillRoom(*lighting, 1024);
    lighting->Start();
    lighting.reset();  // joins after every worker left its tile
    SUCCEED();
}

}  // namespace
}  // namespace vl::lm
