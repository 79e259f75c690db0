#include "renderer/ImageFile.h"

#include "renderer/TargaFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// The formats a model's textures are made in. FreeImage's readers of the rarely
// used ones do not survive crafted files, nor does its PSD reader (run-length data;
// nor do we walk a PSD file's layers and resources); its TGA reader is given only
// what our own walk found whole (TargaFile.h). The importer hands over JPEG, PNG
// and BMP; a host's streamed materials name their files as they are.
bool IsTextureFormat(FREE_IMAGE_FORMAT format) {
    switch (format) {
    case FIF_JPEG:
    case FIF_PNG:
    case FIF_BMP:
    case FIF_TIFF:
    case FIF_GIF:
    case FIF_TARGA:
        return true;
    default:
        return false;
    }
}

// --- Reading through FreeImage's handle interface, from memory or from a file ---

struct MemoryStream {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

unsigned DLL_CALLCONV ReadMemory(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    auto* stream = static_cast<MemoryStream*>(handle);
    if (size == 0 || stream->position >= stream->size) return 0;
    const std::size_t bytes = std::min(static_cast<std::size_t>(size) * count, stream->size - stream->position);
    std::memcpy(buffer, stream->data + stream->position, bytes);
    stream->position += bytes;
    return static_cast<unsigned>(bytes / size);
}

unsigned DLL_CALLCONV WriteNothing(void*, unsigned, unsigned, fi_handle) { return 0; }

int DLL_CALLCONV SeekMemory(fi_handle handle, long offset, int origin) {
    auto* stream = static_cast<MemoryStream*>(handle);
    long long base = 0;
    if (origin == SEEK_CUR) base = static_cast<long long>(stream->position);
    else if (origin == SEEK_END) base = static_cast<long long>(stream->size);
    else if (origin != SEEK_SET) return -1;
    const long long target = base + offset;
    if (target < 0) return -1;
    stream->position = static_cast<std::size_t>(target);  // past the end reads nothing, as for a file
    return 0;
}

long DLL_CALLCONV TellMemory(fi_handle handle) {
    return static_cast<long>(static_cast<MemoryStream*>(handle)->position);
}

unsigned DLL_CALLCONV ReadFile(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    return static_cast<unsigned>(std::fread(buffer, size, count, static_cast<std::FILE*>(handle)));
}

int DLL_CALLCONV SeekFile(fi_handle handle, long offset, int origin) {
    return std::fseek(static_cast<std::FILE*>(handle), offset, origin);
}

long DLL_CALLCONV TellFile(fi_handle handle) { return std::ftell(static_cast<std::FILE*>(handle)); }

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// --- The header, read before any pixels ---

bool ReadBytes(FreeImageIO& io, fi_handle handle, std::uint8_t* out, unsigned count) {
    return io.read_proc(out, 1, count, handle) == count;
}

unsigned Word(const std::uint8_t* b) { return b[0] | (b[1] << 8u); }

// FreeImage reads no GIF header alone: the screen size and the first image's size,
// which is the one the reader allocates. False for a file that holds no image.
bool GifSize(FreeImageIO& io, fi_handle handle, unsigned& width, unsigned& height) {
    std::uint8_t header[13];
    if (!ReadBytes(io, handle, header, sizeof header) || std::memcmp(header, "GIF", 3) != 0) return false;
    width = Word(header + 6);
    height = Word(header + 8);
    if ((header[10] & 0x80) != 0 && io.seek_proc(handle, 3L << ((header[10] & 7) + 1), SEEK_CUR) != 0) return false;
    for (;;) {
        std::uint8_t introducer = 0;
        if (!ReadBytes(io, handle, &introducer, 1)) return false;
        if (introducer == 0x2C) {  // image descriptor: left, top, width, height, flags
            std::uint8_t image[9];
            if (!ReadBytes(io, handle, image, sizeof image)) return false;
            width = std::max(width, Word(image + 4));
            height = std::max(height, Word(image + 6));
            return true;
        }
        if (introducer != 0x21) return false;  // the trailer, or not a GIF block
        std::uint8_t label = 0, length = 0;
        if (!ReadBytes(io, handle, &label, 1)) return false;
        // An extension is a chain of sub-blocks ended by an empty one.
        while (ReadBytes(io, handle, &length, 1) && length != 0) {
            if (io.seek_proc(handle, length, SEEK_CUR) != 0) return false;
        }
        if (length != 0) return false;
    }
}

ImageRefusal HeaderFits(FREE_IMAGE_FORMAT format, FreeImageIO& io, fi_handle handle, std::size_t maxPixels) {
    unsigned width = 0, height = 0;
    if (format == FIF_GIF) {
        if (!GifSize(io, handle, width, height)) return ImageRefusal::Damaged;
    } else {
        BitmapPtr header(FreeImage_LoadFromHandle(format, &io, handle, FIF_LOAD_NOPIXELS));
        if (!header) return ImageRefusal::Damaged;
        width = FreeImage_GetWidth(header.get());
        height = FreeImage_GetHeight(header.get());
    }
    if (width == 0 || height == 0) return ImageRefusal::Damaged;
    return static_cast<std::uint64_t>(width) * height <= maxPixels ? ImageRefusal::None : ImageRefusal::TooManyPixels;
}

FIBITMAP* Refused(ImageRefusal& refusal, ImageRefusal why) {
    refusal = why;
    return nullptr;
}

// A reader that decoded another size than its header said is not trusted either.
FIBITMAP* Decoded(BitmapPtr image, std::size_t maxPixels, ImageRefusal& refusal) {
    if (!image || !FreeImage_HasPixels(image.get()) ||
        static_cast<std::uint64_t>(FreeImage_GetWidth(image.get())) * FreeImage_GetHeight(image.get()) > maxPixels)
        return Refused(refusal, ImageRefusal::Damaged);
    refusal = ImageRefusal::None;
    return image.release();
}

// A TGA file, read whole (no more of it than its header can need) and walked; the
// reader gets the copy the walk made.
FIBITMAP* DecodeTarga(FreeImageIO& io, fi_handle handle, std::size_t maxPixels, ImageRefusal& refusal) {
    std::uint8_t header[kTargaHeaderBytes];
    if (!ReadBytes(io, handle, header, sizeof header) || io.seek_proc(handle, 0, SEEK_END) != 0)
        return Refused(refusal, ImageRefusal::Damaged);
    if (std::uint64_t{Word(header + 12)} * Word(header + 14) > maxPixels)
        return Refused(refusal, ImageRefusal::TooManyPixels);
    const long end = io.tell_proc(handle);
    const std::uint64_t size =
        std::min<std::uint64_t>(end > 0 ? static_cast<std::uint64_t>(end) : 0, TargaBytesRead({header, sizeof header}));
    std::vector<std::uint8_t> file;
    try {
        file.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return Refused(refusal, ImageRefusal::NoMemory);
    }
    if (io.seek_proc(handle, 0, SEEK_SET) != 0 || io.read_proc(file.data(), 1, static_cast<unsigned>(size), handle) != size)
        return Refused(refusal, ImageRefusal::Damaged);
    const auto readable = ReadableTargaOf(file, maxPixels);
    if (!readable) return Refused(refusal, ImageRefusal::Damaged);
    file = {};
    MemoryStream stream{readable->bytes.data(), readable->bytes.size(), 0};
    FreeImageIO memory{ReadMemory, WriteNothing, SeekMemory, TellMemory};
    BitmapPtr image(FreeImage_LoadFromHandle(FIF_TARGA, &memory, &stream, 0));
    if (image && readable->alphaUnused) image.reset(FreeImage_ConvertTo24Bits(image.get()));
    if (image && (FreeImage_GetWidth(image.get()) != static_cast<unsigned>(readable->width) ||
                  FreeImage_GetHeight(image.get()) != static_cast<unsigned>(readable->height)))
        return Refused(refusal, ImageRefusal::Damaged);
    return Decoded(std::move(image), maxPixels, refusal);
}

// The format by the contents, the header checked, then the whole image.
FIBITMAP* Decode(FreeImageIO& io, fi_handle handle, std::size_t maxPixels, ImageRefusal& refusal) {
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, handle, 0);
    if (!IsTextureFormat(format)) return Refused(refusal, ImageRefusal::OtherFormat);
    if (io.seek_proc(handle, 0, SEEK_SET) != 0) return Refused(refusal, ImageRefusal::Damaged);
    if (format == FIF_TARGA) return DecodeTarga(io, handle, maxPixels, refusal);
    if (const ImageRefusal fits = HeaderFits(format, io, handle, maxPixels); fits != ImageRefusal::None)
        return Refused(refusal, fits);
    if (io.seek_proc(handle, 0, SEEK_SET) != 0) return Refused(refusal, ImageRefusal::Damaged);
    return Decoded(BitmapPtr(FreeImage_LoadFromHandle(format, &io, handle, 0)), maxPixels, refusal);
}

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

