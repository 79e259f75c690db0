// Packet shading on small hand-built scenes: background, transparency, mirrors,
// glossy cones, glass, ambient occlusion, direct light, and repeatable frames.

#include "renderer/RaytraceImpl.h"
#include "renderer/RayQueries.h"
#include "SceneTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace vl {
namespace {

using Colour = std::array<float, 3>;
using Point = std::array<float, 3>;

// One colour in every direction; counts the directions it is asked for, so a test
// can tell how many rays left the scene.
class CountingSky : public RenderBackground {
public:
    explicit CountingSky(Colour colour) : colour_(colour) {}
    void ColoursOf(int count, const float*, const float*, const float*, float* r, float* g, float* b) const override {
        directions.fetch_add(count);
        for (int i = 0; i < count; ++i) r[i] = colour_[0], g[i] = colour_[1], b[i] = colour_[2];
    }
    mutable std::atomic<int> directions{0};

private:
    Colour colour_;
};

constexpr Colour kSky = {0.2f, 0.4f, 0.6f};
// The ambient colour without the sky.
constexpr Colour kAmbient = {224.0f / 255.0f, 252.0f / 255.0f, 1.0f};
const float kBlack[3] = {0, 0, 0};

struct MaterialSpec {
    Colour diffuse = {0.5f, 0.5f, 0.5f};
    float diffuseFactor = 1.0f;
    float exponent = 0.0f;
    float reflectance = 0.0f;
    int blur = 0;
    float refractionIndex = 1.0f;
    float opacity = 1.0f;
};

int AddMaterial(RenderScene& scene, const MaterialSpec& m) {
    return scene.AppendMaterial(kBlack, m.diffuse.data(), m.diffuse.data(), m.diffuseFactor, m.exponent, m.reflectance,
                                m.blur, m.refractionIndex, 0, m.opacity, 0, "", 0.0f);
}

// A quad a, b, c, d (counter-clockwise seen from its front) as one static mesh of
// two triangles; its vertex normals are the face normal.
void AddQuad(RenderScene& scene, Point a, Point b, Point c, Point d, std::int32_t word) {
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& x : n) x /= length;
    const std::vector<test::Vertex> corners = {
        {a[0], a[1], a[2], n[0], n[1], n[2], 0, 0, 0, 0},
        {b[0], b[1], b[2], n[0], n[1], n[2], 1, 0, 1, 0},
        {c[0], c[1], c[2], n[0], n[1], n[2], 1, 1, 1, 1},
        {d[0], d[1], d[2], n[0], n[1], n[2], 0, 1, 0, 1},
    };
    const std::vector<float> vertices = test::Flatten(corners);
    const std::int32_t triangles[] = {0, 1, 2, word, 0, 2, 3, word};
    scene.StartStaticMesh();
    scene.AppendFaces(4, vertices.data(), 2, triangles);
    scene.EndStaticMesh();
}

// A square at x = depth, facing -x (toward the origin), half-size half, centred on (y, z).
void AddWallAtX(RenderScene& scene, float depth, float half, std::int32_t word, float y = 0, float z = 0) {
    AddQuad(scene, {depth, y - half, z - half}, {depth, y - half, z + half}, {depth, y + half, z + half},
            {depth, y + half, z - half}, word);
}

// A square at z = height, facing +z, half-size half, centred on (x, y).
void AddFloor(RenderScene& scene, float height, float half, std::int32_t word, float x = 0, float y = 0) {
    AddQuad(scene, {x - half, y - half, height}, {x + half, y - half, height}, {x + half, y + half, height},
            {x - half, y + half, height}, word);
}

struct TestRay {
    Point origin;
    Point direction;
    float medium = 1.0f;
};

class ShadingTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }

    // A new renderer with the counting sky and an empty scene.
    void Reset() {
        renderer_ = std::make_unique<RaytraceImpl>();
        auto sky = std::make_unique<CountingSky>(kSky);
        this->sky = sky.get();
        renderer_->background = std::move(sky);
    }
    RaytraceImpl& R() { return *renderer_; }
    RenderScene& Scene() { return renderer_->scene; }

    // Builds the scene; the placeholder sun is switched off so only the test's lights shine.
    void Finish() {
        R().FinishScene(nullptr);
        R().scene.lights[0].color = {0, 0, 0};
        const float view[3] = {1, 0, 0};
        R().scene.CommitFrame(view, 0.01f);
        R().PrepareShading();
        R().factorSnapshot = LightFactors{};
    }

    // Shades one packet whose first lanes carry the rays (the others are idle) and
    // answers their colours.
    std::vector<Colour> ShadeRays(RenderPass pass, const std::vector<TestRay>& rays) {
        R().currentPass = pass;
        RayPacket* packet = R().packetPool.Take(0);
        EXPECT_NE(packet, nullptr);
        if (packet == nullptr) return {};
        RayPacket& p = *packet;
        for (int lane = 0; lane < kPacketLanes; ++lane) {
            const bool active = lane < static_cast<int>(rays.size());
            const TestRay ray = active ? rays[static_cast<std::size_t>(lane)] : TestRay{{0, 0, 0}, {1, 0, 0}};
            const float length = std::sqrt(ray.direction[0] * ray.direction[0] + ray.direction[1] * ray.direction[1] +
                                           ray.direction[2] * ray.direction[2]);
            p.colorR[lane] = p.colorG[lane] = p.colorB[lane] = 0.0f;
            p.throughput[lane] = 1.0f;
            p.pathLength[lane] = 0.0f;
            p.mediumIndex[lane] = ray.medium;
            p.t[lane] = active ? std::numeric_limits<float>::max() : 0.0f;
            p.geometryId[lane] = active ? 0 : -1;
            p.dirX[lane] = ray.direction[0] / length;
            p.dirY[lane] = ray.direction[1] / length;
            p.dirZ[lane] = ray.direction[2] / length;
            p.hitX[lane] = ray.origin[0];
            p.hitY[lane] = ray.origin[1];
            p.hitZ[lane] = ray.origin[2];
        }
        IntersectPacket(R().scene, {p.hitX, p.hitY, p.hitZ}, {p.dirX, p.dirY, p.dirZ}, -0.1f, HitsOf(p));
        TileContext tile;
        tile.worker = 0;
        tile.Start(0, 0, 0);
        R().ShadePacket(p, 0, tile, false);
        lastRays = tile.rays;
        std::vector<Colour> colours;
        for (std::size_t lane = 0; lane < rays.size(); ++lane)
            colours.push_back({p.colorR[lane], p.colorG[lane], p.colorB[lane]});
        R().packetPool.Return(0, packet);
        return colours;
    }
    Colour Shade(RenderPass pass, const TestRay& ray) { return ShadeRays(pass, {ray})[0]; }

    std::unique_ptr<RaytraceImpl> renderer_;
    CountingSky* sky = nullptr;
    RayCounts lastRays;
};

