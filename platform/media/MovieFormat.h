#pragma once
// The codecs and containers a movie file can be written with. The values are those
// of the export presets and of the stored settings, so they never change.

#include <cstdint>

namespace vl {

enum class MovieCodec : std::int32_t {
    Mpeg4Visual = 0,  // MPEG-4 Part 2 video
    H264 = 1,
    Mpeg2Video = 2,
    SystemCodec = 3,  // AVI: the compressor is chosen when the file is opened
};

enum class MovieContainer : std::int32_t {
    Mp4 = 0,
    Mpeg2Program = 1,
    Mpeg2Transport = 2,
    Avi = 3,
};

}  // namespace vl
