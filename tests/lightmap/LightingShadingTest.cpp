// The light solver's terms on tiny scenes: sky with and without occlusion and
// the environment table, point, spot and sun light through translucent panes,
// light-emitting surfaces, and the table lookup.

#include "SolverScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vl::lm {
namespace {

using test::AddPane;
using test::AddPlainMaterial;
using test::EmptyPage;
using test::RunPage;
using test::SetTexel;
using test::TexelColor;

constexpr float kB = 1.0f, kG = 252.0f / 255.0f, kR = 224.0f / 255.0f;  // the fixed sky colour's shape

void ExpectColor(const std::array<float, 3>& got, float b, float g, float r, float tolerance = 1e-6f) {
    EXPECT_NEAR(got[0], b, tolerance);
    EXPECT_NEAR(got[1], g, tolerance);
    EXPECT_NEAR(got[2], r, tolerance);
}

// One texel at the origin facing +z on a one-tile page; `scene` adds the inputs.
template <class Scene>
std::array<float, 3> LightAtOrigin(Scene scene, bool skyOcclusion = false, std::array<float, 3> normal = {0, 0, 1}) {
    Lighting lighting;
    AddPlainMaterial(lighting);
    scene(lighting);
    lighting.PrepareLights();
    lighting.skyOcclusion = skyOcclusion ? 1 : 0;
    EmptyPage(lighting, 32, 32);
    SetTexel(lighting, 3, 4, {0, 0, 0}, normal);
    EXPECT_EQ(RunPage(lighting), RunOutcome::Finished);
    return TexelColor(lighting, 3, 4);
}

// What the sky term adds with occlusion off and no table, subtracted to leave the lights.
std::array<float, 3> WithoutSky(std::array<float, 3> c) { return {c[0] - 0.5f * kB, c[1] - 0.5f * kG, c[2] - 0.5f * kR}; }

// Free rays of the first 64 directions from the origin, facing +z, under a
// large plane at height h (the rays are not turned for this normal).
int FreeRaysUnderPlane(const Lighting& lighting, float h) {
    int free = 0;
    for (int i = 0; i < Lighting::kSkyRays; ++i) {
        const float t = h / lighting.directions[i][2];
        const bool blocked = t >= Lighting::kRayNear && t <= lighting.rayLengths[i];
        free += blocked ? 0 : 1;
    }
    return free;
}

std::vector<Float3> LinearTable() {
    std::vector<Float3> table(Lighting::kEnvironmentRows * Lighting::kEnvironmentColumns);
    for (int r = 0; r < Lighting::kEnvironmentRows; ++r)
        for (int c = 0; c < Lighting::kEnvironmentColumns; ++c)
            table[r * Lighting::kEnvironmentColumns + c] = {static_cast<float>(r), static_cast<float>(c), 0.0f};
    return table;
}

TEST(LightingSky, FixedSkyColourWithoutOcclusionOrTable) {
    ExpectColor(LightAtOrigin([](Lighting&) {}, false), 0.5f * kB, 0.5f * kG, 0.5f * kR);
}

TEST(LightingSky, OcclusionCountsFreeRaysOfTheFirst64Directions) {
    // Nothing around: all 64 rays free, the base level doubles.
    ExpectColor(LightAtOrigin([](Lighting&) {}, true), 0.5f * kB, 0.5f * kG, 0.5f * kR);

    // Under a plane at height 3 exactly the rays that reach it before their length are blocked.
    Lighting probe;
    const int free = FreeRaysUnderPlane(probe, 3.0f);
    ASSERT_GT(free, 0);
    ASSERT_LT(free, 64);
    const float level = 0.25f * (1.0f + free / 64.0f);
    ExpectColor(LightAtOrigin([](Lighting& l) { AddPane(l, 3.0f, -1000, 1000, -1000, 1000, 0); }, true),
                level * kB, level * kG, level * kR, 1e-5f);
    // Facing down over a plane below: the directions are turned onto the normal.
    ExpectColor(LightAtOrigin([](Lighting& l) { AddPane(l, -3.0f, -1000, 1000, -1000, 1000, 0, false); }, true,
                              {0, 0, -1}),
                level * kB, level * kG, level * kR, 1e-5f);
}

TEST(LightingSky, FullyEnclosedTexelKeepsAQuarter) {
    Lighting probe;
    float shortest = 1e9f;
    for (int i = 0; i < Lighting::kSkyRays; ++i) shortest = std::min(shortest, probe.rayLengths[i]);
    const float h = 0.6f;  // every wall lies beyond the rays' start and before their end
    ASSERT_GT(shortest, h * std::sqrt(3.0f));
    ExpectColor(LightAtOrigin([&](Lighting& l) { test::AddBox(l, {0, 0, 0}, h, 0); }, true), 0.25f * kB,
                0.25f * kG, 0.25f * kR);
}

TEST(LightingSky, EnvironmentTableReplacesTheFixedColour) {
    const Float3 s = {0.2f, 0.4f, 0.8f};
    auto withTable = [&](Lighting& l) {
        l.SetEnvironment(std::vector<Float3>(Lighting::kEnvironmentRows * Lighting::kEnvironmentColumns, s));
    };
    ExpectColor(LightAtOrigin(withTable, false), 0.25f * s[0], 0.25f * s[1], 0.25f * s[2]);
    ExpectColor(LightAtOrigin(withTable, true), 0.5f * s[0], 0.5f * s[1], 0.5f * s[2]);
    ExpectColor(LightAtOrigin([&](Lighting& l) { withTable(l), test::AddBox(l, {0, 0, 0}, 0.6f, 0); }, true),
                0.25f * s[0], 0.25f * s[1], 0.25f * s[2]);

    Lighting lighting;
    EXPECT_THROW(lighting.SetEnvironment(std::vector<Float3>(100)), std::invalid_argument);
}

TEST(LightingSky, SphericalLookupAtPolesAndAzimuths) {
    Lighting lighting;
    lighting.SetEnvironment(LinearTable());  // entry = (row, column, 0)
    struct Case {
        float d[3];
        float row, column;
    };
    const Case cases[] = {
        {{0, 0, 1}, 0.0f, 0.0f},        // zenith
        {{0, 0, 5}, 0.0f, 0.0f},        // any length
        {{0, 0, -1}, 179.999f, 0.0f},   // nadir
        {{0, 1, 0}, 90.0f, 0.0f},       // azimuth 0 along +y
        {{-1, 0, 0}, 90.0f, 90.0f},     // azimuth 90 along -x
        {{0, -1, 0}, 90.0f, 180.0f},
        {{1, 0, 0}, 90.0f, 270.0f},
        {{-1, 0, 1}, 45.0f, 90.0f},
        {{0, 0, 0}, 0.0f, 0.0f},        // no direction: the zenith, never NaN
    };
    for (const Case& c : cases) {
        const Float3 got = lighting.SphericalLookup(c.d);
        EXPECT_NEAR(got[0], c.row, 0.01f) << c.d[0] << " " << c.d[1] << " " << c.d[2];
        EXPECT_NEAR(got[1], c.column, 0.01f) << c.d[0] << " " << c.d[1] << " " << c.d[2];
    }
}

TEST(LightingDirect, PointLightAboveThroughPanes) {
    const float white[3] = {1, 1, 1}, above[3] = {0, 0, 10};
    // Colour over distance squared times the cosine.
    auto light = [&](Lighting& l) { l.AddPointLight(white, above); };
    ExpectColor(WithoutSky(LightAtOrigin(light)), 0.01f, 0.01f, 0.01f);
    // A half-transparent pane halves it; an opaque one blocks it.
    ExpectColor(WithoutSky(LightAtOrigin([&](Lighting& l) {
                    light(l), AddPane(l, 5, -1, 1, -1, 1, AddPlainMaterial(l, 0.5f));
                })),
                0.005f, 0.005f, 0.005f);
    ExpectColor(WithoutSky(LightAtOrigin([&](Lighting& l) { light(l), AddPane(l, 5, -1, 1, -1, 1, 0); })), 0, 0, 0);
    // Below the surface: nothing.
    const float below[3] = {0, 0, -10};
    ExpectColor(WithoutSky(LightAtOrigin([&](Lighting& l) { l.AddPointLight(white, below); })), 0, 0, 0);
    // Near and bright: limited so that the largest channel is 1, shape kept.
    const float bright[3] = {8, 4, 2}, near[3] = {0, 0, 1};
    ExpectColor(WithoutSky(LightAtOrigin([&](Lighting& l) { l.AddPointLight(bright, near); })), 1.0f, 0.5f, 0.25f);
}

TEST(LightingDirect, SixPanesPassTheTransmittanceOfFive) {
    const float white[3] = {1, 1, 1}, above[3] = {0, 0, 10};
    auto panes = [&](int count) {
        return [=](Lighting& l) {
            l.AddPointLight(white, above);
            const int glass = AddPlainMaterial(l, 0.5f);
            for (int i = 0; i < count; ++i) AddPane(l, 2.0f + i, -1, 1, -1, 1, glass);
        };
    };
    const float five = 0.01f / 32.0f;
    ExpectColor(WithoutSky(LightAtOrigin(panes(4))), 2 * five, 2 * five, 2 * five);
    ExpectColor(WithoutSky(LightAtOrigin(panes(5))), five, five, five);
    ExpectColor(WithoutSky(LightAtOrigin(panes(6))), five, five, five);
    // An opaque wall behind them still blocks: light never leaks past five panes.
    ExpectColor(WithoutSky(LightAtOrigin([&](Lighting& l) { panes(6)(l), AddPane(l, 8.5f, -1, 1, -1, 1, 0); })), 0, 0,
                0);

    Lighting lighting;
    panes(6)(lighting);
    lighting.PrepareLights();
    EmptyPage(lighting, 32, 32);
    ASSERT_EQ(RunPage(lighting), RunOutcome::Finished);  // builds the scene
    const float origin[3] = {0, 0, 0}, up[3] = {0, 0, 1};
    const ShadowResult result = lighting.OccludedWithTransparency(origin, up, 9.5f);
    EXPECT_TRUE(result.Lit());
    EXPECT_GE(result.lastHit, 0);
    EXPECT_FLOAT_EQ(result.transmittance, 1.0f / 32.0f);
}

TEST(LightingDirect, SpotFalloffBetweenItsCosines) {
    const float white[3] = {1, 1, 1}, above[3] = {0, 0, 10};
    auto spot = [&](float axisCosine) {
        const float axis[3] = {std::sqrt(1 - axisCosine * axisCosine), 0, -axisCosine};
        return [=](Lighting& l) { l.AddSpotLight(white, above, axis, std::acos(0.9f), std::acos(0.7f)); };
    };
    // Inside the inner cone: full; halfway between the cosines: (3 - 2x) x^2 = 0.5; at the outer cosine: nothing.
    ExpectColor(WithoutSky(LightAtOrigin(spot(0.95f))), 0.01f, 0.01f, 0.01f);
    ExpectColor(WithoutSky(LightAtOrigin(spot(0.8f))), 0.005f, 0.005f, 0.005f, 2e-6f);
    ExpectColor(WithoutSky(LightAtOrigin(spot(0.7f))), 0, 0, 0);
    ExpectColor(WithoutSky(LightAtOrigin(spot(0.6f))), 0, 0, 0);
}

TEST(LightingDirect, SunOnlyWithDirectSun) {
    const float sunColor[3] = {0.3f, 0.2f, 0.1f}, down[3] = {0, 0, -1};
    auto sun = [&](Lighting& l) { l.AddDirectionalLight(sunColor, down); };
    ExpectColor(WithoutSky(LightAtOrigin(sun)), 0.3f, 0.2f, 0.1f);
    ExpectColor(WithoutSky(LightAtOrigin([&](Lighting& l) { sun(l), AddPane(l, 50, -1, 1, -1, 1, 0); })), 0, 0, 0);

    Lighting lighting;
    sun(lighting);
    lighting.PrepareLights();
    lighting.skyOcclusion = 0;
    lighting.directSun = 0;
    EmptyPage(lighting, 32, 32);
    SetTexel(lighting, 0, 0, {0, 0, 0}, {0, 0, 1});
    ASSERT_EQ(RunPage(lighting), RunOutcome::Finished);
    ExpectColor(WithoutSky(TexelColor(lighting, 0, 0)), 0, 0, 0);
}

TEST(LightingDirect, AlphaTextureUsesTheHitsBarycentricUv) {
    // One pane triangle at height 5: corners with UV (0, 0), (1, 0), (0, 1); the
    // texture is clear in its first third of u and opaque elsewhere.
    auto scene = [](Lighting& l) {
        const float white[3] = {1, 1, 1};
        const std::uint8_t pixels[12] = {0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255};
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const int leaf = l.AddTexture(white, white, 1, 1, true, 3, 1, pixels, identity);
        const float vertices[30] = {-10, -10, 5, 0, 0, -1, 0, 0, 0, 0, 10, -10, 5, 0, 0, -1, 1, 0, 0, 0,
                                    -10, 10,  5, 0, 0, -1, 0, 1, 0, 0};
        const std::int32_t triangle[4] = {0, 1, 2, leaf};
        l.AddTriangles(3, vertices, 1, triangle);
    };
    auto lightAt = [&](float x, float y) {
        Lighting lighting;
        AddPlainMaterial(lighting);
        scene(lighting);
        const float white[3] = {1, 1, 1}, above[3] = {x, y, 10};
        lighting.AddPointLight(white, above);
        lighting.PrepareLights();
        lighting.skyOcclusion = 0;
        EmptyPage(lighting, 32, 32);
        SetTexel(lighting, 0, 0, {x, y, 0}, {0, 0, 1});
        EXPECT_EQ(RunPage(lighting), RunOutcome::Finished);
        EXPECT_EQ(lighting.accel.textures[1].hasAlpha, 1);
        return WithoutSky(TexelColor(lighting, 0, 0));
    };
    // (-8, 6) has UV (0.1, 0.8): clear. (6, -8) has UV (0.8, 0.1): opaque.
    ExpectColor(lightAt(-8, 6), 0.01f, 0.01f, 0.01f);
    ExpectColor(lightAt(6, -8), 0, 0, 0);
}

TEST(LightingDirect, TextureTransmittanceWrapsCoordinates) {
    SolverTexture texture;
    texture.width = 5, texture.height = 1, texture.rowBytes = 20;
    texture.pixels = {0, 0, 0, 0, 0, 0, 0, 51, 0, 0, 0, 102, 0, 0, 0, 153, 0, 0, 0, 255};
    EXPECT_FLOAT_EQ(Lighting::TextureTransmittance(texture, 0.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(Lighting::TextureTransmittance(texture, 1.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Lighting::TextureTransmittance(texture, -0.25f, 0.0f), 0.4f);   // 0.75: column 3
    EXPECT_FLOAT_EQ(Lighting::TextureTransmittance(texture, 1.25f, 0.0f), 0.8f);    // 0.25: column 1
    EXPECT_FLOAT_EQ(Lighting::TextureTransmittance(texture, NAN, 0.0f), 1.0f);      // column 0, never outside
    texture.uvTransform[0] = 2.0f;                                                  // u' = 2u
    EXPECT_FLOAT_EQ(Lighting::TextureTransmittance(texture, 0.375f, 0.0f), 0.4f);
}

TEST(LightingLEM, CandidatesNearSideSquaredOverRatio) {
    Lighting lighting;
    // Area 200 as two right triangles with legs 20 and 10: each has square side 20,
    // 400 / 3.125 = 128 candidates, a quarter of them inside.
    const float color[3] = {0.1f, 0.2f, 0.3f};
    lighting.AddLEMLight(color, {{0, 0, 5}, {20, 0, 5}, {0, 10, 5}, {20, 10, 5}, {0, 10, 5}, {20, 0, 5}},
                         {{0, 0, 1}, {0, 0, 1}});
    lighting.PrepareLights();
    const SolverLEMLight& light = lighting.accel.lemLights[0];
    EXPECT_GT(light.samplePoints.size(), 40u);
    EXPECT_LT(light.samplePoints.size(), 90u);
    EXPECT_EQ(light.sampleNormals.size(), light.samplePoints.size());
    EXPECT_FLOAT_EQ(light.power[0], 20.0f);
    EXPECT_FLOAT_EQ(light.power[2], 60.0f);
    for (const Float3& p : light.samplePoints) EXPECT_NEAR(p[2], 5.0001f, 1e-5f);

    // Seeded 1234 per bake: the same samples again.
    Lighting again;
    again.AddLEMLight(color, light.corners, light.faceNormals);
    again.PrepareLights();
    EXPECT_EQ(again.accel.lemLights[0].samplePoints, light.samplePoints);
}

TEST(LightingLEM, EmitterAboveLightsBySamples) {
    // A 2 x 2 emitter facing down, 10 above the texel: the sum over its samples
    // of power / m x cos x cos / distance^2.
    const float color[3] = {1.0f, 0.5f, 0.25f};
    const std::vector<Float3> corners = {{-1, -1, 10}, {-1, 1, 10}, {1, 1, 10}, {-1, -1, 10}, {1, 1, 10}, {1, -1, 10}};
    Lighting lighting;
    AddPlainMaterial(lighting);
    lighting.AddLEMLight(color, corners, {{0, 0, -1}, {0, 0, -1}});
    lighting.PrepareLights();
    lighting.skyOcclusion = 0;
    EmptyPage(lighting, 32, 32);
    SetTexel(lighting, 0, 0, {0, 0, 0}, {0, 0, 1});
    ASSERT_EQ(RunPage(lighting), RunOutcome::Finished);

    const SolverLEMLight& light = lighting.accel.lemLights[0];
    ASSERT_FALSE(light.samplePoints.empty());
    double expected[3] = {0, 0, 0};
    const double m = static_cast<double>(light.samplePoints.size());
    for (std::size_t i = 0; i < light.samplePoints.size(); ++i) {
        const Float3& s = light.samplePoints[i];
        const double q = double(s[0]) * s[0] + double(s[1]) * s[1] + double(s[2]) * s[2];
        const double c = s[2], e = s[2];  // V . N and -(V . Ni) with N = +z, Ni = -z
        for (int k = 0; k < 3; ++k) expected[k] += light.power[k] / m * c * e / (q * q);
    }
    const auto got = WithoutSky(TexelColor(lighting, 0, 0));
    EXPECT_NEAR(got[0], expected[0], 1e-6);
    EXPECT_NEAR(got[1], expected[1], 1e-6);
    EXPECT_NEAR(got[2], expected[2], 1e-6);
    EXPECT_NEAR(got[0], 0.04, 0.004);  // about area x colour / distance^2
}

TEST(LightingLEM, DegenerateAndTinyEmittersAddNothingAndNoNaN) {
    const float color[3] = {1, 1, 1};
    Lighting lighting;
    AddPlainMaterial(lighting);
    lighting.AddLEMLight(color, {{0, 0, 5}, {1, 0, 5}, {2, 0, 5}}, {{0, 0, -1}});                 // no area
    lighting.AddLEMLight(color, {{0, 0, 5}, {0.01f, 0, 5}, {0, 0.01f, 5}}, {{0, 0, -1}});          // too small
    lighting.AddLEMLight(color, {{0, 0, 5}, {NAN, 0, 5}, {0, 1, 5}}, {{0, 0, -1}});                // not finite
    lighting.PrepareLights();
    for (const SolverLEMLight& light : lighting.accel.lemLights) {
        EXPECT_TRUE(light.samplePoints.empty());
        for (float p : light.power) EXPECT_TRUE(std::isfinite(p));
    }
    lighting.skyOcclusion = 1;
    EmptyPage(lighting, 32, 32);
    SetTexel(lighting, 0, 0, {0, 0, 0}, {0, 0, 1});
    SetTexel(lighting, 1, 0, {0, 0, 0}, {0, 0, 0});    // zero normal
    SetTexel(lighting, 2, 0, {0, 0, 0}, {NAN, 0, 1});  // broken normal
    ASSERT_EQ(RunPage(lighting), RunOutcome::Finished);
    ExpectColor(TexelColor(lighting, 0, 0), 0.5f * kB, 0.5f * kG, 0.5f * kR);
    // Without a usable normal only the unoccluded sky arrives.
    ExpectColor(TexelColor(lighting, 1, 0), 0.25f * kB, 0.25f * kG, 0.25f * kR);
    ExpectColor(TexelColor(lighting, 2, 0), 0.25f * kB, 0.25f * kG, 0.25f * kR);
}

}  // namespace
}  // namespace vl::lm
