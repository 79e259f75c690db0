// Writing a rendered image to a file, and the reason the user reads when it fails.

#include "renderer/ImageFile.h"
#include "SceneTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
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
