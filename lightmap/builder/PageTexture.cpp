/*
 * Turns a baked page of three channels per texel into the scene model's light-map texture.
 * PageTexture sets what both formats share: texture unit 1, a square page size, linear filtering,
 * clamping and no alpha. Each builder copies the page rows in reverse order into a new RGBA
 * buffer, adding an opaque alpha, and hands the buffer to the texture. The float texture uses 16
 * bytes per texel; the byte texture uses tightly packed rows of 4 bytes per texel.
 */
#include "lightmap/builder/PageTexture.h"

#include "lightmap/builder/LightMapPage.h"
#include "lightmap/kvz/Texture.h"
#include "platform/gl/GraphicsApi.h"

#include <cstring>
#include <vector>

namespace vl {

namespace {

constexpr int W = kLightMapPageSize;

std::shared_ptr<kvz::Texture> PageTexture(int format, int rowBytes) {
    auto texture = std::make_shared<kvz::Texture>();
    texture->SetTextureUnit(1);
    texture->SetSize(W, W);
    texture->SetFormat(format);
    texture->SetRowBytes(rowBytes);
    texture->SetHasAlpha(false);
    texture->SetFilter(gl::kLinear, gl::kLinear);
    texture->SetWrap(gl::kClampToEdge, gl::kClampToEdge);
    return texture;
}

}  // namespace

std::shared_ptr<kvz::Texture> MakeFloatPageTexture(const float* colours) {
    constexpr int rowBytes = W * 16;
    auto texture = PageTexture(kvz::kRgbaFloats, rowBytes);
    std::vector<float> rgba(static_cast<std::size_t>(W) * W * 4);
    for (int r = 0; r < W; ++r) {
        // Output row r reads page row W - 1 - r, so r = 0 takes the last page row. Float input
        // rows are exactly W * 3 floats apart.
        const float* in = colours + static_cast<std::size_t>(W - 1 - r) * W * 3;
        float* out = rgba.data() + static_cast<std::size_t>(r) * W * 4;
        for (int x = 0; x < W; ++x) {
            out[4 * x] = in[3 * x];
            out[4 * x + 1] = in[3 * x + 1];
            out[4 * x + 2] = in[3 * x + 2];
            out[4 * x + 3] = 1.0f;
        }
    }
    // SetData takes the size in bytes, here W * W * 4 floats of 4 bytes each.
    texture->SetData(static_cast<std::int32_t>(rgba.size() * sizeof(float)),
                     reinterpret_cast<const std::uint8_t*>(rgba.data()));
    return texture;
}

std::shared_ptr<kvz::Texture> MakeBytePageTexture(const std::uint8_t* colours, int rowBytes) {
    // The input may have padded rows (rowBytes apart), but the texture's own rows are always W * 4
    // bytes.
    auto texture = PageTexture(kvz::kRgbaBytes, W * 4);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(W) * W * 4);
    for (int r = 0; r < W; ++r) {
        const std::uint8_t* in = colours + static_cast<std::size_t>(W - 1 - r) * rowBytes;
        std::uint8_t* out = rgba.data() + static_cast<std::size_t>(r) * W * 4;
        for (int x = 0; x < W; ++x) {
            out[4 * x] = in[3 * x];
            out[4 * x + 1] = in[3 * x + 1];
            out[4 * x + 2] = in[3 * x + 2];
            out[4 * x + 3] = 255;
        }
    }
    texture->SetData(static_cast<std::int32_t>(rgba.size()), rgba.data());
    return texture;
}

}  // namespace vl
