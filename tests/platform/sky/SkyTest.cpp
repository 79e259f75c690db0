/*
 * Tests the ephemeris (Julian day, sun and moon directions, the star frame) and the atmosphere
 * (the cloud layer factory, coverage, stopping a seeding, repeatable drawing, pixel read-back and
 * the sun or moon light colour). As the tests assert it, directions are unit vectors with y up, +x
 * east and +z south. Helpers build UTC times, seeded layers, a camera looking north and a drawn
 * frame read back as bytes. Each test builds its own Atmosphere, so no state is shared between
 * tests.
 */
#include "platform/sky/Atmosphere.h"
#include "platform/sky/Ephemeris.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace vl::sky {
namespace {

// Degrees per radian, 180 / pi.
constexpr float kDegrees = 57.2957795f;

// Builds a time at zero seconds in time zone 0; daylightSaving keeps its default.
LocalTime Utc(int year, int month, int day, int hour, int minute) {
    LocalTime time;
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.seconds = 0.0;
    time.timeZone = 0.0;
    return time;
}

// Elevation above the horizon from the up component of a unit direction: y = 0.5 gives 30 degrees.
float Elevation(Vec3 dir) { return std::asin(dir.y) * kDegrees; }

// Noon of 1 January 2000 UT is Julian day 2451545.0. In zone +1 that local noon is 11:00 UT, one
// hour earlier, and daylight saving takes off one more hour.
TEST(Ephemeris, JulianDayOfALocalTime) {
    LocalTime time = Utc(2000, 1, 1, 12, 0);
    EXPECT_DOUBLE_EQ(JulianDayUT(time), 2451545.0);
    time.timeZone = 1.0;
    EXPECT_NEAR(JulianDayUT(time), 2451545.0 - 1.0 / 24.0, 1e-9);
    time.daylightSaving = true;
    EXPECT_NEAR(JulianDayUT(time), 2451545.0 - 2.0 / 24.0, 1e-9);
}

// Culmination is 90 minus the latitude, plus or minus the solstice declination of 23.44. For
// Munich in summer that is 90 - 48.1 + 23.44 = 65.34. Each case scans every minute of the UTC day
// and keeps the highest sun, so the result is within one minute of the true peak.
TEST(Ephemeris, TheSunCulminatesInTheSouthAtTheExpectedHeight) {
    struct Case {
        int month, day;
        double latitude, longitude, culmination;  // degrees
    };
    const Case cases[] = {
        {6, 21, 48.1, 11.6, 90.0 - 48.1 + 23.44},  // summer solstice
        {12, 21, 48.1, 11.6, 90.0 - 48.1 - 23.44}, // winter solstice
        {3, 20, 0.0, 0.0, 90.0},                   // equinox on the equator
        {6, 21, -33.9, 151.2, 90.0 - 33.9 - 23.44},  // southern winter: the sun culminates in the north
    };
    for (const Case& c : cases) {
        float best = -90.0f;
        Vec3 atBest;
        for (int minute = 0; minute < 24 * 60; ++minute) {
            const SkyPositions p = ComputeSkyPositions(Utc(2024, c.month, c.day, minute / 60, minute % 60),
                                                       {c.latitude, c.longitude});
            if (Elevation(p.sun) > best) {
                best = Elevation(p.sun);
                atBest = p.sun;
            }
        }
        EXPECT_NEAR(best, c.culmination, 0.5) << c.month << "/" << c.day << " at " << c.latitude;
        // A sun near the zenith has no clear north or south, so those cases skip the direction
        // checks.
        if (c.culmination < 89.0) {
            // +z is south; the sun culminates toward the equator.
            EXPECT_EQ(atBest.z > 0.0f, c.latitude > 0.0) << c.month << "/" << c.day;
            // A near-zero east component at the highest point means the sun stands due south or
            // due north.
            EXPECT_LT(std::fabs(atBest.x), 0.02f);
        }
    }
}

// At 5:00 UT on the solstice the sun must already be clearly east and more than 5 degrees up; at
// 23:15 UT it must be more than 10 degrees below the horizon.
TEST(Ephemeris, MorningSunInTheEastAndNoSunAtMidnight) {
    const Location munich{48.1, 11.6};
    const SkyPositions morning = ComputeSkyPositions(Utc(2024, 6, 21, 5, 0), munich);
    EXPECT_GT(morning.sun.x, 0.5f);
    EXPECT_GT(Elevation(morning.sun), 5.0f);
    const SkyPositions midnight = ComputeSkyPositions(Utc(2024, 6, 21, 23, 15), munich);
    EXPECT_LT(Elevation(midnight.sun), -10.0f);
}

// The three times are expected to give a nearly full, a nearly new and a half lit moon; the full
// moon must also stand almost opposite the sun.
TEST(Ephemeris, MoonPhasesAndPlace) {
    const Location munich{48.1, 11.6};
    const SkyPositions full = ComputeSkyPositions(Utc(2024, 1, 25, 17, 54), munich);
    EXPECT_GT(full.moonIlluminated, 0.97f);
    EXPECT_LT(Dot(full.sun, full.moon), -0.97f);  // opposite the sun
    const SkyPositions fresh = ComputeSkyPositions(Utc(2024, 1, 11, 11, 57), munich);
    EXPECT_LT(fresh.moonIlluminated, 0.03f);
    const SkyPositions quarter = ComputeSkyPositions(Utc(2024, 1, 18, 3, 53), munich);
    EXPECT_NEAR(quarter.moonIlluminated, 0.5f, 0.06f);
}

// The rows of toCelestial must be orthonormal, and row 2, taken as the celestial pole, must stand
// at the latitude's elevation with negative z, to the north.
TEST(Ephemeris, TheStarFrameIsARotation) {
    const SkyPositions p = ComputeSkyPositions(Utc(2024, 3, 1, 22, 0), {40.0, -74.0});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(Dot(p.toCelestial[i], p.toCelestial[j]), i == j ? 1.0f : 0.0f, 1e-5f);
    // The celestial pole stands at the latitude's height in the north.
    const Vec3 pole{p.toCelestial[2].x, p.toCelestial[2].y, p.toCelestial[2].z};
    EXPECT_NEAR(Elevation(pole), 40.0f, 0.01f);
    EXPECT_LT(pole.z, 0.0f);
}

// Types 0 to 6 must each make a layer and 7 and -1 none. Each layer is seeded the same way and
// sampled straight up on a 12 by 12 grid, 1 km apart from -6 km to +5 km. Its 144 alphas must
// differ from those of every type before it.
TEST(CloudLayers, EveryKitTypeNumberMakesItsLayer) {
    // A layer's type shows in the clouds it draws: seeded alike, no two types
    // draw the same sky overhead.
    Atmosphere atmosphere;
    const CloudLighting light{{0, 1, 0}, {30, 30, 30}, {0, -1, 0}, {}, {5, 5, 5}};
    std::vector<std::vector<float>> drawn;
    for (int type = 0; type <= 6; ++type) {
        const std::unique_ptr<CloudLayer> layer = CreateCloudLayer(type);
        ASSERT_NE(layer, nullptr);
        layer->SetBaseAltitude(2000);
        layer->SetBaseLength(30000);
        layer->SetBaseWidth(30000);
        layer->SetCoverage(0.5);
        layer->SeedClouds(atmosphere);
        std::vector<float> alphas;
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j) {
                layer->SetLayerPosition(i * 1000.0 - 6000.0, j * 1000.0 - 6000.0);
                alphas.push_back(layer->Trace({0, 1, 0}, light, 0.5f).alpha);
            }
        for (const std::vector<float>& other : drawn) EXPECT_NE(alphas, other) << "type " << type;
        drawn.push_back(alphas);
    }
    EXPECT_NE(dynamic_cast<CirrusCloudLayer*>(CreateCloudLayer(1).get()), nullptr);
    EXPECT_NE(dynamic_cast<StratusCloudLayer*>(CreateCloudLayer(2).get()), nullptr);
    EXPECT_NE(dynamic_cast<CumulusMediocrisCloudLayer*>(CreateCloudLayer(3).get()), nullptr);
    EXPECT_NE(dynamic_cast<CumulusCongestusCloudLayer*>(CreateCloudLayer(4).get()), nullptr);
    EXPECT_EQ(CreateCloudLayer(7), nullptr);
    EXPECT_EQ(CreateCloudLayer(-1), nullptr);
}

