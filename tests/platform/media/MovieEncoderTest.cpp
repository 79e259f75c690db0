// MovieEncoder: what it writes is read back with FFmpeg's own demuxers and decoders.

#include "MovieFileReader.h"
#include "platform/media/MovieEncoder.h"
#include "platform/media/MovieFrameRate.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vl {
namespace {

using test::MovieFileContents;
using test::ReadMovieFile;

// A fresh folder made by mkdtemp for one test, removed with all its contents when the object goes
// out of scope.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vl_movie_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer that
        // pattern.data() gives, and the result is the folder actually made.
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ignored);
    }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }
    // The names of the files in it, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // Only the file names, sorted, so tests can compare them with a fixed vector.
        for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

// A renderer frame: bottom-up B, G, R rows at the frame pitch; a soft gradient that
// moves with `phase`, and a red band over the top eighth of the picture.
std::vector<std::uint8_t> MakeFrame(int width, int height, int phase) {
    // Each row is FramePitch bytes, of which 3 * width hold B, G, R, so the image size is pitch
    // times height.
    const int pitch = MovieEncoder::FramePitch(width);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(pitch) * height, 0);
    // At least two rows: height 48 gives 6, height 20 gives 2, height 120 gives 15.
    const int band = std::max(2, height / 8);
    for (int row = 0; row < height; ++row) {
        // Rows are stored bottom-up, so row 0 is the bottom of the picture and the band lies in
        // the last rows of memory.
        const int y = height - 1 - row;  // from the top
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &image[static_cast<std::size_t>(row) * pitch + 3 * x];
            if (y < band) {
                // Blue 0, green 0, red 255 in B, G, R order.
                p[0] = 0, p[1] = 0, p[2] = 255;
            } else {
                // Blue shifts 4 per phase and wraps within 64..191, so consecutive frames differ.
                p[0] = static_cast<std::uint8_t>(64 + (x + phase * 4) % 128);
                p[1] = static_cast<std::uint8_t>(64 + y % 128);
                p[2] = 40;
            }
        }
    }
    return image;
}

bool Write(MovieEncoder& encoder, int width, int height, int frames) {
    // Starts at 1 so the check passes only if WriteFrame sets it to 0; any frame leaving it
    // nonzero stops the loop and returns false.
    std::uint8_t endOfStream = 1;
    for (int i = 0; i < frames; ++i) {
        const auto image = MakeFrame(width, height, i);
        encoder.WriteFrame(image.data(), width, height, endOfStream, false);
        if (endOfStream != 0) return false;
    }
    return true;
}

// A decoded pixel counts as red when its first channel is above 180 and the other two are below
// 70, leaving room for lossy codecs.
bool IsRed(const std::uint8_t* rgb) { return rgb[0] > 180 && rgb[1] < 70 && rgb[2] < 70; }
bool IsRed(const MovieFileContents& movie, std::size_t picture, int x, int y) {
    return IsRed(movie.Pixel(picture, x, y));
}

// One encoder setting and what the reader must report back: the demuxer's format name and FFmpeg's
// codec id.
struct KitCase {
    const char* name;
    MovieContainer container;
    MovieCodec codec;
    int width;
    int height;
    double frameRate;
    int profile;
    bool vbr;
    const char* format;
    AVCodecID codecId;
};

