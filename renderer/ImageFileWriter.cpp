/*
 * Writes a picture of B, G, R pixels into a temporary file beside its target and lets Commit put
 * that file in the target's place. The format comes from the target's extension: PNG goes through
 * libpng a row at a time, and any other format goes through FreeImage, whose output callback cuts
 * the bytes into 1 MiB blocks. The stop callback is asked before each row or block. After any
 * outcome short of a whole write and a clean close, Write drops the temporary file. written_ lets
 * Commit act only after a successful Write, and only once.
 */
#include "renderer/ImageFileWriter.h"

#include "platform/fs/ReplacingFile.h"

#include <FreeImage.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace vl {
namespace {

// A stop waits at most for one block of bytes to reach the disk.
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;

// The deleter that closes the file on each return between the fopen and the release below.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The file FreeImage writes into: in blocks, and none once stopped.
struct BlockFile {
    std::FILE* file;
    FunctionRef<bool()> stopped;
    // Latches once stopped() says yes, so later callbacks return 0 without asking again, and
    // WriteThroughFreeImage can tell a stop from a failed write.
    bool stop = false;
};

// Returns count when every byte is written and 0 on a stop or a short write. For example, size 1
// and count 3,000,000 go out as 1,048,576 + 1,048,576 + 902,848 bytes, with a stop check before
// each block.
unsigned DLL_CALLCONV WriteBlocks(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    auto& out = *static_cast<BlockFile*>(handle);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // The product is taken in size_t so that size x count cannot wrap in unsigned.
    std::size_t left = static_cast<std::size_t>(size) * count;
    while (left > 0) {
        // A failed write ends JPEG's writer at once, and BMP's, which writes its pixels in one call.
        if (out.stop || (out.stop = out.stopped())) return 0;
        const std::size_t block = std::min(left, kWriteBlock);
        if (std::fwrite(bytes, 1, block, out.file) != block) return 0;
        bytes += block;
        left -= block;
    }
    return count;
}

// The handle is only written, so any read yields nothing.
unsigned DLL_CALLCONV ReadNothing(void*, unsigned, unsigned, fi_handle) { return 0; }

// Seek and tell go straight to the FILE, so a writer that moves in its output sees the real file.
int DLL_CALLCONV SeekBlockFile(fi_handle handle, long offset, int origin) {
    return std::fseek(static_cast<BlockFile*>(handle)->file, offset, origin);
}

long DLL_CALLCONV TellBlockFile(fi_handle handle) { return std::ftell(static_cast<BlockFile*>(handle)->file); }

enum class Written { Whole, Stopped, Failed };

// libpng's error handler must not return: it jumps back to the setjmp in WritePngRows, with the
// outcome still Failed.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// PNG row by row through libpng: FreeImage's writer compresses the whole image in
// one call that nothing stops, seconds for a large capture. Plain data only
// between the jump's two ends.
Written WritePngRows(std::FILE* file, const std::uint8_t* pixels, int width, int height, int pitch,
                     FunctionRef<bool()> stopped) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr) return Written::Failed;
    png_infop info = png_create_info_struct(png);
    // volatile because it is changed between setjmp and a possible longjmp, after which a plain
    // local would be indeterminate.
    volatile Written outcome = Written::Failed;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // The pixels lie B, G, R in memory, and PNG stores R, G, B.
        png_set_bgr(png);
        int row = 0;
        for (; row < height && !stopped(); ++row)
            png_write_row(png, pixels + static_cast<std::size_t>(height - 1 - row) * pitch);
        // row falls short of height only when stopped() ended the loop; the file is then left
        // without its end, and the caller removes it.
        if (row == height) {
            png_write_end(png, info);
            outcome = Written::Whole;
        } else {
            outcome = Written::Stopped;
        }
    }
    // Frees both after success or after a jump; info may be null here.
    png_destroy_write_struct(&png, &info);
    return outcome;
}