// Share of the layer's area that is clouded: the layer is moved over the
// observer, who looks straight up.
float CoveredShare(CloudLayer& layer, float halfSide) {
    // Samples an 80 by 80 grid from -halfSide to +halfSide inclusive: i = 0 gives -halfSide and i
    // = 79 gives +halfSide. A point counts as clouded when alpha is above 0.01, and the layer is
    // moved back to 0, 0 afterwards.
    const CloudLighting light{{0, 1, 0}, {30, 30, 30}, {0, -1, 0}, {}, {5, 5, 5}};
    int covered = 0, total = 0;
    for (int i = 0; i < 80; ++i)
        for (int j = 0; j < 80; ++j) {
            layer.SetLayerPosition((i / 79.0f * 2.0f - 1.0f) * halfSide, (j / 79.0f * 2.0f - 1.0f) * halfSide);
            covered += layer.Trace({0, 1, 0}, light, 0.5f).alpha > 0.01f;
            ++total;
        }
    layer.SetLayerPosition(0, 0);
    return static_cast<float>(covered) / total;
}

// Seeds only after every shape and coverage setting has been applied.
std::unique_ptr<CloudLayer> SeededLayer(const Atmosphere& atmosphere, int type, bool volumetric, double base,
                                        double thickness, double extent, double coverage) {
    std::unique_ptr<CloudLayer> layer = CreateCloudLayer(type);
    layer->SetVolumetric(volumetric);
    layer->SetBaseAltitude(base);
    layer->SetThickness(thickness);
    layer->SetBaseLength(extent);
    layer->SetBaseWidth(extent);
    layer->SetCoverage(coverage);
    layer->SeedClouds(atmosphere);
    return layer;
}

