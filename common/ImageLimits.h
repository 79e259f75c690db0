#pragma once
// The largest image the viewer reads (a model's textures among them), and the
// largest file that can hold one: the extension refuses a texture file beyond it
// before it is copied for the viewer, which would refuse to read it anyway.

#include <cstddef>
#include <cstdint>

namespace vl {

// 8192 x 8192 texels, 256 MB at 32 bits.
inline constexpr std::size_t kMaxImagePixels = std::size_t{8192} * 8192;
// The widest pixels the texture formats hold are four 32-bit floats (TIFF); a
// file of kMaxImagePixels of them, with room for its headers and metadata.
inline constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{kMaxImagePixels} * 16 + (std::uint64_t{16} << 20);

}  // namespace vl