// The levels of a decoded image; false when there is no memory for them.
bool MakeTexture(BitmapPtr loaded, RenderTexture& texture) {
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

}  // namespace

std::string_view RefusalText(ImageRefusal refusal) {
    switch (refusal) {
        case ImageRefusal::None:
            return "it was read";
        case ImageRefusal::NotAFile:
            return "there is no such file";
        case ImageRefusal::Unopened:
            return "the file could not be opened";
        case ImageRefusal::OtherFormat:
            return "it is not a JPEG, PNG, BMP, TIFF, GIF or TGA image";
        case ImageRefusal::TooManyPixels:
            return "it has more than 8192 x 8192 pixels";
        case ImageRefusal::Damaged:
            return "the image is damaged or cut short";
        case ImageRefusal::NoMemory:
            return "there is not enough memory for it";
    }
    return "";
}

FIBITMAP* LoadImageFile(const char* fileName, std::size_t maxPixels, ImageRefusal* refusal) {
    ImageRefusal why = ImageRefusal::None;
    FIBITMAP* image = nullptr;
    if (fileName == nullptr || fileName[0] == '\0' || !IsRegularFile(fileName)) {
        why = ImageRefusal::NotAFile;
    } else if (std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName, "rb")); !file) {
        why = ImageRefusal::Unopened;
    } else {
        FreeImageIO io{ReadFile, WriteNothing, SeekFile, TellFile};
        image = Decode(io, file.get(), maxPixels, why);
    }
    if (refusal) *refusal = why;
    return image;
}