// The H.264 profiles are baseline 66, main 77 and high 100; other codecs pass 0.
const KitCase kKitCases[] = {
    {"h264 main mp4", MovieContainer::Mp4, MovieCodec::H264, 160, 120, 30.0, 77, true, "mov,mp4,m4a,3gp,3g2,mj2",
     AV_CODEC_ID_H264},
    {"h264 baseline mp4", MovieContainer::Mp4, MovieCodec::H264, 320, 240, 30.0, 66, true, "mov,mp4,m4a,3gp,3g2,mj2",
     AV_CODEC_ID_H264},
    {"h264 high ts", MovieContainer::Mpeg2Transport, MovieCodec::H264, 192, 108, 25.0, 100, true, "mpegts",
     AV_CODEC_ID_H264},
    {"h264 29.97 mp4", MovieContainer::Mp4, MovieCodec::H264, 160, 120, 29.97, 77, true, "mov,mp4,m4a,3gp,3g2,mj2",
     AV_CODEC_ID_H264},
    {"mpeg4 mp4", MovieContainer::Mp4, MovieCodec::Mpeg4Visual, 160, 120, 30.0, 0, true, "mov,mp4,m4a,3gp,3g2,mj2",
     AV_CODEC_ID_MPEG4},
    {"mpeg2 vbr ps", MovieContainer::Mpeg2Program, MovieCodec::Mpeg2Video, 176, 144, 25.0, 0, true, "mpeg",
     AV_CODEC_ID_MPEG2VIDEO},
    {"mpeg2 cbr ts", MovieContainer::Mpeg2Transport, MovieCodec::Mpeg2Video, 176, 144, 29.97, 0, false, "mpegts",
     AV_CODEC_ID_MPEG2VIDEO},
    {"h264 ps", MovieContainer::Mpeg2Program, MovieCodec::H264, 160, 120, 30.0, 77, true, "mpeg", AV_CODEC_ID_H264},
};

TEST(MovieEncoderTest, EveryCodecAndContainerDecodesFrameForFrame) {
    TempFolder folder;
    constexpr int kFrames = 20;
    for (const KitCase& c : kKitCases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "movie";
        MovieEncoder encoder;
        ASSERT_TRUE(encoder.Open(path, c.width, c.height, c.container, c.codec, 800, c.frameRate, c.vbr, c.profile,
                                 nullptr))
            << encoder.Error();
        ASSERT_TRUE(Write(encoder, c.width, c.height, kFrames));
        ASSERT_TRUE(encoder.Close()) << encoder.Error();
        // FramesWritten counts every frame handed in, here all 20.
        EXPECT_EQ(encoder.FramesWritten(), kFrames);

        const MovieFileContents movie = ReadMovieFile(path);
        ASSERT_EQ(movie.error, "");
        EXPECT_EQ(movie.format, c.format);
        EXPECT_EQ(movie.codecId, c.codecId);
        EXPECT_EQ(movie.width, c.width);
        EXPECT_EQ(movie.height, c.height);
        EXPECT_NEAR(movie.frameRate, c.frameRate, 0.01);
        if (c.codec == MovieCodec::H264) {
            // The constrained flag is masked off because a baseline stream can be reported as
            // constrained baseline.
            EXPECT_EQ(movie.profile & ~FF_PROFILE_H264_CONSTRAINED, c.profile);
        }
        ASSERT_EQ(movie.pictures.size(), std::size_t(kFrames));
        // Picture i shows at the first one's time plus i / frame rate. A program
        // stream gives times only to the pictures that start a packet of its own.
        ASSERT_GE(movie.pictures[0].seconds, 0.0);
        // Counts the pictures after the first that carry a time; those without one (negative
        // seconds) are skipped.
        int timed = 0;
        for (std::size_t i = 1; i < movie.pictures.size(); ++i) {
            if (movie.pictures[i].seconds < 0) continue;
            EXPECT_NEAR(movie.pictures[i].seconds - movie.pictures[0].seconds, i / c.frameRate, 1e-3) << i;
            ++timed;
        }
        // A program stream needs only a quarter timed (5 of 20); the others need all but the first
        // (19).
        EXPECT_GE(timed, c.container == MovieContainer::Mpeg2Program ? kFrames / 4 : kFrames - 1);
        // Bottom-up B, G, R in, the red band on top out: no flip, no channel swap.
        for (std::size_t i : {std::size_t(0), std::size_t(kFrames - 1)}) {
            // Rows 2 and height - 3 keep clear of edge rows, so the top holds the red band and the
            // bottom does not when nothing is flipped.
            EXPECT_TRUE(IsRed(movie, i, c.width / 2, 2)) << "picture " << i;
            EXPECT_FALSE(IsRed(movie, i, c.width / 2, c.height - 3)) << "picture " << i;
        }
    }
}