void ExpectColour(const Colour& actual, const Colour& expected, float tolerance = 1e-5f) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "channel " << k;
}

Colour Scaled(const Colour& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Colour Times(const Colour& a, const Colour& b, float s = 1.0f) { return {a[0] * b[0] * s, a[1] * b[1] * s, a[2] * b[2] * s}; }
Colour Minus(const Colour& a, const Colour& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

TEST_F(ShadingTest, MissesGetExactlyTheBackgroundInEveryPass) {
    const int wall = AddMaterial(Scene(), {});
    AddWallAtX(Scene(), 50, 5, test::Word(wall, wall));
    Finish();
    for (RenderPass pass : {RenderPass::Quick, RenderPass::SunOnly, RenderPass::Full, RenderPass::Antialias}) {
        sky->directions = 0;
        const auto colours = ShadeRays(pass, {{{0, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {-1, 0.3f, 0.2f}}});
        EXPECT_EQ(colours[0], kSky);
        EXPECT_EQ(colours[1], kSky);
        EXPECT_EQ(sky->directions.load(), 2);  // only the misses are looked up
    }
}

TEST_F(ShadingTest, HalfTransparentPaneInTheQuickPassShowsHalfPaneHalfWall) {
    const Colour paneColour = {0.9f, 0.1f, 0.1f}, wallColour = {0.1f, 0.8f, 0.3f};
    MaterialSpec pane;
    pane.diffuse = paneColour;
    pane.opacity = 0.5f;
    MaterialSpec wall;
    wall.diffuse = wallColour;
    const int paneId = AddMaterial(Scene(), pane), wallId = AddMaterial(Scene(), wall);
    AddWallAtX(Scene(), 10, 5, test::Word(paneId, paneId));
    AddWallAtX(Scene(), 20, 50, test::Word(wallId, wallId));
    Finish();

    // The transparency child will be a recycled packet full of stale lanes, which
    // must add nothing: the pool hands out the last packet returned first.
    RayPacket* primary = R().packetPool.Take(0);
    RayPacket* child = R().packetPool.Take(0);
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        child->geometryId[lane] = 0;
        child->t[lane] = 5.0f;
        child->throughput[lane] = 3.0f;
        child->colorR[lane] = child->colorG[lane] = child->colorB[lane] = 7.0f;
    }
    R().packetPool.Return(0, child);
    R().packetPool.Return(0, primary);

    // Lane 0 looks through the pane; lane 1 sees the wall beside it.
    const auto colours = ShadeRays(RenderPass::Quick, {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0.8f, 0}}});
    Colour expected;
    for (int k = 0; k < 3; ++k) expected[k] = 0.8f * 0.5f * paneColour[k] + 0.8f * 0.5f * wallColour[k];
    ExpectColour(colours[0], expected);
    ExpectColour(colours[1], Scaled(wallColour, 0.8f));
}

TEST_F(ShadingTest, BackOfAFaceTakesTheBackMaterial) {
    MaterialSpec front, back;
    front.diffuse = {1, 0, 0};
    back.diffuse = {0, 0, 1};
    const int f = AddMaterial(Scene(), front), b = AddMaterial(Scene(), back);
    AddWallAtX(Scene(), 10, 5, test::Word(f, b));
    Finish();
    const auto colours = ShadeRays(RenderPass::Quick, {{{0, 0, 0}, {1, 0, 0}}, {{20, 0, 0}, {-1, 0, 0}}});
    ExpectColour(colours[0], {0.8f, 0, 0});
    ExpectColour(colours[1], {0, 0, 0.8f});
}

