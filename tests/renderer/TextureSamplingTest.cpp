/*
 * Tests the texture lookups: wrapped sampling of one 8-bit B, G, R, A level, choosing and blending
 * levels from a footprint, opacity from alpha, batched lane lookups against single ones, bump
 * tilting of a normal, and clamped bilinear sampling of float light-map pages. Small builders make
 * textures whose texel values are known, so each expected number can be worked out by hand. A
 * RenderTexture holds a vector of TextureLevel, each with its size, a row pitch in bytes, texel
 * steps and owned pixel bytes. The lane test repeats its checks on every path from
 * test::MachinePaths.
 */
#include "renderer/TextureSampling.h"
#include "SceneTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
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
        // Halving stops at one texel: for width 1024 and 11 levels, level 10 is 1024 >> 10 = 1
        // texel wide.
        level.width = std::max(1, width >> k);
        level.height = 1;
        level.pitch = 4 * level.width;
        level.texelU = 1.0f / level.width;
        level.texelV = 1.0f;
        // With a height of 1, one pitch of bytes holds the whole level.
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
    // Bytes run B, G, R, A, so r is 255 / 255 = 1 and g is 128 / 255 ≈ 0.50196.
    level.pixels.reset(new std::uint8_t[4]{0, 128, 255, 255});  // B, G, R, A
    // One texel means every wrapped coordinate, negative or past 1, lands on it, and any blend
    // mixes it only with itself.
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
    // Each pair differs by a whole number, so with wrapping every unit they must read the same
    // alpha: 1.25 with 0.25, -0.25 with 0.75, 3.5 with 0.5.
    for (const Case c : {Case{1.25f, 0.25f}, Case{-0.25f, 0.75f}, Case{3.5f, 0.5f}}) {
        EXPECT_FLOAT_EQ(SampleTextureLevel(c.a, 0, level).a, SampleTextureLevel(c.b, 0, level).a) << c.a;
    }
    // Only a finite result is required, not a particular texel.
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
    // Footprints at or below 1, including zero, negative and NaN, give level 0 unblended; 4 gives
    // halfway from level 1 to 2; 2000 gives halfway from 9 to 10, the last pair of the eleven
    // levels.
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
    // With one level there is no second level to blend with, so even a large footprint stays on
    // level 0 with blend 0.
    EXPECT_EQ(ChooseTextureLod(single, 2000.0f).first, 0);
    EXPECT_EQ(ChooseTextureLod(single, 2000.0f).blend, 0.0f);
}

TEST(TextureSampling, OpacityIsOneMinusAlpha) {
    RenderTexture texture = Ramp(4, 1);
    // Texel 0 gets alpha 0, so the expected opacity 1 is one minus alpha 0.
    texture.levels[0].pixels[3] = 0;
    const float uv[2] = {0.0f, 0.0f};
    EXPECT_FLOAT_EQ(SampleOpacity(texture, uv, 1.0f), 1.0f);
    // Once every alpha is 255, any blend of texels has alpha 1 and opacity 0.
    for (int x = 0; x < 4; ++x) texture.levels[0].pixels[4 * x + 3] = 255;
    EXPECT_FLOAT_EQ(SampleOpacity(texture, uv, 1.0f), 0.0f);
}

namespace {

// One level of width x height texels, each set by texel(x, y) as B, G, R, A bytes.
template <class Texel>
TextureLevel MakeLevel(int width, int height, Texel texel) {
    TextureLevel level;
    level.width = width;
    level.height = height;
    level.pitch = 4 * width;
    level.texelU = 1.0f / width;
    level.texelV = 1.0f / height;
    // The size_t cast makes pitch times height a size_t product, not an int one.
    level.pixels.reset(new std::uint8_t[static_cast<std::size_t>(level.pitch) * height]);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 4> bgra = texel(x, y);
            // Row y begins y * pitch bytes into the buffer, and texel x is 4 x bytes into that
            // row.
            for (int c = 0; c < 4; ++c) level.pixels[static_cast<std::size_t>(y) * level.pitch + 4 * x + c] = bgra[c];
        }
    return level;
}