// x264's look-ahead holds dozens of frames: Close must drain them all.
TEST(MovieEncoderTest, ShortMoviesKeepEveryFrame) {
    TempFolder folder;
    // Each count is smaller than the look-ahead, so without a drain at Close no picture would
    // reach the file.
    for (int frames : {1, 2, 5}) {
        SCOPED_TRACE(frames);
        MovieEncoder encoder;
        const auto path = folder / "short.mp4";
        ASSERT_TRUE(encoder.Open(path, 64, 48, MovieContainer::Mp4, MovieCodec::H264, 500, 30.0, true, 77, nullptr));
        ASSERT_TRUE(Write(encoder, 64, 48, frames));
        ASSERT_TRUE(encoder.Close());
        EXPECT_EQ(ReadMovieFile(path).pictures.size(), std::size_t(frames));
    }
}

// A stopped run's encoder out of time leaves out the frames written after that and
// what x264 still holds: the file plays, with the frames Close says reached it,
// fewer than the thirty written before.
TEST(MovieEncoderTest, OutOfTimeTheLookAheadAndLaterFramesAreLeftOutAndTheFilePlays) {
    TempFolder folder;
    const auto path = folder / "stopped.mp4";
    MovieEncoder encoder;
    ASSERT_TRUE(encoder.Open(path, 96, 64, MovieContainer::Mp4, MovieCodec::H264, 500, 30.0, true, 77, nullptr));
    ASSERT_TRUE(Write(encoder, 96, 64, 30));
    // A deadline of now has already passed, so the frames written afterwards are left out.
    encoder.FinishBy(std::chrono::steady_clock::now());
    ASSERT_TRUE(Write(encoder, 96, 64, 30));
    ASSERT_TRUE(encoder.Close());
    const MovieFileContents movie = ReadMovieFile(path);
    EXPECT_EQ(movie.error, "");
    // FramesInFile matches what the file holds, while FramesWritten below still counts all 60
    // frames handed in.
    EXPECT_EQ(movie.pictures.size(), static_cast<std::size_t>(encoder.FramesInFile()));
    EXPECT_LT(encoder.FramesInFile(), 30);
    EXPECT_EQ(encoder.FramesWritten(), 60);
}

TEST(MovieEncoderTest, H264KeyFramesEveryFifteenFrames) {
    TempFolder folder;
    const auto path = folder / "keys.mp4";
    MovieEncoder encoder;
    ASSERT_TRUE(encoder.Open(path, 96, 64, MovieContainer::Mp4, MovieCodec::H264, 500, 30.0, true, 100, nullptr));
    // Cuts between very different pictures would tempt an encoder into extra key frames.
    std::uint8_t endOfStream = 0;
    for (int i = 0; i < 50; ++i) {
        auto image = MakeFrame(96, 64, i * 37);
        // Frames 3, 10, 17 and so on have every byte inverted, giving sharp cuts.
        if (i % 7 == 3)
            for (auto& byte : image) byte = static_cast<std::uint8_t>(255 - byte);
        encoder.WriteFrame(image.data(), 96, 64, endOfStream, false);
    }
    ASSERT_TRUE(encoder.Close());
    const MovieFileContents movie = ReadMovieFile(path);
    ASSERT_EQ(movie.pictures.size(), 50u);
    std::vector<int> keys;
    for (std::size_t i = 0; i < movie.pictures.size(); ++i)
        if (movie.pictures[i].key) keys.push_back(static_cast<int>(i));
    // Key frames only at the fixed interval, none at the cuts.
    EXPECT_EQ(keys, (std::vector<int>{0, 15, 30, 45}));
}