TEST_F(ShadingTest, FacingMirrorsBounceWhileTheWeightStaysAtLeastTwoPercent) {
    struct Case {
        float reflectance;
        int bounces;  // reflections traced after the first hit
    };
    for (const Case c : {Case{0.1f, 1}, Case{0.2f, 2}}) {
        Reset();
        MaterialSpec front;  // the mirror the eye sees: red
        front.diffuse = {1, 0, 0};
        front.reflectance = c.reflectance;
        MaterialSpec back = front;  // the one behind the eye: green
        back.diffuse = {0, 1, 0};
        MaterialSpec plain;
        plain.diffuse = {0, 0, 1};
        const int a = AddMaterial(Scene(), front), b = AddMaterial(Scene(), back), p = AddMaterial(Scene(), plain);
        AddWallAtX(Scene(), 10, 5, test::Word(a, a));
        AddQuad(Scene(), {-10, -5, -5}, {-10, 5, -5}, {-10, 5, 5}, {-10, -5, 5}, test::Word(b, b));  // faces +x
        AddWallAtX(Scene(), 10, 5, test::Word(p, p), 30);  // beside them, no mirror
        R().ambientOcclusion = 0;
        Finish();
        const auto colours = ShadeRays(RenderPass::Full, {{{0, 0, 0}, {1, 0, 0}}, {{0, 30, 0}, {1, 0, 0}}});
        // Without occlusion each hit adds 0.5 x its diffuse colour x the ambient colour, times its weight.
        const float r = c.reflectance;
        const float redWeight = c.bounces >= 2 ? 1.0f + r * r : 1.0f;
        ExpectColour(colours[0], {0.5f * kAmbient[0] * redWeight, 0.5f * kAmbient[1] * r, 0.0f});
        // A lane that does not reflect is shaded once, whatever its neighbour does.
        ExpectColour(colours[1], {0.0f, 0.0f, 0.5f * kAmbient[2]});
        EXPECT_EQ(sky->directions.load(), 0);
        EXPECT_EQ(lastRays.secondary, static_cast<std::uint64_t>(c.bounces));
    }
}

TEST_F(ShadingTest, GlossyReflectionCastsRaysByReflectance) {
    struct Case {
        float reflectance;
        int blur;
        int rays;
    };
    // Each ray carries its share of the reflected weight; a reflected weight under
    // 0.02 casts nothing, glossy or not.
    const Case cases[] = {{0.6f, 1, 6},  {0.3f, 1, 3}, {0.1f, 1, 1},   {0.51f, 1, 3},
                          {0.21f, 1, 1}, {0.6f, 0, 1}, {0.015f, 1, 0}, {0.015f, 0, 0}};
    for (const Case& c : cases) {
        Reset();
        MaterialSpec floor;
        floor.diffuse = {0.3f, 0.3f, 0.3f};
        floor.reflectance = c.reflectance;
        floor.blur = c.blur;
        const int id = AddMaterial(Scene(), floor);
        AddFloor(Scene(), 0, 100, test::Word(id, id));
        R().ambientOcclusion = 0;
        Finish();
        const Colour colour = Shade(RenderPass::Full, {{0, 0, 10}, {0.5f, 0.2f, -1}});
        EXPECT_EQ(sky->directions.load(), c.rays) << c.reflectance;
        const float reflected = c.rays > 0 ? c.reflectance : 0.0f;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(colour[k], 0.5f * 0.3f * kAmbient[k] + reflected * kSky[k], 1e-5f) << c.reflectance;
    }

    // A lane cut off by its weight stays dark while a neighbour's glossy rays are traced.
    Reset();
    MaterialSpec strong, faint;
    strong.reflectance = 0.3f;
    strong.blur = 1;
    faint.reflectance = 0.015f;
    faint.blur = 1;
    const int s = AddMaterial(Scene(), strong), f = AddMaterial(Scene(), faint);
    AddFloor(Scene(), 0, 10, test::Word(s, s));
    AddFloor(Scene(), 0, 10, test::Word(f, f), 100);
    R().ambientOcclusion = 0;
    Finish();
    const auto colours = ShadeRays(RenderPass::Full, {{{0, 0, 10}, {0, 0.1f, -1}}, {{100, 0, 10}, {0, 0.1f, -1}}});
    EXPECT_EQ(sky->directions.load(), 3);
    ExpectColour(colours[1], Times({0.5f, 0.5f, 0.5f}, kAmbient, 0.5f));
}

TEST_F(ShadingTest, GlassRefractsEnteringAndTotallyReflectsLeavingAtFortyFiveDegrees) {
    MaterialSpec glass;
    glass.diffuse = {1, 0, 0};
    glass.opacity = 0.5f;
    glass.refractionIndex = 1.5f;
    MaterialSpec near, far;
    near.diffuse = {0, 1, 0};
    far.diffuse = {0, 0, 1};
    const int g = AddMaterial(Scene(), glass), n = AddMaterial(Scene(), near), f = AddMaterial(Scene(), far);
    AddWallAtX(Scene(), 10, 20, test::Word(g, g));
    // Behind the glass, where a ray at 45 degrees lands when bent to 28 degrees
    // (y about 15.3) and where it lands going straight on (y 20).
    AddWallAtX(Scene(), 20, 2.5f, test::Word(n, n), 15.3f);
    AddWallAtX(Scene(), 20, 2.5f, test::Word(f, f), 21.0f);
    Finish();

    const float s = 1.0f / std::sqrt(2.0f);
    const TestRay entering{{0, 0, 0}, {s, s, 0}};
    TestRay leaving = entering;
    leaving.medium = 1.5f;  // the same ray as if it ran inside glass: 1.5 / 1 at 45 degrees reflects totally
    const auto colours = ShadeRays(RenderPass::Full, {entering, leaving});
    EXPECT_GT(colours[0][1], 0.05f);  // the bent ray reaches the near patch
    EXPECT_EQ(colours[0][2], 0.0f);
    EXPECT_GT(colours[0][0], 0.0f);  // and the glass shows itself
    EXPECT_EQ(colours[1][1], 0.0f);  // nothing behind the glass
    EXPECT_EQ(colours[1][2], 0.0f);
    EXPECT_NEAR(colours[1][0], colours[0][0], 1e-6f);
}

