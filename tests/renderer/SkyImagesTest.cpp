// The sky drawn for noon, evening and night: the faces are saved under
// build/sky-images to be looked at, and checked for what makes each a sky.

#include "BackgroundTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vl {
namespace {

struct SkyScene {
    const char* name;
    int preset;
    int year, month, day;
    double hours;
};

// Munich-like place; the sky's time zone matches the longitude's zone.
constexpr float kLatitude = 48.1f;
constexpr float kLongitude = 11.6f;
constexpr float kTimeZone = 1.0f;

struct FaceStats {
    double red = 0, green = 0, blue = 0;
    double Luminance() const { return 0.2126 * red + 0.7152 * green + 0.0722 * blue; }
};

// Mean colour of a face between two rows (0 = top).
FaceStats MeanColour(const std::uint8_t* face, int rowBegin, int rowEnd) {
    FaceStats stats;
    double n = 0;
    for (int row = rowBegin; row < rowEnd; ++row)
        for (int col = 0; col < Background::faceWidth; ++col) {
            const std::uint8_t* p = face + (static_cast<std::size_t>(row) * Background::faceWidth + col) * 4;
            stats.blue += p[0];
            stats.green += p[1];
            stats.red += p[2];
            n += 1;
        }
    stats.red /= n;
    stats.green /= n;
    stats.blue /= n;
    return stats;
}

// The side face that looks most nearly toward a direction of the scene.
int SideFaceToward(const std::array<float, 3>& d) {
    if (std::fabs(d[0]) > std::fabs(d[1])) return d[0] > 0 ? FaceRT : FaceLF;
    return d[1] > 0 ? FaceFR : FaceBK;
}

class SkyImages : public ::testing::Test {
protected:
    // Draws the scene's sky and saves the side face toward its sun or moon,
    // the face that holds the body, and all six as a cross; returns the
    // direction toward the body.
    std::array<float, 3> Draw(const SkyScene& scene) {
        background.InitEnvironment(test::ScratchFolder(scene.name));
        test::SetMoment(background, scene.year, scene.month, scene.day, scene.hours, kLatitude, kLongitude, kTimeZone);
        background.backgroundId = scene.preset;
        background.cloudsDirty = 1;
        background.backgroundDirty = 1;
        const std::optional<SunLight> light = background.UpdateEnvironment();
        EXPECT_TRUE(light.has_value());
        if (!light) return {0, 0, 1};
        lightColour = light->color;
        const std::array<float, 3> toward{-light->direction[0], -light->direction[1], -light->direction[2]};
        const std::filesystem::path folder = test::ImageFolder();
        const int holding = AddressCubeFace(toward[0], toward[1], toward[2], 1024, 1024).face;
        for (int face : {SideFaceToward(toward), holding})
            EXPECT_TRUE(test::SaveBgra(folder / (std::string(scene.name) + "_" + kCubeFaceNames[face] + ".png"),
                                       background.cubeFaces[face].get(), Background::faceWidth,
                                       Background::faceHeight));
        const std::vector<std::uint8_t> cross = test::CubeCross(background, 256);
        EXPECT_TRUE(test::SaveBgra(folder / (std::string(scene.name) + "_cube.png"), cross.data(), 4 * 256, 3 * 256));
        return toward;
    }

    // Luminance of the texel the body is seen in.
    double BodyLuminance(const std::array<float, 3>& toward) const {
        const CubeTexel t = AddressCubeFace(toward[0], toward[1], toward[2], 1024, 1024);
        const std::uint8_t* p = background.cubeFaces[t.face].get() + (t.row * 1024 + t.column) * 4;
        return 0.2126 * p[2] + 0.7152 * p[1] + 0.0722 * p[0];
    }

    Background background;
    std::array<float, 3> lightColour{};
};

TEST_F(SkyImages, NoonIsBrightAndBlueWithWhiteSunlight) {
    const std::array<float, 3> sun = Draw({"noon", BackgroundId::Fine2, 2024, 6, 21, 12.5});
    EXPECT_GT(sun[2], 0.85f);  // high in the sky
    const FaceStats zenith = MeanColour(background.cubeFaces[FaceUP].get(), 0, 1024);
    const FaceStats ground = MeanColour(background.cubeFaces[FaceDN].get(), 0, 1024);
    EXPECT_GT(zenith.blue, zenith.red + 25);
    EXPECT_GT(zenith.Luminance(), 120);
    EXPECT_LT(ground.Luminance(), zenith.Luminance());
    EXPECT_GT(BodyLuminance(sun), 250);  // the sun disc
    // Sunlight a little dimmed by the clouds, and nearly white.
    EXPECT_GT(lightColour[2], 0.5f);
    EXPECT_LT(lightColour[0] / lightColour[2], 1.1f);
}

TEST_F(SkyImages, EveningGlowsWarmTowardTheLowSun) {
    const std::array<float, 3> sun = Draw({"evening", BackgroundId::Fine2, 2024, 9, 15, 17.9});
    EXPECT_GT(sun[2], 0.02f);  // just above the horizon
    EXPECT_LT(sun[2], 0.15f);
    const FaceStats glow = MeanColour(background.cubeFaces[SideFaceToward(sun)].get(), 440, 511);
    const FaceStats zenith = MeanColour(background.cubeFaces[FaceUP].get(), 0, 1024);
    EXPECT_GT(glow.red, glow.blue + 40);
    EXPECT_GT(zenith.blue, zenith.red);
    EXPECT_LT(zenith.Luminance(), glow.Luminance());
    // Low sunlight: weak and red.
    EXPECT_GT(lightColour[0], lightColour[1]);
    EXPECT_GT(lightColour[1], lightColour[2]);
    EXPECT_LT(lightColour[0], 0.5f);
}

TEST_F(SkyImages, NightIsDarkWithTheMoonAndStars) {
    const std::array<float, 3> moon = Draw({"night", BackgroundId::Fine1, 2024, 1, 25, 23.0});
    EXPECT_GT(moon[2], 0.5f);
    const std::uint8_t* zenithFace = background.cubeFaces[FaceUP].get();
    const FaceStats zenith = MeanColour(zenithFace, 0, 1024);
    EXPECT_LT(zenith.Luminance(), 70);
    EXPECT_GT(zenith.blue, zenith.red);
    EXPECT_GT(BodyLuminance(moon), 200);  // the full moon's disc
    // Stars: isolated texels much brighter than the sky around them.
    int stars = 0;
    for (int row = 1; row < 1023; ++row)
        for (int col = 1; col < 1023; ++col) {
            const std::uint8_t* p = zenithFace + (row * 1024 + col) * 4;
            const std::uint8_t* left = p - 4 * 8 > zenithFace ? p - 4 * 8 : p;
            stars += p[1] > left[1] + 40;
        }
    EXPECT_GT(stars, 100);
    // Moonlight: faint and bluish.
    EXPECT_LT(lightColour[0], 0.2f);
    EXPECT_GE(lightColour[2], lightColour[0]);
}

}  // namespace
}  // namespace vl
