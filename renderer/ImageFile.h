#pragma once
// Image files through FreeImage: reading and writing whole images, and reading a
// texture into its pyramid of B, G, R, A levels.

#include "renderer/SceneRecords.h"

#include <FreeImage.h>

namespace vl {

// The format comes from the file's contents, else from its name. None for a name
// that is not a regular file (a FIFO or a device would block the reader), an
// unknown or unreadable format, or a file FreeImage cannot decode.
FIBITMAP* LoadImageFile(const char* fileName);

// False for no bitmap, a name without a known format, or a format that cannot be
// written at the bitmap's bit depth.
bool SaveImageFile(FIBITMAP* bitmap, const char* fileName);

// Fills texture.levels and texture.hasAlpha from the image file: level 0 at full
// size, level k (width >> k) x (height >> k) box-filtered from level 0, down to
// the last level whose smaller side is at least 1. False, with the texture left
// without levels, when the file cannot be read.
bool LoadTexture(const char* fileName, RenderTexture& texture);

}  // namespace vl