// A light-map page of width x height float texels B, G, R, A.
RenderTexture MakePage(int width, int height, const std::vector<float>& texels) {
    RenderTexture page;
    TextureLevel level;
    level.width = width;
    level.height = height;
    // Each texel is four 4-byte floats, so a row is 16 bytes per texel.
    level.pitch = 16 * width;
    level.pixels.reset(new std::uint8_t[static_cast<std::size_t>(level.pitch) * height]);
    // Copies texels.size() floats, so the caller must pass 4 * width * height values; texelU and
    // texelV are not set here.
    std::memcpy(level.pixels.get(), texels.data(), texels.size() * sizeof(float));
    page.levels.push_back(level);
    return page;
}

}  // namespace

TEST(TextureSampling, LodBlendsTheTwoLevelsOfTheFootprint) {
    // Level k is one grey of 20 k.
    RenderTexture texture;
    // Sizes 1024 down to 1 give eleven square levels, k from 0 to 10, greys 0 to 200.
    for (int k = 0, size = 1024; size >= 1; ++k, size /= 2) {
        const auto grey = static_cast<std::uint8_t>(20 * k);
        texture.levels.push_back(MakeLevel(size, size, [&](int, int) { return std::array<std::uint8_t, 4>{grey, grey, grey, 255}; }));
    }
    struct Case {
        float footprint;
        float grey;
    };
    // 4 expects 30, halfway between level 1 (20) and level 2 (40), matching the first 1, blend 0.5
    // of the level choice; 2000 expects 190, halfway between 180 and 200.
    for (const Case c : {Case{0.7f, 0}, Case{1.0f, 0}, Case{4.0f, 30}, Case{2000.0f, 190}}) {
        const Rgba colour = SampleTextureLod(texture, 0.3f, 0.6f, c.footprint);
        EXPECT_NEAR(colour.r, c.grey / 255.0f, 2e-3f) << c.footprint;
        EXPECT_NEAR(colour.b, c.grey / 255.0f, 2e-3f) << c.footprint;
        EXPECT_FLOAT_EQ(colour.a, 1.0f);
    }
}

// The shading looks up a packet's textured lanes together; each must read exactly
// what its own lookup reads, whatever the mix of textures, levels and coordinates.
TEST(TextureSampling, LanesLookedUpTogetherMatchSingleLookups) {
    // A linear congruential generator with a fixed seed keeps the texels and coordinates the same
    // on every run; the shift drops the weakest low bits.
    std::uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    RenderTexture pyramid;
    // Widths 64 to 1 with heights held at 1 or more give seven levels: 64 x 32 down to 2 x 1 and 1
    // x 1.
    for (int w = 64, h = 32; w >= 1; w /= 2, h = std::max(1, h / 2))
        pyramid.levels.push_back(MakeLevel(w, h, [&](int, int) {
            const std::uint32_t r = next();
            return std::array<std::uint8_t, 4>{std::uint8_t(r), std::uint8_t(r >> 8), std::uint8_t(r >> 16),
                                               std::uint8_t(r >> 3)};
        }));
    RenderTexture single;
    single.levels.push_back(MakeLevel(5, 3, [](int x, int y) {
        // The largest bytes are 40 * 4 = 160 and 70 * 2 = 140, so none wrap.
        return std::array<std::uint8_t, 4>{std::uint8_t(40 * x), std::uint8_t(70 * y), 200, std::uint8_t(255 - 9 * x)};
    }));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Every 11th u, every 13th v and every 5th footprint are taken from these edge values; the
    // rest are random in [-2, 2), [-1, 2) and [0, 6).
    const float odd[] = {nan, inf, -inf, -3.25f, 0.0f, 1.0f, 7.5f};
    const float footprints[] = {nan, -1.0f, 0.0f, 0.3f, 1.0f, 2.7f, 9.0f, 40.0f, 2000.0f};
    constexpr int kCount = 150;  // more than a packet, not a multiple of four
    std::vector<const RenderTexture*> textures(kCount);
    std::vector<float> u(kCount), v(kCount), f(kCount);
    for (int k = 0; k < kCount; ++k) {
        // Every third lane uses the one-level texture, so one call mixes textures of different
        // level counts.
        textures[k] = k % 3 == 2 ? &single : &pyramid;
        u[k] = k % 11 == 0 ? odd[k % 7] : static_cast<float>(next() % 4000) / 1000.0f - 2.0f;
        v[k] = k % 13 == 0 ? odd[(k + 3) % 7] : static_cast<float>(next() % 3000) / 1000.0f - 1.0f;
        f[k] = k % 5 == 0 ? footprints[k % 9] : static_cast<float>(next() % 6000) / 1000.0f;
    }
    for (const VectorPath path : test::MachinePaths())
    for (int count : {0, 1, 3, 13, 64, kCount}) {
        // Prefilling with -1 shows any lane left unwritten or written past count.
        std::vector<Rgba> together(kCount, Rgba{-1, -1, -1, -1});
        SampleTextureLodLanes(count, textures.data(), u.data(), v.data(), f.data(), together.data(), path);
        for (int k = 0; k < count; ++k) {
            const Rgba one = SampleTextureLod(*textures[k], u[k], v[k], f[k]);
            // memcmp compares bytes, so NaN results must match bit for bit, which a float
            // comparison could not check.
            EXPECT_EQ(std::memcmp(&one, &together[k], sizeof(Rgba)), 0)
                << "lane " << k << " of " << count << " on the " << test::PathName(path) << " path";
        }
        if (count < kCount) {
            EXPECT_EQ(together[count].r, -1.0f);  // nothing written past count
        }
    }
}

