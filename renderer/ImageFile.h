#pragma once
// Image files through FreeImage: reading and writing whole images, and reading a
// texture into its pyramid of B, G, R, A levels.
//
// A model's textures come from anywhere, so reading treats every file as hostile:
// only the formats textures are made in are decoded (JPEG, PNG, BMP, TIFF, GIF),
// recognised by their contents alone, and an image whose header claims
// more than a limit of pixels is refused before its pixels are allocated.

#include "common/ImageLimits.h"
#include "renderer/SceneRecords.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vl {

// None for a name that is not a regular file (a FIFO or a device would block the
// reader), contents of another format (whatever the name says), a header that
// claims no pixels or more than maxPixels, or a file FreeImage cannot decode.
FIBITMAP* LoadImageFile(const char* fileName, std::size_t maxPixels = kMaxImagePixels);
// The same for a file's bytes in memory.
FIBITMAP* DecodeImage(std::span<const std::uint8_t> bytes, std::size_t maxPixels = kMaxImagePixels);

// False for no bitmap, a name without a known format, or a format that cannot be
// written at the bitmap's bit depth.
bool SaveImageFile(FIBITMAP* bitmap, const char* fileName);

// A rendered picture written as a file: ImageFileWriter.h.

// Fills texture.levels and texture.hasAlpha from the image file: level 0 at full
// size, level k (width >> k) x (height >> k) box-filtered from level 0, down to
// the last level whose smaller side is at least 1. False, with the texture left
// without levels, when the file cannot be read as LoadImageFile says.
bool LoadTexture(const char* fileName, RenderTexture& texture);
// The same for a file's bytes in memory.
bool DecodeTexture(std::span<const std::uint8_t> bytes, RenderTexture& texture,
                   std::size_t maxPixels = kMaxImagePixels);

}  // namespace vl