FIBITMAP* DecodeImage(std::span<const std::uint8_t> bytes, std::size_t maxPixels, ImageRefusal* refusal) {
    MemoryStream stream{bytes.data(), bytes.size(), 0};
    FreeImageIO io{ReadMemory, WriteNothing, SeekMemory, TellMemory};
    ImageRefusal why = ImageRefusal::None;
    FIBITMAP* image = Decode(io, &stream, maxPixels, why);
    if (refusal) *refusal = why;
    return image;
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

namespace {

bool TextureOf(BitmapPtr image, ImageRefusal why, RenderTexture& texture, ImageRefusal* refusal) {
    texture.levels.clear();
    texture.hasAlpha = 0;
    if (image && !MakeTexture(std::move(image), texture)) {
        texture.levels.clear();
        why = ImageRefusal::NoMemory;
    }
    if (refusal) *refusal = why;
    return why == ImageRefusal::None;
}

}  // namespace

bool LoadTexture(const char* fileName, RenderTexture& texture, ImageRefusal* refusal) {
    ImageRefusal why = ImageRefusal::None;
    BitmapPtr image(LoadImageFile(fileName, kMaxImagePixels, &why));
    return TextureOf(std::move(image), why, texture, refusal);
}

bool DecodeTexture(std::span<const std::uint8_t> bytes, RenderTexture& texture, std::size_t maxPixels,
                   ImageRefusal* refusal) {
    ImageRefusal why = ImageRefusal::None;
    BitmapPtr image(DecodeImage(bytes, maxPixels, &why));
    return TextureOf(std::move(image), why, texture, refusal);
}

}  // namespace vl