// The other formats (JPEG, BMP) through FreeImage, into blocks that a stop comes between.
Written WriteThroughFreeImage(std::FILE* file, FREE_IMAGE_FORMAT format, std::span<const std::uint8_t> pixels,
                              int width, int height, int pitch, FunctionRef<bool()> stopped, bool& noMemory) {
    // FreeImage reads the pixels only; the cast is its interface's.
    FIBITMAP* bitmap = FreeImage_ConvertFromRawBits(const_cast<std::uint8_t*>(pixels.data()), width, height, pitch,
                                                    24, 0xFF0000, 0x00FF00, 0x0000FF, FALSE);
    // A failed conversion is reported as a lack of memory.
    if (bitmap == nullptr) {
        noMemory = true;
        return Written::Failed;
    }
    BlockFile out{file, stopped};
    FreeImageIO io{ReadNothing, WriteBlocks, SeekBlockFile, TellBlockFile};
    const bool saved = FreeImage_SaveToHandle(format, bitmap, &io, &out, 0) == TRUE;
    FreeImage_Unload(bitmap);
    // The stop is tested first: a stop makes WriteBlocks return 0, which also makes the save fail.
    return out.stop ? Written::Stopped : saved ? Written::Whole : Written::Failed;
}

}  // namespace

ImageFileWriter::ImageFileWriter(std::filesystem::path target) : target_(std::move(target)) {}

ImageFileWriter::~ImageFileWriter() = default;

std::string ImageFileWriter::Write(std::span<const std::uint8_t> pixels, int width, int height, int pitch,
                                   FunctionRef<bool()> stopped) {
    // Clears the previous Write's state; a temporary file that was never committed goes with the
    // old ReplacingFile.
    written_ = false;
    file_.reset();
    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(target_.c_str());
    if (format == FIF_UNKNOWN) return "Its extension names no image format.";
    if (!FreeImage_FIFSupportsWriting(format) || !FreeImage_FIFSupportsExportBPP(format, 24))
        return "The file could not be written.";
    // pitch must cover three bytes per pixel, and the span must hold every row. For example, width
    // 100 needs pitch >= 300, and height 50 then needs at least 15,000 bytes. The product is taken
    // in size_t so it does not overflow int.
    if (width <= 0 || height <= 0 || pitch < 3 * width ||
        pixels.size() < static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height))
        return "The renderer holds no image.";
    file_ = std::make_unique<platform::ReplacingFile>(target_, target_.extension().string());
    if (!file_->Ok()) return file_->Reason();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(file_->TemporaryPath().c_str(), "wb"));
    if (!file) return std::strerror(errno);

    bool noMemory = false;
    // Cleared so that only an error from this write is reported; it is saved before fclose can
    // change it.
    errno = 0;
    const Written outcome =
        format == FIF_PNG ? WritePngRows(file.get(), pixels.data(), width, height, pitch, stopped)
                          : WriteThroughFreeImage(file.get(), format, pixels, width, height, pitch, stopped, noMemory);
    const int writeError = errno;
    // The release keeps the unique_ptr from closing the file a second time. A failed close, such
    // as a late flush, counts as a failed write.
    const bool closed = std::fclose(file.release()) == 0;
    if (outcome != Written::Whole || !closed) file_.reset();  // nothing left behind
    if (outcome == Written::Stopped) return kImageWriteStopped;
    // Only the FreeImage path sets noMemory.
    if (noMemory) return "There is not enough memory for the image.";
    if (outcome == Written::Failed || !closed)
        return writeError != 0 ? std::strerror(writeError) : "The file could not be written.";
    written_ = true;
    return {};
}

// Refused unless the last Write succeeded. Clearing written_ afterwards makes a second Commit
// fail.
std::string ImageFileWriter::Commit() {
    if (!written_ || !file_) return "The file could not be written.";
    if (!file_->Commit()) return file_->Reason();
    written_ = false;
    return {};
}

std::string WriteImageFile(const char* fileName, std::span<const std::uint8_t> pixels, int width, int height,
                           int pitch) {
    ImageFileWriter writer(fileName);
    const std::string reason = writer.Write(pixels, width, height, pitch, [] { return false; });
    return reason.empty() ? writer.Commit() : reason;
}

}  // namespace vl