TEST_F(ShadingTest, MirrorKeepsTheRayInAirBeforeItMeetsGlass) {
    // The mirror's material has an index of refraction of its own; the reflected ray
    // then meets glass at 45 degrees and must enter it, not be turned back.
    MaterialSpec mirror;
    mirror.diffuse = {0, 0, 0};
    mirror.reflectance = 1.0f;
    mirror.refractionIndex = 1.5f;
    MaterialSpec glass;
    glass.diffuse = {0, 0, 0};
    glass.opacity = 0.0f;
    glass.refractionIndex = 1.5f;
    MaterialSpec wall;
    wall.diffuse = {0, 1, 0};
    const int m = AddMaterial(Scene(), mirror), g = AddMaterial(Scene(), glass), w = AddMaterial(Scene(), wall);
    AddWallAtX(Scene(), 10, 5, test::Word(m, m));
    AddQuad(Scene(), {5, -20, -20}, {5, 20, -20}, {5, 20, 20}, {5, -20, 20}, test::Word(g, g));  // faces +x
    AddQuad(Scene(), {-20, -80, -80}, {-20, 80, -80}, {-20, 80, 80}, {-20, -80, 80}, test::Word(w, w));
    R().ambientOcclusion = 0;
    Finish();
    // The eye stands between the glass (x = 5) and the mirror (x = 10).
    const Colour colour = Shade(RenderPass::Full, {{7, 0, 0}, {1, 1, 0}});
    EXPECT_GT(colour[1], 0.1f);
}

// A closed box [-5, 5]^3 as one mesh, faces toward its inside.
void AddBox(RenderScene& scene, std::int32_t word) {
    const float h = 5;
    std::vector<test::Vertex> corners;
    std::vector<std::int32_t> triangles;
    auto face = [&](Point a, Point b, Point c, Point d) {
        const int base = static_cast<int>(corners.size());
        for (const Point& q : {a, b, c, d}) corners.push_back({q[0], q[1], q[2], 0, 0, 1, 0, 0, 0, 0});
        triangles.insert(triangles.end(), {base, base + 1, base + 2, word, base, base + 2, base + 3, word});
    };
    face({-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h});
    face({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h});
    face({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h});
    face({-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h});
    face({-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h});
    face({h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h});
    const std::vector<float> vertices = test::Flatten(corners);
    scene.StartStaticMesh();
    scene.AppendFaces(static_cast<int>(corners.size()), vertices.data(), static_cast<int>(triangles.size() / 4),
                      triangles.data());
    scene.EndStaticMesh();
}

TEST_F(ShadingTest, AmbientOcclusionOfOpenEnclosedAndGlazedHits) {
    // A floor seen from above; around it nothing, an opaque box, or a box of panes of opacity 0.4.
    struct Case {
        int box;  // 0 none, 1 opaque, 2 panes
        bool occlusion;
        float ambientFactor;
        float expected;  // ambient as a multiple of diffuse x ambient colour
    };
    const Case cases[] = {
        {0, true, 1.0f, 0.5f},   {1, true, 1.0f, 0.25f},  {2, true, 1.0f, 0.4f},
        {0, true, 2.0f, 1.0f},   {1, false, 2.0f, 0.5f},  {0, false, 3.0f, 0.5f},
    };
    const Colour floorColour = {0.6f, 0.5f, 0.4f};
    for (const Case& c : cases) {
        Reset();
        MaterialSpec floor;
        floor.diffuse = floorColour;
        MaterialSpec box;
        box.opacity = c.box == 2 ? 0.4f : 1.0f;
        const int f = AddMaterial(Scene(), floor), b = AddMaterial(Scene(), box);
        AddFloor(Scene(), -4, 4, test::Word(f, f));
        if (c.box != 0) AddBox(Scene(), test::Word(b, b));
        R().ambientOcclusion = c.occlusion ? 1 : 0;
        Finish();
        R().factorSnapshot.ambient = c.ambientFactor;
        const Colour colour = Shade(RenderPass::Full, {{0, 0, 0}, {0.1f, 0.05f, -1}});
        ExpectColour(colour, Times(floorColour, kAmbient, c.expected));
        EXPECT_EQ(lastRays.ambientOcclusion, c.occlusion ? 64u : 0u);
    }
}

TEST_F(ShadingTest, QuickAndSunOnlyPassesUseFlatAmbient) {
    const Colour floorColour = {0.6f, 0.5f, 0.4f};
    MaterialSpec floor;
    floor.diffuse = floorColour;
    const int f = AddMaterial(Scene(), floor);
    AddFloor(Scene(), 0, 10, test::Word(f, f));
    Finish();
    R().factorSnapshot.ambient = 4.0f;
    ExpectColour(Shade(RenderPass::Quick, {{0, 0, 5}, {0, 0, -1}}), Scaled(floorColour, 0.8f));
    ExpectColour(Shade(RenderPass::SunOnly, {{0, 0, 5}, {0, 0, -1}}), Times(floorColour, kAmbient, 0.5f));
    EXPECT_EQ(lastRays.ambientOcclusion, 0u);
    // Sky-coloured ambient takes the environment's colour instead of the fixed one.
    R().factorSnapshot.skyColorForAmbient = 1;
    ExpectColour(Shade(RenderPass::SunOnly, {{0, 0, 5}, {0, 0, -1}}), Times(floorColour, kSky, 0.5f));
}

