// Every export preset, written by the encoder and read back: the container, codec,
// size, frame rate and H.264 profile the preset names.

#include "presets/MovieSettings.h"
#include "platform/media/MovieEncoder.h"
#include "tests/platform/media/MovieFileReader.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <vector>

namespace vl {
namespace {

TEST(MoviePresetEncodingTest, EveryPresetWritesWhatItNames) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vl_presets_XXXXXX").string();
    const std::filesystem::path folder = mkdtemp(pattern.data());
    // Indexed by the preset's container value, so the order must follow MovieContainer's values;
    // each entry is the format name the reader reports for that container.
    const char* formats[] = {"mov,mp4,m4a,3gp,3g2,mj2", "mpeg", "mpegts", "avi"};
    constexpr int kFrames = 3;
    for (const MovieSettings& preset : MovieExportPresetDefaults()) {
        SCOPED_TRACE(preset.name);
        // Every preset reuses this one name, with no extension: the container comes from
        // preset.container, not from the file name.
        const auto path = folder / "preset";
        MovieEncoder encoder;  // AVI: uncompressed, the chooser's first choice
        ASSERT_TRUE(encoder.Open(path, preset.width, preset.height, preset.container, preset.codec,
                                 preset.bitRateKbps, preset.frameRate, preset.mpeg2Vbr != 0, preset.h264Profile,
                                 nullptr))
            << encoder.Error();
        // One frame at FramePitch bytes a row, the layout WriteFrame reads.
        std::vector<std::uint8_t> image(static_cast<std::size_t>(MovieEncoder::FramePitch(preset.width)) *
                                        preset.height);
        std::uint8_t endOfStream = 0;
        for (int i = 0; i < kFrames; ++i) {
            // The pattern shifts with each frame, so the encoder gets three different pictures:
            // byte b of frame i is (b * 7 + i * 13) mod 256, so byte 2 of frame 1 is 27.
            for (std::size_t b = 0; b < image.size(); ++b) image[b] = static_cast<std::uint8_t>(b * 7 + i * 13);
            encoder.WriteFrame(image.data(), preset.width, preset.height, endOfStream, false);
        }
        ASSERT_TRUE(encoder.Close()) << encoder.Error();

        const test::MovieFileContents movie = test::ReadMovieFile(path);
        ASSERT_EQ(movie.error, "");
        EXPECT_EQ(movie.format, formats[static_cast<int>(preset.container)]);
        const AVCodecID codec = preset.codec == MovieCodec::H264          ? AV_CODEC_ID_H264
                                : preset.codec == MovieCodec::Mpeg4Visual ? AV_CODEC_ID_MPEG4
                                                                          : AV_CODEC_ID_RAWVIDEO;
        EXPECT_EQ(movie.codecId, codec);
        EXPECT_EQ(movie.width, preset.width);
        EXPECT_EQ(movie.height, preset.height);
        // The rate read back is a ratio, so 0.01 leaves room for rounding.
        EXPECT_NEAR(movie.frameRate, preset.frameRate, 0.01);
        if (preset.codec == MovieCodec::H264) {
            // x264's baseline is the constrained baseline.
            EXPECT_EQ(movie.profile & ~FF_PROFILE_H264_CONSTRAINED, preset.h264Profile);
        }
        // Every frame written must decode, so none stays behind in the encoder's delay once Close
        // returns.
        EXPECT_EQ(movie.pictures.size(), std::size_t(kFrames));
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vl
