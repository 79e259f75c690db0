// Writing a rendered image to a file, and the reason the user reads when it fails.

#include "renderer/ImageFile.h"
#include "renderer/ImageFileWriter.h"
#include "SceneTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::test;

namespace {

// 3 x 2 pixels, rows padded to 12 bytes; bottom row blue, top row red.
struct SmallImage {
    static constexpr int kWidth = 3, kHeight = 2, kPitch = 12;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kPitch * kHeight, 0);
    SmallImage() {
        for (int x = 0; x < kWidth; ++x) {
            bytes[3 * x] = 255;               // bottom row: B
            bytes[kPitch + 3 * x + 2] = 255;  // top row: R
        }
    }
};

TEST(ImageWrite, APngComesBackWithItsPixels) {
    TempFolder folder;
    const SmallImage image;
    const std::string file = folder.File("capture.png");
    EXPECT_EQ(WriteImageFile(file.c_str(), image.bytes, SmallImage::kWidth, SmallImage::kHeight, SmallImage::kPitch),
              "");
    FIBITMAP* read = LoadImageFile(file.c_str());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(read), 3u);
    EXPECT_EQ(FreeImage_GetHeight(read), 2u);
    RGBQUAD bottom{}, top{};
    FreeImage_GetPixelColor(read, 1, 0, &bottom);
    FreeImage_GetPixelColor(read, 1, 1, &top);
    EXPECT_EQ(bottom.rgbBlue, 255);
    EXPECT_EQ(bottom.rgbRed, 0);
    EXPECT_EQ(top.rgbRed, 255);
    EXPECT_EQ(top.rgbBlue, 0);
    FreeImage_Unload(read);
}

// 256 x 256 pixels of noise: a JPEG of it leaves its writer in several blocks.
struct NoisyImage {
    static constexpr int kSide = 256, kPitch = 3 * kSide;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kPitch * kSide);
    NoisyImage() {
        std::mt19937 random(47);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    }
};

std::string Contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t FilesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

const char* const kFormats[] = {"capture.png", "capture.jpg", "capture.bmp"};

// Each format, stopped at the second time it asks (between a PNG's rows, a JPEG's
// or a BMP's blocks): the file it was to replace stays as it was, and nothing else is left.
TEST(ImageWrite, AStoppedWriteLeavesTheFileItWasToReplaceAndNothingElse) {
    TempFolder folder;
    const std::string place = folder.File("");
    const NoisyImage image;
    for (const char* name : kFormats) {
        const std::string file = folder.File(name);
        std::ofstream(file) << "the user's own";
        int asked = 0;
        {
            ImageFileWriter writer(file);
            EXPECT_EQ(writer.Write(image.bytes, NoisyImage::kSide, NoisyImage::kSide, NoisyImage::kPitch,
                                   [&asked] { return ++asked >= 2; }),
                      kImageWriteStopped)
                << name;
            EXPECT_NE(writer.Commit(), "") << name;
            EXPECT_EQ(FilesIn(place), 1u) << name;
        }
        EXPECT_EQ(asked, 2) << name << ": asked no more once stopped";
        EXPECT_EQ(Contents(file), "the user's own") << name;
        std::filesystem::remove(file);
    }
}

// A whole write replaces the file only on Commit; a writer gone without one leaves it.
TEST(ImageWrite, AWrittenFileTakesTheNameOnlyOnCommit) {
    TempFolder folder;
    const std::string place = folder.File("");
    const NoisyImage image;
    for (const char* name : kFormats) {
        const std::string file = folder.File(name);
        for (const bool commit : {false, true}) {
            std::ofstream(file) << "the user's own";
            {
                ImageFileWriter writer(file);
                EXPECT_EQ(writer.Write(image.bytes, NoisyImage::kSide, NoisyImage::kSide, NoisyImage::kPitch,
                                       [] { return false; }),
                          "")
                    << name;
                EXPECT_EQ(Contents(file), "the user's own") << name;
                if (commit) {
                    EXPECT_EQ(writer.Commit(), "") << name;
                }
            }
            EXPECT_EQ(FilesIn(place), 1u) << name;
            FIBITMAP* read = LoadImageFile(file.c_str());
            EXPECT_EQ(read != nullptr, commit) << name;
            if (read != nullptr) {
                EXPECT_EQ(FreeImage_GetWidth(read), static_cast<unsigned>(NoisyImage::kSide)) << name;
                FreeImage_Unload(read);
            }
        }
        std::filesystem::remove(file);
    }
}

TEST(ImageWrite, EachFailureTellsItsReason) {
    TempFolder folder;
    const SmallImage image;
    // A plain file where the folder should be: no one may write below it, root included.
    const std::string notAFolder = folder.File("plain");
    std::ofstream(notAFolder) << "x";
    struct Case {
        std::string file;
        int width;
        std::string reason;
    };
    const Case cases[] = {
        {notAFolder + "/capture.png", SmallImage::kWidth, "Not a directory"},
        {folder.File("no-such-folder/capture.png"), SmallImage::kWidth, "No such file or directory"},
        {folder.File("capture.xyz"), SmallImage::kWidth, "Its extension names no image format."},
        {folder.File("capture.png"), 0, "The renderer holds no image."},
        {folder.File("capture.png"), 5, "The renderer holds no image."},  // rows longer than the pitch
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteImageFile(c.file.c_str(), image.bytes, c.width, SmallImage::kHeight, SmallImage::kPitch),
                  c.reason)
            << c.file;
        std::ifstream written(folder.File("capture.png"));
        EXPECT_FALSE(written.is_open()) << "nothing is left behind: " << c.file;
    }
}

}  // namespace