TEST(TextureSampling, LookupsTurnTheVerticalCoordinateOver) {
    // Top row red, bottom row blue: v = 1 is the top of the picture.
    RenderTexture texture;
    // Row 0 is red with alpha 255, row 1 blue with alpha 128.
    texture.levels.push_back(MakeLevel(1, 2, [](int, int y) {
        return y == 0 ? std::array<std::uint8_t, 4>{0, 0, 255, 255} : std::array<std::uint8_t, 4>{255, 0, 0, 128};
    }));
    const Rgba top = SampleTextureLod(texture, 0.5f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(top.r, 1.0f);
    EXPECT_FLOAT_EQ(top.b, 0.0f);
    const Rgba bottom = SampleTextureLod(texture, 0.5f, 0.5f, 1.0f);
    EXPECT_NEAR(bottom.b, 1.0f, 1e-5f);
    const float uv[2] = {0.5f, 0.5f};
    // The opacity expected at v = 0.5 is one minus the bottom row's alpha 128 / 255.
    EXPECT_NEAR(SampleOpacity(texture, uv, 1.0f), 1.0f - 128.0f / 255.0f, 1e-5f);
}

TEST(TextureSampling, BumpTiltsTheNormalByTheBrightnessGradient) {
    // Tangent in the first three floats, bitangent in the last three.
    const float frame[6] = {1, 0, 0, 0, 1, 0};  // tangent +x, bitangent +y
    // Constant brightness: the normal stays.
    RenderTexture flat;
    flat.levels.push_back(MakeLevel(4, 4, [](int, int) { return std::array<std::uint8_t, 4>{90, 30, 60, 255}; }));
    float normal[3] = {0, 0, 1};
    // Footprint 1 and depth 5; the normal is updated in place and the sampled colour returned.
    const Rgba colour = SampleTextureBump(flat, 0.3f, 0.3f, 1.0f, 5.0f, frame, false, normal);
    EXPECT_NEAR(colour.b, 90.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(normal[0], 0.0f, 1e-6f);  // up to the rounding of the bilinear weights
    EXPECT_NEAR(normal[1], 0.0f, 1e-6f);
    EXPECT_NEAR(normal[2], 1.0f, 1e-6f);

    // Brighter along u: the normal leans along the tangent, and stays unit.
    RenderTexture rampU;
    // B rises by 30 per column, so brightness grows with u.
    rampU.levels.push_back(MakeLevel(8, 8, [](int x, int) {
        const auto b = static_cast<std::uint8_t>(30 * x);
        return std::array<std::uint8_t, 4>{b, 0, 0, 255};
    }));
    float tilted[3] = {0, 0, 1};
    SampleTextureBump(rampU, 0.3f, 0.5f, 1.0f, 2.0f, frame, false, tilted);
    EXPECT_GT(tilted[0], 0.1f);
    EXPECT_NEAR(tilted[1], 0.0f, 1e-6f);
    EXPECT_NEAR(tilted[0] * tilted[0] + tilted[1] * tilted[1] + tilted[2] * tilted[2], 1.0f, 1e-5f);

    // Brighter down the picture: the lean follows the bitangent, turned over on the back side.
    RenderTexture rampV;
    // G rises by 30 per row, and rows run down the picture while v runs up.
    rampV.levels.push_back(MakeLevel(8, 8, [](int, int y) {
        const auto g = static_cast<std::uint8_t>(30 * y);
        return std::array<std::uint8_t, 4>{0, g, 0, 255};
    }));
    float front[3] = {0, 0, 1}, back[3] = {0, 0, 1};
    SampleTextureBump(rampV, 0.5f, 0.5f, 1.0f, 2.0f, frame, false, front);
    // The only difference is the back-side flag, which must mirror the bitangent lean exactly.
    SampleTextureBump(rampV, 0.5f, 0.5f, 1.0f, 2.0f, frame, true, back);
    EXPECT_GT(std::fabs(front[1]), 0.1f);
    EXPECT_FLOAT_EQ(back[1], -front[1]);

    // A depth that is not a number leaves the normal alone.
    float kept[3] = {0, 0, 1};
    // Reuses the ramp that tilted the normal above, so a kept normal shows the NaN depth alone
    // stopped the tilt.
    SampleTextureBump(rampU, 0.3f, 0.5f, 1.0f, std::numeric_limits<float>::quiet_NaN(), frame, false, kept);
    EXPECT_EQ(kept[2], 1.0f);
}

TEST(TextureSampling, LightMapPagesAreClampedAtTheirEdges) {
    // 3 x 2 texels; R of texel (x, y) is 10 y + x, B is 100.
    std::vector<float> texels;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) texels.insert(texels.end(), {100.0f, 0.5f, 10.0f * y + x, 1.0f});
    const RenderTexture page = MakePage(3, 2, texels);
    // The last column blends with itself.
    EXPECT_FLOAT_EQ(SampleLightMap(page, 0.9f, 0.0f).r, 2.0f);
    // The expected values fit a position of u times width: u 0.5 on 3 columns is 1.5, and v 0.25
    // on 2 rows is 0.5, giving R 0.5 * 0 + 0.5 * 10 = 5.
    EXPECT_NEAR(SampleLightMap(page, 0.5f, 0.0f).r, 1.5f, 1e-5f);   // halfway between columns 1 and 2
    EXPECT_NEAR(SampleLightMap(page, 0.0f, 0.25f).r, 5.0f, 1e-5f);  // halfway between the rows
    EXPECT_FLOAT_EQ(SampleLightMap(page, 0.9f, 0.25f).b, 100.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float u, v, r;
    };
    // Out-of-range and non-finite coordinates clamp: u 1.5 and infinity to column 2, u -0.5 and
    // NaN to column 0, v 7 to row 1 (R 10), v -1e30 to row 0.
    for (const Case c : {Case{1.5f, 0.0f, 2.0f}, Case{-0.5f, 0.0f, 0.0f}, Case{nan, nan, 0.0f}, Case{0.0f, 7.0f, 10.0f},
                         Case{std::numeric_limits<float>::infinity(), -1e30f, 2.0f}}) {
        EXPECT_FLOAT_EQ(SampleLightMap(page, c.u, c.v).r, c.r) << c.u << " " << c.v;
    }
    // A texture with no levels yields 0.
    EXPECT_EQ(SampleLightMap(RenderTexture{}, 0.5f, 0.5f).r, 0.0f);

    auto packet = std::make_unique<RayPacket>();
    packet->lightMapU[3] = 0.9f;
    packet->lightMapV[3] = 0.0f;
    packet->lightMapR[3] = 1.0f;
    packet->lightMapG[3] = 0.0f;
    packet->lightMapB[3] = 0.0f;
    // The sample adds to lane 3's accumulators: R 1 + 2 = 3, G 0 + 0.5, B 0 + 100.
    AddLightMapSample(page, *packet, 3);
    EXPECT_FLOAT_EQ(packet->lightMapR[3], 3.0f);
    EXPECT_FLOAT_EQ(packet->lightMapG[3], 0.5f);
    EXPECT_FLOAT_EQ(packet->lightMapB[3], 100.0f);
}
