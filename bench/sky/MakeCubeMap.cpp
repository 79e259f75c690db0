// Makes the shipped cube map "asphalt_morning": our sky on a May morning with
// fair-weather clouds, over an asphalt road with worn markings, seen from eye
// height. Writes FR, LF, BK, RT, UP and DN.jpg into the folder it is given.
//
//   bench/sky/make_cube_map ../resources/CubeMaps/asphalt_morning
//
// The sky comes from the renderer's own background (the sky stand-in), so the
// picture matches what the simulated sky shows for the same morning.

#include "platform/fs/PrivateFolder.h"
#include "platform/sky/SkyMath.h"
#include "renderer/Background.h"
#include "renderer/SunDateTime.h"

#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using vl::sky::Hash;
using vl::sky::HashUnit;
using vl::sky::Smoothstep;
using vl::sky::ValueNoise;

constexpr int kSize = vl::Background::faceWidth;
constexpr float kEyeHeight = 1.6f;  // metres
constexpr int kJpegQuality = 85;

// sRGB-encoded value in [0, 1] to linear light.
float ToLinear(float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t ToByte(float linear) {
    const float v = std::clamp(linear, 0.0f, 1.0f);
    const float s = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::lround(s * 255.0f));
}

// Asphalt albedo at a point of the ground (metres), blurred to the footprint
// of one texel so that far grain and markings do not shimmer.
float Asphalt(float x, float y, float footprint) {
    const float fine = Smoothstep(0.08f, 0.01f, footprint);   // grain only close by
    const float medium = Smoothstep(0.8f, 0.1f, footprint);
    float albedo = 0.12f;
    albedo += 0.025f * (ValueNoise(x * 0.35f, y * 0.35f, 11) - 0.5f);            // patches of wear
    albedo += 0.02f * medium * (ValueNoise(x * 4.0f, y * 4.0f, 12) - 0.5f);      // tar and sealing
    albedo += 0.035f * fine * (ValueNoise(x * 60.0f, y * 60.0f, 13) - 0.5f);     // aggregate
    const std::uint32_t stone = Hash(static_cast<int>(std::floor(x * 90.0f)), static_cast<int>(std::floor(y * 90.0f)), 14);
    if (HashUnit(stone) > 0.985f) albedo += 0.12f * fine;                        // pale chippings

    // Markings: a dashed centre line along north-south and a solid edge line,
    // their edges softened by the footprint.
    const float soft = std::max(footprint, 0.01f);
    auto stripe = [soft](float offset, float halfWidth) {
        return Smoothstep(halfWidth + soft, halfWidth - soft, std::fabs(offset));
    };
    const float along = y - 6.0f * std::floor(y / 6.0f);
    const float dash = Smoothstep(-soft, soft, along) * Smoothstep(3.0f + soft, 3.0f - soft, along);
    const float wear = 0.75f + 0.25f * ValueNoise(x * 8.0f, y * 8.0f, 15);
    const float paint = std::max(stripe(x - 1.2f, 0.06f) * dash, stripe(x + 2.3f, 0.08f)) * wear;
    return albedo + (0.65f - albedo) * paint;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);

    // The morning sky: 20 May, 07:40 at 48.1 N 11.6 E, sun low in the east.
    const vl::platform::PrivateFolder scratch("make-cube-map");
    if (!scratch.Valid()) return 1;
    vl::Background background;
    background.InitEnvironment(scratch.Path());
    background.latitude = 48.1f;
    background.longitude = 11.6f;
    background.timeZone = 1.0f;
    background.julianDate = vl::JulianDayFromDate(2024, 5, 20, 7.0 + 40.0 / 60.0, 11.6);
    background.backgroundId = vl::BackgroundId::Fine2;
    background.cloudsDirty = 1;
    background.backgroundDirty = 1;
    const std::optional<vl::SunLight> sun = background.UpdateEnvironment();
    if (!sun) return 1;
    const std::array<float, 3> toward{-sun->direction[0], -sun->direction[1], -sun->direction[2]};

    // Light on the ground: the sun, and the sky as the mean of the zenith face.
    std::array<float, 3> skyLight{};
    const std::uint8_t* up = background.cubeFaces[vl::FaceUP].get();
    for (int i = 0; i < kSize * kSize; ++i)
        for (int c = 0; c < 3; ++c) skyLight[c] += ToLinear(up[i * 4 + 2 - c] / 255.0f);
    for (float& c : skyLight) c /= kSize * kSize;
    const float sunCos = std::max(toward[2], 0.0f);

    for (int face = 0; face < 6; ++face) {
        std::uint8_t* pixels = background.cubeFaces[face].get();
        std::vector<std::uint8_t> result(pixels, pixels + static_cast<std::size_t>(kSize) * kSize * 4);
#pragma omp parallel for schedule(dynamic, 8)
        for (int row = 0; row < kSize; ++row) {
            for (int col = 0; col < kSize; ++col) {
                const float u = col / (kSize - 1.0f), v = 1.0f - row / (kSize - 1.0f);
                const std::array<float, 3> d = vl::CubeFaceDirection(face, u, v);
                const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                const float down = -d[2] / length;
                if (down <= 0.0f) continue;
                // The horizon's sky at this azimuth, for the haze over far ground.
                const float horizonDir[3] = {d[0], d[1], 0.02f * std::hypot(d[0], d[1])};
                const std::array<float, 3> horizon = background.LookupEnvironment(horizonDir, false);
                float linear[3] = {};
                constexpr int kSamples = 3;  // 3 x 3 per texel
                for (int sy = 0; sy < kSamples; ++sy)
                    for (int sx = 0; sx < kSamples; ++sx) {
                        const float su = (col + (sx + 0.5f) / kSamples - 0.5f) / (kSize - 1.0f);
                        const float sv = 1.0f - (row + (sy + 0.5f) / kSamples - 0.5f) / (kSize - 1.0f);
                        const std::array<float, 3> s = vl::CubeFaceDirection(face, su, sv);
                        if (s[2] >= 0.0f) {  // this part of the texel still sees sky
                            const std::uint8_t* sky = &pixels[(static_cast<std::size_t>(row) * kSize + col) * 4];
                            for (int c = 0; c < 3; ++c) linear[c] += ToLinear(sky[2 - c] / 255.0f);
                            continue;
                        }
                        const float reach = kEyeHeight / -s[2];
                        const float x = s[0] * reach, y = s[1] * reach;
                        const float sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
                        const float distance = reach * sl;
                        // Ground size of one texel: its angle times distance, stretched by grazing.
                        const float footprint = (2.0f / kSize) / sl * distance / std::max(-s[2] / sl, 0.02f);
                        const float albedo = Asphalt(x, y, footprint);
                        const float haze = 1.0f - std::exp(-distance / 700.0f);
                        for (int c = 0; c < 3; ++c) {
                            const float lit = 1.6f * albedo * (sun->color[c] * sunCos + skyLight[c]);
                            linear[c] += lit + (ToLinear(horizon[c]) - lit) * haze;
                        }
                    }
                std::uint8_t* p = &result[(static_cast<std::size_t>(row) * kSize + col) * 4];
                for (int c = 0; c < 3; ++c) p[2 - c] = ToByte(linear[c] / (kSamples * kSamples));
            }
        }
        FIBITMAP* image = FreeImage_ConvertFromRawBits(result.data(), kSize, kSize, kSize * 4, 32, 0xFF0000, 0xFF00,
                                                       0xFF, TRUE);
        FIBITMAP* rgb = FreeImage_ConvertTo24Bits(image);
        const std::filesystem::path file = out / (std::string(vl::kCubeFaceNames[face]) + ".jpg");
        const bool saved = FreeImage_Save(FIF_JPEG, rgb, file.string().c_str(), kJpegQuality);
        FreeImage_Unload(rgb);
        FreeImage_Unload(image);
        if (!saved) {
            std::fprintf(stderr, "could not write %s\n", file.string().c_str());
            return 1;
        }
        std::printf("%s\n", file.string().c_str());
    }
    return 0;
}
