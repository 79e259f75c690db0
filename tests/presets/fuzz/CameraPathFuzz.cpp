// libFuzzer target: arbitrary bytes as a camera-path file. Whatever is read stays
// inside the bounds (keyframes, finite values, half a second apart), every error
// names a line that was reached, and the path can be stored.

#include "presets/CameraPathFile.h"
#include "presets/CameraPathRecorder.h"
#include "presets/PresetsStream.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the input's size, so any read past the text is caught.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const vl::CameraPathRead read = vl::ReadCameraPathText(text, 0.9f);
    if (read.keyframes.size() > vl::kMaxKeyframes) std::abort();
    for (std::size_t i = 0; i < read.keyframes.size(); ++i) {
        const vl::CameraKeyframe& k = read.keyframes[i];
        if (k.time != static_cast<double>(i) * vl::kCameraPathLineSeconds) std::abort();
        if (!k.position.allFinite() || !k.orientation.coeffs().allFinite()) std::abort();
    }
    if (read.error) {
        if (read.error->kind == vl::CameraPathError::FileTooLarge ? read.error->line != 0
                                                                   : read.error->line < 1)
            std::abort();
        if (vl::CameraPathMessage(*read.error, [](const char* format) { return std::string(format); }).empty())
            std::abort();
    }
    if (read.keyframes.size() >= 2 &&
        !vl::PresetsStoreProblem({vl::MakeImportedPath(read.keyframes, "Path")}).empty())
        std::abort();
    return 0;
}