TEST(MovieEncoderTest, RepeatedFrameDecodesLikeItsPredecessor) {
    TempFolder folder;
    for (MovieCodec codec : {MovieCodec::H264, MovieCodec::Mpeg4Visual}) {
        SCOPED_TRACE(static_cast<int>(codec));
        const auto path = folder / "repeat.mp4";
        MovieEncoder encoder;
        ASSERT_TRUE(encoder.Open(path, 128, 96, MovieContainer::Mp4, codec, 3000, 30.0, true, 77, nullptr));
        std::uint8_t endOfStream = 0;
        const auto first = MakeFrame(128, 96, 0);
        const auto second = MakeFrame(128, 96, 9);
        encoder.WriteFrame(first.data(), 128, 96, endOfStream, false);
        encoder.WriteFrame(second.data(), 128, 96, endOfStream, false);
        // The last argument marks the frame as a repeat of the one before.
        encoder.WriteFrame(second.data(), 128, 96, endOfStream, true);
        encoder.WriteFrame(second.data(), 128, 96, endOfStream, true);
        ASSERT_TRUE(encoder.Close());
        EXPECT_EQ(encoder.FramesWritten(), 4);
        const MovieFileContents movie = ReadMovieFile(path);
        ASSERT_EQ(movie.pictures.size(), 4u);
        // Two different frames differ by a mean above 5, while each repeat stays within 2 of
        // picture 1.
        EXPECT_GT(test::MeanDifference(movie.pictures[0], movie.pictures[1]), 5.0);
        EXPECT_LT(test::MeanDifference(movie.pictures[1], movie.pictures[2]), 2.0);
        EXPECT_LT(test::MeanDifference(movie.pictures[1], movie.pictures[3]), 2.0);
    }
}

// The "strh" header's scale and rate.
std::pair<std::uint32_t, std::uint32_t> AviScaleAndRate(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.find("strh");
    if (at == std::string::npos || at + 8 + 28 > bytes.size()) return {0, 0};
    auto word = [&](std::size_t offset) {
        std::uint32_t v = 0;
        // Builds the word from its highest byte down, so bytes 01 00 00 00 read as 1.
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
        return v;
    };
    const std::size_t body = at + 8;
    return {word(body + 20), word(body + 24)};
}

TEST(MovieEncoderTest, UncompressedAviHoldsTheFramesBytesAtTheirRate) {
    TempFolder folder;
    struct {
        double frameRate;
        std::uint32_t rate;
        std::uint32_t scale;
    } const rates[] = {{25.0, 2500, 100}, {29.97, 2997, 100}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.frameRate);
        const auto path = folder / "raw.avi";
        // 33 pixels: rows padded from 99 to 100 bytes.
        constexpr int kWidth = 33, kHeight = 20, kFrames = 4;
        // The chooser checks that it is offered the uncompressed code by default and accepts it
        // unchanged.
        MovieEncoder encoder([](void*, AviCompressorChoice& choice) {
            EXPECT_EQ(choice.fourcc, "DIB ");
            return true;
        });
        ASSERT_TRUE(encoder.Open(path, kWidth, kHeight, MovieContainer::Avi, MovieCodec::SystemCodec, 0,
                                 r.frameRate, true, 0, nullptr))
            << encoder.Error();
        std::vector<std::vector<std::uint8_t>> frames;
        std::uint8_t endOfStream = 0;
        for (int i = 0; i < kFrames; ++i) {
            // The last is a repeat: the same buffer again.
            frames.push_back(i == 3 ? frames[2] : MakeFrame(kWidth, kHeight, i));
            encoder.WriteFrame(frames.back().data(), kWidth, kHeight, endOfStream, i == 3);
        }
        ASSERT_TRUE(encoder.Close()) << encoder.Error();

        const auto [scale, rate] = AviScaleAndRate(path);
        ASSERT_GT(scale, 0u);
        // Cross-multiplying in 64 bits compares the fractions whatever their form, so 29970 / 1000
        // matches 2997 / 100.
        EXPECT_EQ(std::uint64_t(rate) * r.scale, std::uint64_t(r.rate) * scale);

        const MovieFileContents movie = ReadMovieFile(path);
        ASSERT_EQ(movie.error, "");
        EXPECT_EQ(movie.codecId, AV_CODEC_ID_RAWVIDEO);
        ASSERT_EQ(movie.packets.size(), std::size_t(kFrames));
        // Each packet equals the frame handed in, padding bytes included.
        for (int i = 0; i < kFrames; ++i) EXPECT_EQ(movie.packets[i], frames[i]) << i;
        ASSERT_EQ(movie.pictures.size(), std::size_t(kFrames));
        // Decoded row 0 is the top, which holds the red band.
        EXPECT_TRUE(IsRed(movie, 0, 16, 0));
        EXPECT_FALSE(IsRed(movie, 0, 16, kHeight - 1));
        EXPECT_NEAR(movie.frameRate, r.frameRate, 0.01);
    }
}

