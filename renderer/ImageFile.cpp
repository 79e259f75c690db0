#include "renderer/ImageFile.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

namespace vl {
namespace {

bool IsRegularFile(const char* fileName) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(fileName), error);
}

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// One level from a 32-bit bitmap: its raw bits, top row first, B, G, R, A.
bool MakeLevel(FIBITMAP* bitmap, TextureLevel& level) {
    const int width = static_cast<int>(FreeImage_GetWidth(bitmap));
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    const int pitch = static_cast<int>(FreeImage_GetPitch(bitmap));
    if (width <= 0 || height <= 0 || pitch < width * 4) return false;
    std::shared_ptr<std::uint8_t[]> pixels(
        new (std::nothrow) std::uint8_t[static_cast<std::size_t>(height) * static_cast<std::size_t>(pitch)]);
    if (!pixels) return false;
    FreeImage_ConvertToRawBits(pixels.get(), bitmap, pitch, 32, 0xFF0000, 0xFF00, 0xFF, TRUE);
    level.width = width;
    level.height = height;
    level.pitch = pitch;
    level.texelU = 1.0f / static_cast<float>(width);
    level.texelV = 1.0f / static_cast<float>(height);
    level.pixels = std::move(pixels);
    return true;
}

}  // namespace

FIBITMAP* LoadImageFile(const char* fileName) {
    if (fileName == nullptr || fileName[0] == '\0' || !IsRegularFile(fileName)) return nullptr;
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(fileName, 0);
    if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(fileName);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return nullptr;
    return FreeImage_Load(format, fileName, 0);
}

bool SaveImageFile(FIBITMAP* bitmap, const char* fileName) {
    if (bitmap == nullptr || fileName == nullptr) return false;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(fileName);
    if (format == FIF_UNKNOWN) return false;
    if (!FreeImage_FIFSupportsWriting(format) ||
        !FreeImage_FIFSupportsExportBPP(format, static_cast<int>(FreeImage_GetBPP(bitmap))))
        return false;
    std::error_code error;
    const bool existed = std::filesystem::exists(std::filesystem::path(fileName), error);
    if (FreeImage_Save(format, bitmap, fileName, 0) == TRUE) return true;
    // A writer that refuses the bitmap has already created the file; leave no
    // empty file behind.
    if (!existed) std::filesystem::remove(std::filesystem::path(fileName), error);
    return false;
}

bool LoadTexture(const char* fileName, RenderTexture& texture) {
    texture.levels.clear();
    texture.hasAlpha = 0;
    BitmapPtr loaded(LoadImageFile(fileName));
    if (!loaded) return false;
    const bool transparent = FreeImage_IsTransparent(loaded.get()) > 0;
    BitmapPtr full(FreeImage_ConvertTo32Bits(loaded.get()));
    loaded.reset();
    if (!full) return false;

    TextureLevel level0;
    if (!MakeLevel(full.get(), level0)) return false;
    texture.levels.push_back(std::move(level0));

    // Every level is filtered from the full-size image, not from the level above.
    for (int w = texture.levels[0].width / 2; w > 0; w /= 2) {
        const int h = texture.levels.back().height / 2;
        if (h < 1) break;
        BitmapPtr scaled(FreeImage_Rescale(full.get(), w, h, FILTER_BOX));
        TextureLevel level;
        if (!scaled || !MakeLevel(scaled.get(), level)) break;  // keep the levels we have
        texture.levels.push_back(std::move(level));
    }
    texture.hasAlpha = transparent ? 1 : 0;
    return true;
}

}  // namespace vl