// A stop ends a seeding (a large layer takes seconds) unseeded, and keeps nothing
// of it for the next seeding of the same layer.
TEST(CloudLayers, AStopLeavesTheLayerUnseeded) {
    Atmosphere atmosphere;
    // The stop flag is set before the call, so the first seeding must return false and leave the
    // layer unseeded. A later seeding without a flag must still reach the requested coverage.
    const std::atomic<bool> stop{true};
    const std::unique_ptr<CloudLayer> layer = CreateCloudLayer(2);
    layer->SetBaseAltitude(2500);
    layer->SetBaseLength(300000);
    layer->SetBaseWidth(300000);
    layer->SetCoverage(0.45);
    EXPECT_FALSE(layer->SeedClouds(atmosphere, &stop));
    EXPECT_FALSE(layer->Seeded());
    EXPECT_TRUE(layer->SeedClouds(atmosphere));
    EXPECT_TRUE(layer->Seeded());
    EXPECT_NEAR(CoveredShare(*layer, 60000), 0.45f, 0.08f);
}

// Coverage is measured over the central 120 km of the 300 km sheet and the central 20 km of the 30
// km heaps. Zero coverage must draw nothing at all, and an unseeded layer must give zero alpha
// even with default lighting.
TEST(CloudLayers, CoverageIsTheCloudedShareOfTheSky) {
    Atmosphere atmosphere;
    const auto sheet = SeededLayer(atmosphere, 2, false, 2500, 0, 300000, 0.6);
    EXPECT_NEAR(CoveredShare(*sheet, 60000), 0.6f, 0.08f);
    const auto heaps = SeededLayer(atmosphere, 3, true, 1000, 500, 30000, 0.15);
    EXPECT_NEAR(CoveredShare(*heaps, 10000), 0.15f, 0.05f);
    const auto none = SeededLayer(atmosphere, 4, true, 1000, 500, 30000, 0.0);
    EXPECT_EQ(CoveredShare(*none, 10000), 0.0f);
    const auto unseeded = CreateCloudLayer(2);
    EXPECT_EQ(unseeded->Trace({0, 1, 0}, {}, 0.5f).alpha, 0.0f);
}