TEST(MovieEncoderTest, CompressedAviTakesTheChosenCompressor) {
    TempFolder folder;
    for (const AviCompressor& compressor : AviCompressors()) {
        // Uncompressed is covered by its own test.
        if (compressor.fourcc == "DIB ") continue;
        SCOPED_TRACE(compressor.fourcc);
        const auto path = folder / "packed.avi";
        // Every compressed code is chosen with a key frame each 5 frames and quality 90.
        MovieEncoder encoder([&](void*, AviCompressorChoice& choice) {
            choice.fourcc = compressor.fourcc;
            choice.keyFrameEvery = 5;
            choice.quality = 90;
            return true;
        });
        ASSERT_TRUE(encoder.Open(path, 64, 48, MovieContainer::Avi, MovieCodec::SystemCodec, 0, 25.0, true, 0,
                                 nullptr))
            << encoder.Error();
        ASSERT_TRUE(Write(encoder, 64, 48, 12));
        ASSERT_TRUE(encoder.Close()) << encoder.Error();
        const MovieFileContents movie = ReadMovieFile(path);
        ASSERT_EQ(movie.error, "");
        ASSERT_EQ(movie.pictures.size(), 12u);
        // Height 48 gives a 6-row band, so row 1 is inside it and row 46 is not.
        EXPECT_TRUE(IsRed(movie, 11, 32, 1));
        EXPECT_FALSE(IsRed(movie, 11, 32, 46));
        // With a key frame each 5 frames, picture 5 must be one.
        EXPECT_TRUE(movie.pictures[5].key);
    }
}

