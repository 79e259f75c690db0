#pragma once
// A rendered picture written as an image file (JPEG, PNG or BMP, by the extension
// of its name) so that a long write can be stopped and leaves nothing behind: the
// file is made under a temporary name beside its target, which it replaces only on
// Commit; a writer destroyed before that takes the temporary file with it.
//
// Threads: one at a time (a capture writes on its job's worker and commits on the
// GUI thread once the worker has ended).

#include "common/FunctionRef.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace vl {

namespace platform {
class ReplacingFile;
}

// What Write answers when stopped asked it to end.
inline constexpr const char* kImageWriteStopped = "The writing was stopped.";

class ImageFileWriter {
public:
    explicit ImageFileWriter(std::filesystem::path target);
    ~ImageFileWriter();
    ImageFileWriter(const ImageFileWriter&) = delete;
    ImageFileWriter& operator=(const ImageFileWriter&) = delete;

    // Writes width x height pixels of three bytes (B, G, R), rows bottom first and
    // pitch bytes apart. Empty when written, else the reason as the user reads it: no
    // image format in the name, no image, no memory, why the file could not be made,
    // or kImageWriteStopped. stopped is asked between the pieces of the work (a
    // PNG's rows, a JPEG's or a BMP's blocks of bytes) and ends it once it says so.
    std::string Write(std::span<const std::uint8_t> pixels, int width, int height, int pitch,
                      FunctionRef<bool()> stopped);
    // The written file takes the target's place: empty, or the reason it could not.
    std::string Commit();

private:
    std::filesystem::path target_;
    std::unique_ptr<platform::ReplacingFile> file_;
    bool written_ = false;
};

// Write and Commit in one, never stopped.
std::string WriteImageFile(const char* fileName, std::span<const std::uint8_t> pixels, int width, int height,
                           int pitch);

}  // namespace vl
