#pragma once
// Whether the renderer can make a capture of a given size: more than 2 pixels a side,
// no more than its largest side, and a float image within its memory cap.

#include <cstddef>

namespace vl {

enum class CaptureSizeProblem { None, TooSmall, TooLarge, TooMuchMemory };

CaptureSizeProblem CheckCaptureSize(long width, long height, std::size_t imageMemoryLimit);

}  // namespace vl
