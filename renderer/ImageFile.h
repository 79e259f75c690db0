#pragma once
// Image files through FreeImage: reading and writing whole images, and reading a
// texture into its pyramid of B, G, R, A levels.
//
// A model's textures come from anywhere, so reading treats every file as hostile:
// only the formats textures are made in are decoded (JPEG, PNG, BMP, TIFF, GIF and
// TGA, a TGA file walked whole before FreeImage reads it: TargaFile.h), recognised
// by their contents alone, and an image whose header claims more than a limit of
// pixels is refused before its pixels are allocated.

#include "common/ImageLimits.h"
#include "renderer/SceneRecords.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vl {

// Why an image was not read.
enum class ImageRefusal {
    None,
    NotAFile,       // missing, or not a regular file
    Unopened,       // a file that could not be opened
    OtherFormat,    // contents of no format read here, whatever the name says
    TooManyPixels,  // a header that claims more than the limit
    Damaged,        // a header that claims no pixels, or data the decoder rejects
    NoMemory,       // no memory for the image or its levels
};
// The reason as a user reads it, after "could not be read: ".
std::string_view RefusalText(ImageRefusal refusal);

// None for a name that is not a regular file (a FIFO or a device would block the
// reader), contents of another format (whatever the name says), a header that
// claims no pixels or more than maxPixels, or a file FreeImage cannot decode; why
// goes to refusal where given.
FIBITMAP* LoadImageFile(const char* fileName, std::size_t maxPixels = kMaxImagePixels,
                        ImageRefusal* refusal = nullptr);
// The same for a file's bytes in memory.
FIBITMAP* DecodeImage(std::span<const std::uint8_t> bytes, std::size_t maxPixels = kMaxImagePixels,
                      ImageRefusal* refusal = nullptr);

// False for no bitmap, a name without a known format, or a format that cannot be
// written at the bitmap's bit depth.
bool SaveImageFile(FIBITMAP* bitmap, const char* fileName);

// A rendered picture written as a file: ImageFileWriter.h.

// Fills texture.levels and texture.hasAlpha from the image file: level 0 at full
// size, level k (width >> k) x (height >> k) box-filtered from level 0, down to
// the last level whose smaller side is at least 1. False, with the texture left
// without levels, when the file cannot be read as LoadImageFile says or there is
// no memory for its levels.
bool LoadTexture(const char* fileName, RenderTexture& texture, ImageRefusal* refusal = nullptr);
// The same for a file's bytes in memory.
bool DecodeTexture(std::span<const std::uint8_t> bytes, RenderTexture& texture,
                   std::size_t maxPixels = kMaxImagePixels, ImageRefusal* refusal = nullptr);

}  // namespace vl