TEST_F(ShadingTest, ShadowRaysToALightChooseTextureLevelsByTheirTrueLength) {
    // Alpha in stripes two texels wide: level 0 and 1 show them, level 2 on is half clear.
    test::TempFolder folder;
    std::vector<std::uint8_t> texels(64 * 64 * 4, 200);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) texels[4 * (static_cast<std::size_t>(y) * 64 + x) + 3] = (x / 2) % 2 == 0 ? 255 : 0;
    const std::string file = folder.File("stripes.png");
    test::WriteRgbaPng(file, 64, 64, texels);
    for (const VectorPath path : test::MachinePaths()) {
        {
            const test::PathLimit limit(path);
            Reset();
        }
        const int pane = test::AddTexturedMaterial(Scene(), file);
        test::AddPaneAtX(Scene(), 50, 10, test::Word(pane, pane));  // 3.2 texels per unit
        Finish();
        const float view[3] = {1, 0, 0};
        Scene().CommitFrame(view, 0.1f);

        // From a light at the origin to a point 100 away, through the middle of an
        // opaque stripe 50 away: 0.1 x 50 x 3.2 = 16 texels wide, so the light passes
        // half the coarse levels' alpha. (Counted along the unscaled vector the ray
        // would seem 0.5 long, pick level 0 and be blocked.)
        float vx[kPacketLanes] = {100}, vy[kPacketLanes] = {-19.375f}, vz[kPacketLanes] = {0};
        int mask[kPacketLanes];
        float r[kPacketLanes], g[kPacketLanes], b[kPacketLanes];
        for (int i = 0; i < kPacketLanes; ++i) mask[i] = i == 0 ? 0 : -1, r[i] = g[i] = b[i] = 1.0f;
        const float light[3] = {0, 0, 0};
        OccludedToPoints(Scene(), light, {vx, vy, vz}, {mask, r, g, b});
        EXPECT_EQ(mask[0], 0) << test::PathName(path);
        EXPECT_NEAR(r[0], 0.5f, 0.03f) << test::PathName(path);
    }
}

// Light-emitting squares: quads as two triangles, corners in the intake's layout.
std::vector<float> SquareCorners(float x0, float y0, float z, float width, float depth, bool down) {
    const float x1 = x0 + width, y1 = y0 + depth;
    if (down)  // facing -z
        return {x0, y0, z, x1, y1, z, x1, y0, z, x0, y0, z, x0, y1, z, x1, y1, z};
    return {x0, y0, z, x1, y0, z, x1, y1, z, x0, y0, z, x1, y1, z, x0, y1, z};
}

TEST_F(ShadingTest, BakedLightMapsGiveTheAmbientOfMeshesThatHaveThem) {
    const Colour floorColour = {0.5f, 1.0f, 0.25f};
    MaterialSpec floor;
    floor.diffuse = floorColour;
    const int f = AddMaterial(Scene(), floor);
    AddFloor(Scene(), 0, 10, test::Word(f, f));         // baked
    AddFloor(Scene(), 0, 10, test::Word(f, f), 100);    // not baked
    const float glow[3] = {1, 1, 1};
    const std::vector<float> panel = SquareCorners(-2, -2, 5, 4, 4, true);
    Scene().AppendLEMLight(glow, 2, panel.data());
    Finish();
    // Corner colours 0.1, 0.2, 0.3 and a page of 0.1, 0.2, 0.3 (stored B, G, R, A).
    Mesh& baked = *Scene().meshes[0];
    baked.lightMapUVs.Resize(6);
    baked.lightMapColors.Resize(6);
    baked.lightMapIndex.Resize(2);
    for (std::size_t k = 0; k < 6; ++k) {
        baked.lightMapUVs[k] = {0.25f, 0.75f};
        baked.lightMapColors[k] = {0.1f, 0.2f, 0.3f, 0.3f};
    }
    RenderTexture page;
    TextureLevel level;
    level.width = level.height = 2;
    level.pitch = 32;
    level.pixels.reset(new std::uint8_t[64]);
    const float texel[4] = {0.3f, 0.2f, 0.1f, 1.0f};
    for (int i = 0; i < 4; ++i) std::memcpy(level.pixels.get() + 16 * i, texel, 16);
    page.levels.push_back(level);
    Scene().lightMapTextures.push_back(page);
    R().PrepareShading();
    R().useLightMap = 1;
    R().useLEM = 1;
    R().factorSnapshot.ambient = 2.0f;

    const TestRay onBaked{{1, 1, 3}, {0, 0, -1}}, onPlain{{101, 1, 3}, {0, 0, -1}};
    Scene().lemInLightMaps = 1;  // the pages hold the light-emitting light already
    auto colours = ShadeRays(RenderPass::Full, {onBaked, onPlain});
    ExpectColour(colours[0], Times(floorColour, {0.2f, 0.4f, 0.6f}, 2.0f));
    ExpectColour(colours[1], Times(floorColour, kAmbient, 0.5f * 2.0f));
    EXPECT_EQ(lastRays.ambientOcclusion, 0u);
    EXPECT_EQ(lastRays.shadow, 0u);
    // Pages baked without it: the emitter lights the floor at render time.
    Scene().lemInLightMaps = 0;
    colours = ShadeRays(RenderPass::Full, {onBaked, onPlain});
    EXPECT_GT(colours[0][0], 2.0f * floorColour[0] * 0.2f + 0.01f);
    // The switch off: ambient occlusion again, and the factor applies to it.
    R().useLightMap = 0;
    colours = ShadeRays(RenderPass::Full, {onBaked});
    EXPECT_EQ(lastRays.ambientOcclusion, 64u);
}