// Camera matrices in the caller's layout: looking north along -z, or up.
void LookNorth(Atmosphere& atmosphere) {
    // The view is the identity matrix.
    const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.00001, -1, 0, 0, -2.00002, 0};
    atmosphere.SetCameraMatrix(view);
    atmosphere.SetProjectionMatrix(projection);
}

// Reads back four bytes per pixel, with rows packed at a pitch of exactly width * 4.
std::vector<std::uint8_t> DrawFace(Atmosphere& atmosphere, RenderTarget& target) {
    target.BeginDrawing(atmosphere);
    atmosphere.DrawSky(true, false, 0.0, true, true);
    atmosphere.DrawObjects(true, true, true);
    target.EndDrawing();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(target.Width()) * target.Height() * 4);
    target.ReadPixels(pixels.data(), target.Width() * 4);
    return pixels;
}

// Sets 16:00 UT over Munich with a full high layer of type 1 at 8000 m and scattered type 3 heaps
// at 1000 m, 30 percent covered.
void Cloudy(Atmosphere& atmosphere) {
    atmosphere.GetConditions().SetTime(Utc(2024, 6, 21, 16, 0));
    atmosphere.GetConditions().SetLocation({48.1, 11.6});
    atmosphere.GetConditions().AddCloudLayer(SeededLayer(atmosphere, 1, false, 8000, 0, 200000, 1.0));
    atmosphere.GetConditions().AddCloudLayer(SeededLayer(atmosphere, 3, true, 1000, 500, 30000, 0.3));
}

// Two atmospheres built alike must draw identical bytes, and drawing the first again must not
// change them.
TEST(Atmosphere, TheSameConditionsDrawTheSamePixels) {
    Atmosphere first, second;
    Cloudy(first);
    Cloudy(second);
    LookNorth(first);
    LookNorth(second);
    RenderTarget a(256, 256), b(256, 256);
    const std::vector<std::uint8_t> pixelsA = DrawFace(first, a);
    EXPECT_EQ(pixelsA, DrawFace(second, b));
    EXPECT_EQ(pixelsA, DrawFace(first, a));
}

// A missing resource directory must still give 0 from Initialize. Drawing without a target must
// not fail, and the sun or moon direction must stay a unit vector.
TEST(Atmosphere, WorksWithoutResourcesAndWithoutATarget) {
    Atmosphere atmosphere;
    EXPECT_EQ(atmosphere.Initialize(1, "/nonexistent/Resources", true, nullptr), 0);
    atmosphere.DrawSky(true, false, 0.0, true, true);  // nothing to draw into
    atmosphere.DrawObjects(true, true, true);
    float x, y, z;
    atmosphere.GetSunOrMoonPosition(&x, &y, &z);
    EXPECT_NEAR(x * x + y * y + z * z, 1.0f, 1e-5f);
}

// The pitch is 64 * 4 + 16 = 272 bytes, and the 16 trailing bytes per row, prefilled with 0xCD,
// must stay untouched. Every pixel's fourth byte must be 255. Rows 4 and 28 at column 32 stand for
// the sky and the ground, and the colour check takes byte 0 as blue and byte 2 as red.
TEST(Atmosphere, ReadBackKeepsToTheRowPitchAndIsOpaque) {
    Atmosphere atmosphere;
    LookNorth(atmosphere);
    RenderTarget target(64, 32);
    target.BeginDrawing(atmosphere);
    atmosphere.DrawSky(true, false, 0.0, true, true);
    target.EndDrawing();
    const int pitch = 64 * 4 + 16;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch) * 32, 0xCD);
    target.ReadPixels(pixels.data(), pitch);
    for (int row = 0; row < 32; ++row) {
        for (int col = 0; col < 64; ++col) EXPECT_EQ(pixels[row * pitch + col * 4 + 3], 255);
        for (int pad = 64 * 4; pad < pitch; ++pad) ASSERT_EQ(pixels[row * pitch + pad], 0xCD);
    }
    // Looking north at noon: sky above the middle row, darker ground below.
    const std::uint8_t* sky = &pixels[4 * pitch + 32 * 4];
    const std::uint8_t* ground = &pixels[28 * pitch + 32 * 4];
    EXPECT_GT(sky[0], sky[2]);  // blue over red
    EXPECT_GT(sky[0] + sky[1] + sky[2], ground[0] + ground[1] + ground[2]);
}

