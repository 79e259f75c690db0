/*
 * Checks a capture size in a fixed order (too small, then too large, then the float image's bytes
 * against the cap) and returns the first problem found.
 */
#include "viewer/CaptureSize.h"

#include "renderer/RenderImage.h"

namespace vl {

CaptureSizeProblem CheckCaptureSize(long width, long height, std::size_t imageMemoryLimit) {
    if (width <= 2 || height <= 2) return CaptureSizeProblem::TooSmall;
    if (width > static_cast<long>(kMaxImageSide) || height > static_cast<long>(kMaxImageSide))
        return CaptureSizeProblem::TooLarge;
    // By now both sides lie in 3..kMaxImageSide.
    if (RenderImage::BytesFor(static_cast<int>(width), static_cast<int>(height)) > imageMemoryLimit)
        return CaptureSizeProblem::TooMuchMemory;
    return CaptureSizeProblem::None;
}

}  // namespace vl
