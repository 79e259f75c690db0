#include "renderer/TextureSampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vl;

namespace {

// A texture of `levels` levels, level k of (width >> k) x 1 texels; texel x of
// level 0 has alpha 10 x, every other byte x.
RenderTexture Ramp(int width, int levels) {
    RenderTexture texture;
    for (int k = 0; k < levels; ++k) {
        TextureLevel level;
        level.width = std::max(1, width >> k);
        level.height = 1;
        level.pitch = 4 * level.width;
        level.texelU = 1.0f / level.width;
        level.texelV = 1.0f;
        level.pixels.reset(new std::uint8_t[level.pitch]);
        for (int x = 0; x < level.width; ++x)
            for (int c = 0; c < 4; ++c) level.pixels[4 * x + c] = static_cast<std::uint8_t>(c == 3 ? 10 * x : x);
        texture.levels.push_back(level);
    }
    return texture;
}

}  // namespace

TEST(TextureSampling, OneTexelGivesItsChannelsAnywhere) {
    TextureLevel level;
    level.width = level.height = 1;
    level.pitch = 4;
    level.pixels.reset(new std::uint8_t[4]{0, 128, 255, 255});  // B, G, R, A
    for (const float u : {0.0f, 0.3f, -2.7f, 5.0f}) {
        const Rgba c = SampleTextureLevel(u, 0.6f, level);
        EXPECT_FLOAT_EQ(c.r, 1.0f);
        EXPECT_NEAR(c.g, 0.50196f, 1e-5f);
        EXPECT_FLOAT_EQ(c.b, 0.0f);
        EXPECT_FLOAT_EQ(c.a, 1.0f);
    }
}

TEST(TextureSampling, CoordinatesWrapAndNonFiniteOnesStayInside) {
    const RenderTexture texture = Ramp(8, 1);
    const TextureLevel& level = texture.levels[0];
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a, b;
    };
    for (const Case c : {Case{1.25f, 0.25f}, Case{-0.25f, 0.75f}, Case{3.5f, 0.5f}}) {
        EXPECT_FLOAT_EQ(SampleTextureLevel(c.a, 0, level).a, SampleTextureLevel(c.b, 0, level).a) << c.a;
    }
    const Rgba odd = SampleTextureLevel(nan, std::numeric_limits<float>::infinity(), level);
    EXPECT_TRUE(std::isfinite(odd.a));
}

TEST(TextureSampling, FootprintChoosesLevels) {
    const RenderTexture texture = Ramp(1024, 11);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float footprint;
        int first;
        float blend;
    };
    const Case cases[] = {
        {0.5f, 0, 0.0f}, {1.0f, 0, 0.0f}, {4.0f, 1, 0.5f}, {2000.0f, 9, 0.5f},
        {0.0f, 0, 0.0f}, {-3.0f, 0, 0.0f}, {nan, 0, 0.0f},
    };
    for (const Case& c : cases) {
        const TextureLod lod = ChooseTextureLod(texture, c.footprint);
        EXPECT_EQ(lod.first, c.first) << c.footprint;
        EXPECT_NEAR(lod.blend, c.blend, 1e-3f) << c.footprint;
    }
    // A single level is always used alone.
    const RenderTexture single = Ramp(16, 1);
    EXPECT_EQ(ChooseTextureLod(single, 2000.0f).first, 0);
    EXPECT_EQ(ChooseTextureLod(single, 2000.0f).blend, 0.0f);
}

TEST(TextureSampling, OpacityIsOneMinusAlpha) {
    RenderTexture texture = Ramp(4, 1);
    texture.levels[0].pixels[3] = 0;
    const float uv[2] = {0.0f, 0.0f};
    EXPECT_FLOAT_EQ(SampleOpacity(texture, uv, 1.0f), 1.0f);
    for (int x = 0; x < 4; ++x) texture.levels[0].pixels[4 * x + 3] = 255;
    EXPECT_FLOAT_EQ(SampleOpacity(texture, uv, 1.0f), 0.0f);
}