// The direct light a ray's hit receives: its colour with the light minus without.
class DirectLightTest : public ShadingTest {
protected:
    // A floor at z = 0 (facing +z) and a wall at x = 10 (facing -x), both white, no ambient occlusion.
    void BuildRoom() {
        MaterialSpec white;
        white.diffuse = {1, 1, 1};
        const int w = AddMaterial(Scene(), white);
        AddFloor(Scene(), 0, 100, test::Word(w, w));
        AddWallAtX(Scene(), 10, 5, test::Word(w, w), 0, 20);
        R().ambientOcclusion = 0;
    }
    Colour Direct(RenderPass pass, const TestRay& ray) {
        const Colour lit = Shade(pass, ray);
        const std::vector<RenderLight> lights = R().scene.lights;
        for (std::size_t i = 0; i < R().scene.lights.size(); ++i) R().scene.lights[i].color = {0, 0, 0};
        const Colour dark = Shade(pass, ray);
        R().scene.lights = lights;
        return Minus(lit, dark);
    }
};

TEST_F(DirectLightTest, SpotLightFallsOffSmoothlyBetweenItsCones) {
    // A spot 10 above the floor pointing down; the ray hits the floor 5 to the side.
    const TestRay ray{{5, 0, 20}, {0, 0, -1}};
    // Hit point 0.1 above the floor: the cosine of the angle to the spot's axis.
    const float q = 9.9f / std::sqrt(25.0f + 9.9f * 9.9f);
    struct Case {
        float inner, outer;  // cosines
        float factor;
    };
    const Case cases[] = {
        {q + 0.05f, q - 0.05f, 0.5f},    // halfway between the cones
        {q + 0.004f, q - 0.004f, 1.0f},  // cones 0.008 apart: a hard edge
        {q - 0.01f, q - 0.03f, 1.0f},    // inside the inner cone
        {q + 0.004f, q + 0.002f, 0.0f},  // outside the outer cone
    };
    Colour full{};
    for (const Case& c : cases) {
        Reset();
        BuildRoom();
        const float colour[3] = {50, 50, 50}, position[3] = {0, 0, 10}, down[3] = {0, 0, -1};
        R().scene.AppendSpotLight(colour, position, down, std::acos(c.inner), std::acos(c.outer));
        Finish();
        const Colour direct = Direct(RenderPass::Full, ray);
        if (c.factor == 1.0f) full = direct;
        // Unnormalised cosine (the height) times the inverse squared distance.
        const float expected = 50.0f * 9.9f / (25.0f + 9.9f * 9.9f) * c.factor;
        EXPECT_NEAR(direct[0], expected, 2e-3f * 50.0f / 100.0f) << c.inner << " " << c.outer;
    }
    EXPECT_GT(full[0], 0.0f);
}

TEST_F(DirectLightTest, PointLightsLightOnlyTheSideTheyAreOn) {
    BuildRoom();
    const float colour[3] = {10, 10, 10};
    const float behind[3] = {15, 0, 20};
    const float before[3] = {6, 0, 20};
    R().scene.AppendPointLight(colour, behind);
    R().scene.AppendPointLight(colour, before);
    Finish();
    const TestRay ray{{0, 0, 20}, {1, 0, 0}};  // to the wall's centre
    R().scene.lights[2].color = {0, 0, 0};
    EXPECT_EQ(Direct(RenderPass::Full, ray), (Colour{0, 0, 0}));
    R().scene.lights[2].color = {10, 10, 10};
    R().scene.lights[1].color = {0, 0, 0};
    const Colour front = Direct(RenderPass::Full, ray);
    // Distance 3.9 at normal incidence: cosine 3.9 (unnormalised) / 3.9^2.
    EXPECT_NEAR(front[0], 10.0f / 3.9f, 1e-4f);
}

TEST_F(DirectLightTest, PointLightFallsOffWithTheDistance) {
    // Unnormalised cosine: doubling the distance halves the light.
    for (float distance : {2.0f, 4.0f}) {
        Reset();
        BuildRoom();
        const float colour[3] = {8, 8, 8};
        const float position[3] = {9.9f - distance, 0, 20};
        R().scene.AppendPointLight(colour, position);
        Finish();
        EXPECT_NEAR(Direct(RenderPass::Full, {{0, 0, 20}, {1, 0, 0}})[1], 8.0f / distance, 1e-4f);
    }
}

TEST_F(DirectLightTest, SunShinesOnFrontsAndSunOnlyPassesTakeNoOtherLight) {
    BuildRoom();
    const float colour[3] = {10, 10, 10}, position[3] = {0, 0, 3};
    R().scene.AppendPointLight(colour, position);
    Finish();
    R().scene.lights[0].color = {2, 2, 2};
    R().scene.lights[0].direction = {0, 0, -1};  // straight down
    const TestRay down{{0, 0, 5}, {0, 0, -1}};
    // Sun alone in the SunOnly pass: cosine 1 x colour 2.
    ExpectColour(Direct(RenderPass::SunOnly, down), {2, 2, 2}, 1e-4f);
    const Colour full = Direct(RenderPass::Full, down);
    EXPECT_GT(full[0], 2.5f);
    // A sun shining on the back of the face adds nothing.
    R().scene.lights[0].direction = {0, 0, 1};
    ExpectColour(Direct(RenderPass::SunOnly, down), {0, 0, 0});
    // The sun factor scales it.
    R().scene.lights[0].direction = {0, 0, -1};
    R().factorSnapshot.sun = 0.5f;
    ExpectColour(Direct(RenderPass::SunOnly, down), {1, 1, 1}, 1e-4f);
}