// Each supported rate must give a fraction equal to frames / seconds by cross-multiplication;
// unsupported rates, including 0 and NaN, make MovieFrameRateFraction return false.
TEST(MovieEncoderTest, FrameRateFractions) {
    struct {
        MovieCodec codec;
        double rate;
        bool supported;
        int frames;
        int seconds;
    } const cases[] = {
        {MovieCodec::H264, 30.0, true, 30, 1},         {MovieCodec::H264, 29.97, true, 2997, 100},
        {MovieCodec::Mpeg4Visual, 12.5, true, 25, 2},  {MovieCodec::Mpeg2Video, 29.97, true, 30000, 1001},
        {MovieCodec::Mpeg2Video, 25.0, true, 25, 1},   {MovieCodec::Mpeg2Video, 15.0, true, 15, 1},
        {MovieCodec::Mpeg2Video, 23.976, true, 24000, 1001}, {MovieCodec::Mpeg2Video, 33.0, false, 0, 0},
        {MovieCodec::H264, 0.0, false, 0, 0},          {MovieCodec::H264, std::nan(""), false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        FrameRateFraction fraction;
        ASSERT_EQ(MovieFrameRateFraction(c.codec, c.rate, fraction), c.supported);
        if (!c.supported) continue;
        EXPECT_EQ(std::int64_t(fraction.frames) * c.seconds, std::int64_t(c.frames) * fraction.seconds);
    }
}

TEST(MovieEncoderTest, UncompressedIsTheFirstAviCompressor) {
    ASSERT_FALSE(AviCompressors().empty());
    EXPECT_EQ(AviCompressors().front().fourcc, "DIB ");
    EXPECT_NE(FindAviCompressor("MJPG"), nullptr);
    EXPECT_EQ(FindAviCompressor("NONE"), nullptr);
}

TEST(MovieEncoderTest, OpenRefusesWhatItCannotWriteAndLeavesNoFile) {
    TempFolder folder;
    const auto path = folder / "refused";
    struct Case {
        const char* name;
        MovieContainer container;
        MovieCodec codec;
        int width;
        int height;
        double frameRate;
        int profile;
        const char* reason;
    } const cases[] = {
        {"codec 4", MovieContainer::Mp4, static_cast<MovieCodec>(4), 64, 48, 30, 77, "unknown codec 4"},
        {"container 4", static_cast<MovieContainer>(4), MovieCodec::H264, 64, 48, 30, 77, "unknown container 4"},
        {"system codec outside AVI", MovieContainer::Mp4, MovieCodec::SystemCodec, 64, 48, 30, 77, "unknown codec 3"},
        {"odd H.264 size", MovieContainer::Mp4, MovieCodec::H264, 65, 48, 30, 77, "refused the settings"},
        {"MPEG-2 at 33 fps", MovieContainer::Mpeg2Program, MovieCodec::Mpeg2Video, 64, 48, 33, 0,
         "cannot write 33"},
        {"unknown profile", MovieContainer::Mp4, MovieCodec::H264, 64, 48, 30, 55, "profile"},
        {"zero width", MovieContainer::Mp4, MovieCodec::H264, 0, 48, 30, 77, "frame size"},
        {"huge height", MovieContainer::Mp4, MovieCodec::H264, 64, 100000, 30, 77, "frame size"},
        {"no frame rate", MovieContainer::Mp4, MovieCodec::H264, 64, 48, 0, 77, "frame rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieEncoder encoder;
        EXPECT_FALSE(encoder.Open(path, c.width, c.height, c.container, c.codec, 500, c.frameRate, true, c.profile,
                                  nullptr));
        // Each refusal names its reason in Error; the test checks only that the given text appears
        // in it.
        EXPECT_NE(encoder.Error().find(c.reason), std::string::npos) << encoder.Error();
        EXPECT_FALSE(encoder.IsOpen());
        EXPECT_FALSE(std::filesystem::exists(path));
        // A refused Open leaves the folder empty, temporary files included.
        EXPECT_TRUE(folder.Files().empty()) << "no temporary file stays";
    }
}

// A movie is written apart and takes its name once whole: until then, and for good
// when it is discarded or fails, the name holds what it held.
TEST(MovieEncoderTest, AMovieTakesItsNameOnlyOnceWhole) {
    TempFolder folder;
    const auto path = folder / "movie.mp4";
    // A file already under the name, whose contents must survive until the new movie is whole.
    std::ofstream(path) << "the user's older file";
    const auto older = [&] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const bool discarded : {true, false}) {
        MovieEncoder encoder;
        ASSERT_TRUE(encoder.Open(path, 64, 48, MovieContainer::Mp4, MovieCodec::H264, 500, 30, true, 77, nullptr));
        ASSERT_TRUE(Write(encoder, 64, 48, 20));
        EXPECT_EQ(older(), "the user's older file") << "while it is written";
        // The older file plus the movie being written under another name.
        EXPECT_EQ(folder.Files().size(), 2u) << "beside it, under a name of its own";
        if (discarded) {
            encoder.Discard();
            EXPECT_EQ(older(), "the user's older file");
            // A discarded movie takes no name.
            EXPECT_TRUE(encoder.FinalPath().empty());
        } else {
            ASSERT_TRUE(encoder.Close()) << encoder.Error();
            EXPECT_EQ(encoder.FinalPath(), path);
            EXPECT_EQ(ReadMovieFile(path).pictures.size(), 20u);
        }
        // Either way only one file stays: the older one kept after a discard, or the finished
        // movie that replaced it.
        EXPECT_EQ(folder.Files(), std::vector<std::string>{"movie.mp4"}) << "no temporary file stays";
    }
}

// Of two movies to one name, the one begun later takes it, whichever ends first:
// the older one ending after the newer began is kept beside it, under a free name.
TEST(MovieEncoderTest, TheMovieBegunLaterTakesTheName) {
    TempFolder folder;
    const auto path = folder / "movie.mp4";
    // This file holds "movie (2).mp4", so the older movie's free name becomes "movie (3).mp4".
    std::ofstream(folder / "movie (2).mp4") << "a file of the user's";
    for (const bool olderEndsFirst : {true, false}) {
        SCOPED_TRACE(olderEndsFirst ? "the older ends first" : "the newer ends first");
        MovieEncoder older, newer;
        ASSERT_TRUE(older.Open(path, 64, 48, MovieContainer::Mp4, MovieCodec::H264, 500, 30, true, 77, nullptr));
        ASSERT_TRUE(Write(older, 64, 48, 12));
        ASSERT_TRUE(newer.Open(path, 64, 48, MovieContainer::Mp4, MovieCodec::H264, 500, 30, true, 77, nullptr));
        ASSERT_TRUE(Write(newer, 64, 48, 5));
        if (olderEndsFirst) {
            ASSERT_TRUE(older.Close()) << older.Error();
        }
        ASSERT_TRUE(newer.Close()) << newer.Error();
        if (!olderEndsFirst) {
            ASSERT_TRUE(older.Close()) << older.Error();
        }
        EXPECT_EQ(newer.FinalPath(), path);
        EXPECT_EQ(older.FinalPath(), folder / "movie (3).mp4");
        EXPECT_EQ(ReadMovieFile(path).pictures.size(), 5u);
        EXPECT_EQ(ReadMovieFile(older.FinalPath()).pictures.size(), 12u);
        EXPECT_EQ(folder.Files(), (std::vector<std::string>{"movie (2).mp4", "movie (3).mp4", "movie.mp4"}));
        // Removing the older movie leaves the folder as it was for the next round.
        std::filesystem::remove(older.FinalPath());
    }
    // With nothing newer under way, the name is taken again.
    MovieEncoder again;
    ASSERT_TRUE(again.Open(path, 64, 48, MovieContainer::Mp4, MovieCodec::H264, 500, 30, true, 77, nullptr));
    ASSERT_TRUE(Write(again, 64, 48, 3));
    ASSERT_TRUE(again.Close());
    EXPECT_EQ(again.FinalPath(), path);
}

TEST(MovieEncoderTest, OpenNamesTheReasonAFileCannotBeMade) {
    TempFolder folder;
    MovieEncoder encoder;
    EXPECT_FALSE(encoder.Open(folder / "missing/folder/movie.mp4", 64, 48, MovieContainer::Mp4, MovieCodec::H264, 500,
                              30, true, 77, nullptr));
    // The reason ends with the system's text for the failed create.
    EXPECT_EQ(encoder.Error(), "the file cannot be created: No such file or directory");
    // The same encoder opens once the path is good.
    EXPECT_TRUE(encoder.Open(folder / "movie.mp4", 64, 48, MovieContainer::Mp4, MovieCodec::H264, 500, 30, true, 77,
                             nullptr));
    EXPECT_TRUE(encoder.Close());
}

TEST(MovieEncoderTest, CancelledChooserOpensNothing) {
    TempFolder folder;
    const auto path = folder / "cancelled.avi";
    int asked = 0;
    MovieEncoder encoder([&](void* owner, AviCompressorChoice&) {
        ++asked;
        // The owner handed to Open reaches the chooser unchanged.
        EXPECT_EQ(owner, reinterpret_cast<void*>(0x1234));
        return false;
    });
    EXPECT_FALSE(encoder.Open(path, 64, 48, MovieContainer::Avi, MovieCodec::SystemCodec, 0, 30, true, 0,
                              reinterpret_cast<void*>(0x1234)));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(encoder.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(path));
    std::uint8_t endOfStream = 0;
    const auto image = MakeFrame(64, 48, 0);
    // After a refused Open, WriteFrame counts nothing.
    encoder.WriteFrame(image.data(), 64, 48, endOfStream, false);
    EXPECT_EQ(encoder.FramesWritten(), 0);
}

TEST(MovieEncoderTest, FramesOfTheWrongSizeAreDroppedAndReported) {
    TempFolder folder;
    MovieEncoder encoder;
    ASSERT_TRUE(encoder.Open(folder / "m.mp4", 64, 48, MovieContainer::Mp4, MovieCodec::H264, 500, 30, true, 77,
                             nullptr));
    ASSERT_TRUE(Write(encoder, 64, 48, 2));
    std::uint8_t endOfStream = 0;
    const auto small = MakeFrame(32, 48, 0);
    // Half the movie's width, so this frame is dropped.
    encoder.WriteFrame(small.data(), 32, 48, endOfStream, false);
    EXPECT_EQ(encoder.FramesWritten(), 2);
    // Close reports the dropped frame as a failure, yet the file keeps the two good frames.
    EXPECT_FALSE(encoder.Close());
    EXPECT_EQ(encoder.Error(), "a frame did not have the movie's size");
    EXPECT_EQ(ReadMovieFile(folder / "m.mp4").pictures.size(), 2u);
}

}  // namespace
}  // namespace vl
