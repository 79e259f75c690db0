#pragma once
// A baked page as the scene model's light-map texture: texture unit 1, 2048 x
// 2048, linear filtering, clamped at the edges, rows stored bottom-up (texture
// row r holds page row 2047 - r). Channels keep the solver's order (blue
// first); alpha is opaque.

#include <cstdint>
#include <memory>

namespace vl {

namespace kvz {
class Texture;
}

// RGBA floats (format 8) from 3 floats a texel, rows of the page's width.
std::shared_ptr<kvz::Texture> MakeFloatPageTexture(const float* colours);
// RGBA bytes (format 1) from 3 bytes a texel, rows rowBytes apart.
std::shared_ptr<kvz::Texture> MakeBytePageTexture(const std::uint8_t* colours, int rowBytes);

}  // namespace vl