TEST_F(DirectLightTest, ShadowsPassTranslucentPanes) {
    BuildRoom();
    MaterialSpec pane;
    pane.opacity = 0.5f;
    const int p = AddMaterial(Scene(), pane);
    AddFloor(Scene(), 3, 1, test::Word(p, p), 20, 20);  // a small pane above one spot of the floor
    Finish();
    R().scene.lights[0].color = {1, 1, 1};
    R().scene.lights[0].direction = {0, 0, -1};
    const Colour open = Direct(RenderPass::Full, {{25, 25, 5}, {0, 0, -1}});
    const Colour shaded = Direct(RenderPass::Full, {{20, 20, 1}, {0, 0, -1}});
    ExpectColour(open, {1, 1, 1}, 1e-4f);
    ExpectColour(shaded, {0.5f, 0.5f, 0.5f}, 1e-4f);
}

// A billboard tree lit from the side and the front: the copy of it turned to the
// sun, which its shadow rays meet, stands across its middle; it shadows the ground
// as a tree does, but not the billboard itself, whose two halves are lit alike.
TEST_F(DirectLightTest, ABillboardsSunCopyShadowsTheGroundButNotItsBillboard) {
    MaterialSpec white;
    white.diffuse = {1, 1, 1};
    const int w = AddMaterial(Scene(), white);
    AddFloor(Scene(), -2, 100, test::Word(w, w));
    // 4 x 4 at x = 20, turned to the eye at the origin; its pivot at (20, 0).
    test::AddPaneAtX(Scene(), 20, 2, test::Word(w, w), true);
    R().ambientOcclusion = 0;
    Finish();
    // The sun from the front left, a little above: its copy of the tree stands along x + y = 20.
    R().scene.lights[0].color = {1, 1, 1};
    const float length = std::sqrt(1.0f + 1.0f + 0.25f);
    R().scene.lights[0].direction = {1 / length, 1 / length, -0.5f / length};
    const float view[3] = {1, 0, 0};
    R().scene.CommitFrame(view, 0.01f);
    R().PrepareShading();

    // The canopy's half on the sun's side and the far half behind the copy.
    float halves[2] = {0, 0};
    for (int half = 0; half < 2; ++half) {
        for (const float y : {0.4f, 0.9f, 1.4f, 1.8f}) {
            for (const float z : {-1.5f, 0.0f, 1.5f}) {
                const TestRay ray{{0, 0, 0}, {20, half == 0 ? -y : y, z}};
                const Colour direct = Direct(RenderPass::SunOnly, ray);
                EXPECT_GT(direct[0], 0.0f) << "half " << half << " at " << y << ", " << z;
                halves[half] += direct[0];
            }
        }
    }
    EXPECT_NEAR(halves[1], halves[0], 0.03f * halves[0]) << "the far half is lit as the near one";

    // The ground: in the shadow of the copy (off the shadow the billboard turned to the
    // eye would cast), and in the open.
    const Colour shaded = Direct(RenderPass::SunOnly, {{25.27f, 2.73f, 5}, {0, 0, -1}});
    const Colour open = Direct(RenderPass::SunOnly, {{10, -10, 5}, {0, 0, -1}});
    EXPECT_GT(open[0], 0.1f);
    ExpectColour(shaded, {0, 0, 0});
}

TEST_F(ShadingTest, LightEmittingSquareGetsPowerAndSamplesJustAboveIt) {
    const float colour[3] = {0.5f, 1.0f, 2.0f};
    const std::vector<float> corners = SquareCorners(1, 2, 3, 4, 4, false);
    Scene().AppendLEMLight(colour, 2, corners.data());
    Finish();
    const RenderLEMLight& light = Scene().lemLights[0];
    EXPECT_FLOAT_EQ(light.power[0], 8.0f);
    EXPECT_FLOAT_EQ(light.power[1], 16.0f);
    EXPECT_FLOAT_EQ(light.power[2], 32.0f);
    // About one sample per square unit; the same seed gives the same samples every load.
    EXPECT_EQ(light.samplePoints.size(), 19u);
    ASSERT_EQ(light.sampleNormals.size(), light.samplePoints.size());
    for (std::size_t i = 0; i < light.samplePoints.size(); ++i) {
        const Float3& s = light.samplePoints[i];
        EXPECT_GT(s[0], 1.0f);
        EXPECT_LT(s[0], 5.0f);
        EXPECT_GT(s[1], 2.0f);
        EXPECT_LT(s[1], 6.0f);
        EXPECT_NEAR(s[2], 3.0001f, 1e-6f);
        EXPECT_EQ(light.sampleNormals[i], (Float3{0, 0, 1}));
    }
    RaytraceImpl again;
    again.scene.AppendLEMLight(colour, 2, corners.data());
    again.FinishScene(nullptr);
    EXPECT_EQ(again.scene.lemLights[0].samplePoints, light.samplePoints);
}