// All-zero camera and projection matrices must still draw and fill all 16 * 16 * 4 bytes.
TEST(Atmosphere, SingularMatricesDrawWithoutFault) {
    Atmosphere atmosphere;
    const double zero[16] = {};
    atmosphere.SetCameraMatrix(zero);
    atmosphere.SetProjectionMatrix(zero);
    RenderTarget target(16, 16);
    const std::vector<std::uint8_t> pixels = DrawFace(atmosphere, target);
    EXPECT_EQ(pixels.size(), 16u * 16u * 4u);
}

// The reported direction must match the sun by day and the moon by night in x and z. When neither
// is up, the colour must be almost black.
TEST(Atmosphere, SunlightByDayMoonlightByNightNothingWhenBothAreDown) {
    struct Case {
        LocalTime time;
        bool bright, sunDirection;
    };
    const Location munich{48.1, 11.6};
    const Case cases[] = {
        {Utc(2024, 6, 21, 11, 0), true, true},    // noon
        {Utc(2024, 1, 25, 23, 0), false, false},  // full moon high at night
        {Utc(2024, 1, 11, 0, 0), false, false},   // new moon: both below the horizon
    };
    for (const Case& c : cases) {
        Atmosphere atmosphere;
        atmosphere.GetConditions().SetTime(c.time);
        atmosphere.GetConditions().SetLocation(munich);
        atmosphere.DrawSky(true, false, 0.0, true, true);
        float r, g, b, x, y, z;
        atmosphere.GetSunOrMoonColor(&r, &g, &b);
        atmosphere.GetSunOrMoonPosition(&x, &y, &z);
        const SkyPositions p = ComputeSkyPositions(c.time, munich);
        const Vec3 body = c.sunDirection ? p.sun : p.moon;
        EXPECT_NEAR(x, body.x, 1e-5f);
        EXPECT_NEAR(z, body.z, 1e-5f);
        if (c.bright) {
            EXPECT_GT(r, 0.9f);
            EXPECT_GT(b, 0.85f);
            EXPECT_LE(r, 1.0f);
        } else if (y > 0.0f) {
            EXPECT_GT(b, 0.05f);   // moonlight, faint and bluish
            EXPECT_LT(r, 0.2f);
            EXPECT_GE(b, r);
        } else {
            EXPECT_LT(r + g + b, 1e-3f);  // never light from below the ground
        }
    }
}

// Clouds must cut the green of the sunlight to between 30 and 90 percent of its value under a
// clear sky.
TEST(Atmosphere, CloudsDimTheSunlight) {
    Atmosphere clear, cloudy;
    clear.GetConditions().SetTime(Utc(2024, 6, 21, 16, 0));
    clear.GetConditions().SetLocation({48.1, 11.6});
    Cloudy(cloudy);
    clear.DrawSky(true, false, 0.0, true, true);
    cloudy.DrawSky(true, false, 0.0, true, true);
    float r1, g1, b1, r2, g2, b2;
    clear.GetSunOrMoonColor(&r1, &g1, &b1);
    cloudy.GetSunOrMoonColor(&r2, &g2, &b2);
    EXPECT_LT(g2, 0.9f * g1);
    EXPECT_GT(g2, 0.3f * g1);
}

}  // namespace
}  // namespace vl::sky
