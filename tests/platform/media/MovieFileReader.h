#pragma once
// Reads a movie file back with FFmpeg's demuxers and decoders, for tests: what the
// container says of the stream, every packet's bytes and every decoded picture.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vl::test {

struct DecodedPicture {
    std::vector<std::uint8_t> rgb;  // width x height x 3, R, G, B, top row first
    double seconds = 0.0;           // presentation time
    bool key = false;
};

struct MovieFileContents {
    std::string error;   // empty when the file could be read to its end
    std::string format;  // the demuxer's name, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    int codecId = 0;     // AVCodecID
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    int profile = -99;   // FF_PROFILE_UNKNOWN is -99
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<DecodedPicture> pictures;

    // Red, green, blue at a pixel of a picture.
    const std::uint8_t* Pixel(std::size_t picture, int x, int y) const {
        return &pictures[picture].rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

MovieFileContents ReadMovieFile(const std::filesystem::path& path);

// Mean absolute difference of two pictures' samples.
double MeanDifference(const DecodedPicture& a, const DecodedPicture& b);

}  // namespace vl::test