TEST_F(ShadingTest, LargeAndDegenerateEmittersGetBoundedSamples) {
    const float colour[3] = {1, 1, 1};
    const std::vector<float> large = SquareCorners(0, 0, 0, 10, 20, false);  // area 200
    Scene().AppendLEMLight(colour, 2, large.data());
    Scene().AppendLEMLight(colour, 0, nullptr);
    Finish();
    // Records that bypassed the intake's checks: one without any area, one with a
    // triangle whose first two corners coincide beside a good one.
    RenderLEMLight flat;
    flat.color = {1, 1, 1};
    flat.corners = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    Scene().lemLights.push_back(flat);
    RenderLEMLight mixed;
    mixed.color = {1, 1, 1};
    mixed.corners = {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    Scene().lemLights.push_back(mixed);
    R().SetupLEMLights();

    const RenderLEMLight& big = Scene().lemLights[0];
    EXPECT_FLOAT_EQ(big.power[0], 200.0f);
    EXPECT_GT(big.samplePoints.size(), 40u);
    EXPECT_LT(big.samplePoints.size(), 90u);
    for (std::size_t k : {1u, 2u}) {
        const RenderLEMLight& none = Scene().lemLights[k];
        EXPECT_TRUE(none.samplePoints.empty());
        for (float p : none.power) EXPECT_EQ(p, 0.0f);
    }
    const RenderLEMLight& half = Scene().lemLights[3];
    EXPECT_FLOAT_EQ(half.power[0], 8.0f);
    EXPECT_FALSE(half.samplePoints.empty());
    for (const Float3& p : half.samplePoints) {
        EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        EXPECT_LT(p[0] + p[1], 4.0f);  // inside the good triangle
    }
}

TEST_F(ShadingTest, LightEmittingMaterialLightsTheFrontOfItsFaceOnly) {
    MaterialSpec white;
    white.diffuse = {1, 1, 1};
    const int w = AddMaterial(Scene(), white);
    AddFloor(Scene(), 0, 50, test::Word(w, w));
    const float colour[3] = {1, 1, 1};
    const std::vector<float> facingDown = SquareCorners(-2, -2, 5, 4, 4, true);
    Scene().AppendLEMLight(colour, 2, facingDown.data());
    R().ambientOcclusion = 0;
    Finish();
    const TestRay ray{{0.3f, 0.2f, 3}, {0, 0, -1}};
    const Colour dark = Shade(RenderPass::Full, ray);  // useLEM is off by default
    R().useLEM = 1;
    const Colour lit = Shade(RenderPass::Full, ray);
    EXPECT_GT(lit[0] - dark[0], 0.05f);
    EXPECT_EQ(lastRays.shadow, Scene().lemLights[0].samplePoints.size());  // one shadow ray per sample
    R().factorSnapshot.lem = 2.0f;
    const Colour twice = Shade(RenderPass::Full, ray);
    EXPECT_NEAR(twice[0] - dark[0], 2.0f * (lit[0] - dark[0]), 1e-5f);
    ExpectColour(Shade(RenderPass::Quick, ray), {0.8f, 0.8f, 0.8f});  // no light-emitting light in Quick
    R().useLEM = 0;
    EXPECT_EQ(Shade(RenderPass::Full, ray), dark);

    // The same emitter facing up, away from the floor: nothing.
    Reset();
    const int w2 = AddMaterial(Scene(), white);
    AddFloor(Scene(), 0, 50, test::Word(w2, w2));
    const std::vector<float> facingUp = SquareCorners(-2, -2, 5, 4, 4, false);
    Scene().AppendLEMLight(colour, 2, facingUp.data());
    R().ambientOcclusion = 0;
    Finish();
    R().useLEM = 1;
    EXPECT_EQ(Shade(RenderPass::Full, ray), dark);
    EXPECT_EQ(lastRays.shadow, 0u);
}

// Frames through the render loop on all workers.
class RepeatableFrameTest : public ShadingTest {
protected:
    std::vector<std::uint8_t> Render(const float view[3]) {
        const float eye[3] = {0, 0, 15}, up[3] = {0, 0, 1}, pivot[3] = {0, 0, 0};
        EXPECT_TRUE(R().RequestRender(eye, view, up, 1.0f, pivot, RenderMode::Full, 1));
        EXPECT_TRUE(R().idleEvent.WaitFor(std::chrono::seconds(30)));
        std::lock_guard lock(R().outputLock);
        return R().outputImage;
    }
};

TEST_F(RepeatableFrameTest, OneCameraGivesIdenticalBytesGlossyMaterialsIncluded) {
    MaterialSpec glossy;
    glossy.diffuse = {0.4f, 0.5f, 0.6f};
    glossy.reflectance = 0.6f;
    glossy.blur = 1;
    glossy.exponent = 30.0f;
    MaterialSpec glass;
    glass.opacity = 0.3f;
    glass.refractionIndex = 1.5f;
    glass.reflectance = 0.3f;
    glass.blur = 1;
    MaterialSpec wall;
    wall.diffuse = {0.8f, 0.7f, 0.3f};
    const int g = AddMaterial(Scene(), glossy), p = AddMaterial(Scene(), glass), w = AddMaterial(Scene(), wall);
    AddFloor(Scene(), 0, 60, test::Word(g, g));
    AddWallAtX(Scene(), 30, 10, test::Word(p, p), 0, 8);
    AddWallAtX(Scene(), 45, 40, test::Word(w, w), 0, 20);
    const float lamp[3] = {0.5f, 0.45f, 0.4f}, position[3] = {10, 5, 12};
    Scene().AppendPointLight(lamp, position);
    const float glow[3] = {1, 1, 1};
    const std::vector<float> panel = SquareCorners(15, -5, 25, 6, 6, true);
    Scene().AppendLEMLight(glow, 2, panel.data());
    ASSERT_TRUE(R().Resize(40, 24, 0));
    R().useLEM = 1;
    Finish();
    R().scene.lights[0].color = {0.3f, 0.3f, 0.3f};
    R().scene.lights[0].direction = {0.3f, 0.2f, -0.93f};

    const float view[3] = {1, 0.1f, -0.35f}, other[3] = {1, -0.4f, -0.2f};
    const auto first = Render(view);
    std::set<std::uint8_t> values(first.begin(), first.end());
    ASSERT_GT(values.size(), 40u);  // a picture, not a flat field
    Render(other);
    EXPECT_EQ(Render(view), first);
    // One worker visits the tiles in another order; each tile's random numbers are its own.
    R().threadCount = 1;
    EXPECT_EQ(Render(view), first);
}
}  // namespace
}  // namespace vl
