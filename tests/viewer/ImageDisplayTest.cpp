/*
 * Pins down the viewer's pure display helpers. These fit an image into a client area with
 * letterboxing, and turn a bottom-up, row-padded BGR buffer into top-down RGB. They also build the
 * sun-time and statistics texts, decide when statistics show, map progress to a 0–10 gauge, and
 * read the antialias preference.
 */
#include "viewer/ImageDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vl;

TEST(ImageDisplay, LetterboxKeepsTheAspectRatio) {
    struct Case {
        int W, H, w, h;
        ImageRect expected;
    };
    // The scale is the smaller of the two ratios, and offsets centre the image. At 333x100 the
    // height is 100 and the width 133.3 truncates to 133. The x offset (333 − 133.3) / 2 = 99.8
    // truncates to 99.
    const Case cases[] = {
        {800, 480, 640, 480, {80, 0, 640, 480}},
        {640, 600, 640, 480, {0, 60, 640, 480}},
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {1280, 480, 640, 480, {320, 0, 640, 480}},
        {320, 480, 640, 480, {0, 120, 320, 240}},
        {101, 100, 100, 100, {0, 0, 100, 100}},  // 0.5 px either side truncates to 0
        {333, 100, 640, 480, {99, 0, 133, 100}},
    };
    for (const auto& c : cases) {
        const ImageRect r = LetterboxRect(c.W, c.H, c.w, c.h);
        EXPECT_EQ(r.x, c.expected.x) << c.W << "x" << c.H;
        EXPECT_EQ(r.y, c.expected.y) << c.W << "x" << c.H;
        EXPECT_EQ(r.width, c.expected.width) << c.W << "x" << c.H;
        EXPECT_EQ(r.height, c.expected.height) << c.W << "x" << c.H;
    }
}

// Negative sizes count as empty too, like zero ones.
TEST(ImageDisplay, NothingToDrawWithoutArea) {
    // A minimised frame has a zero-height client area; an image may not exist yet.
    for (auto [W, H, w, h] : {std::array{800, 0, 640, 480}, std::array{0, 480, 640, 480},
                              std::array{800, 480, 0, 0}, std::array{800, 480, 640, 0},
                              std::array{-5, 480, 640, 480}})
        EXPECT_TRUE(LetterboxRect(W, H, w, h).IsEmpty()) << W << "x" << H << " " << w << "x" << h;
}

TEST(ImageDisplay, OutputImageIsFlippedAndSwizzled) {
    // Width 5 gives rows of 15 bytes padded to 16, bottom row first.
    const int width = 5, height = 2, pitch = 16;
    // Padding bytes are filled with 0xEE, so reading the sixteenth byte of a row as a pixel would
    // show up as a wrong value.
    std::vector<uint8_t> bgr(pitch * height, 0xEE);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bgr[row * pitch + 3 * x];
            p[0] = static_cast<uint8_t>(10 * x);        // blue
            p[1] = static_cast<uint8_t>(100 + row);     // green
            p[2] = static_cast<uint8_t>(200 + x);       // red
        }
    std::vector<uint8_t> rgb(width * height * 3);
    OutputImageToRgb(bgr.data(), width, height, pitch, rgb.data());
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgb[(row * width + x) * 3];
            EXPECT_EQ(p[0], 200 + x);
            // Row 0 of the BGR buffer is the picture's bottom, so output row 0 carries green 100 +
            // 1.
            EXPECT_EQ(p[1], 100 + (height - 1 - row)) << "top row of the picture comes first";
            EXPECT_EQ(p[2], 10 * x);
        }
}

TEST(ImageDisplay, SunTimeTexts) {
    // Hour and minute are zero-padded to two digits; month and day are not.
    EXPECT_EQ(SunTimeStatusText(14, 30, 7, 3), "14:30 7/3");
    EXPECT_EQ(SunTimeStatusText(0, 0, 1, 1), "00:00 1/1");
    EXPECT_EQ(SunTimeStatusText(9, 5, 12, 31), "09:05 12/31");
}

TEST(ImageDisplay, StatisticsTextAndWhenItShows) {
    // Times are printed with three decimals, so 0.1234 shows as 0.123.
    EXPECT_EQ(StatisticsText(0.1234, 1.5, 1200, 7),
              "Rendering Time = 0.123 Rendering Time(AA)= 1.500\nPolygon = 1200, Material = 7");
    // Statistics show only when the flag is true and at least one of the two times is non-zero.
    EXPECT_FALSE(ShouldDrawStatistics(0, 0, true));  // no pass finished yet
    EXPECT_FALSE(ShouldDrawStatistics(0.5, 0.2, false));
    EXPECT_TRUE(ShouldDrawStatistics(0.5, 0, true));
    EXPECT_TRUE(ShouldDrawStatistics(0, 0.2, true));
}

TEST(ImageDisplay, ProgressGaugeStaysInRange) {
    // The gauge is progress times ten, truncated (0.19 gives 1, 0.99 gives 9), held to 0..10. NaN
    // gives 0 and infinity 10.
    const std::pair<float, int> cases[] = {{0.0f, 0}, {0.05f, 0}, {0.19f, 1}, {0.5f, 5},  {0.99f, 9},
                                           {1.0f, 10}, {1.5f, 10}, {-0.2f, 0}, {NAN, 0}, {INFINITY, 10}};
    for (auto [progress, value] : cases) EXPECT_EQ(ProgressGaugeValue(progress), value) << progress;
}

TEST(ImageDisplay, AntialiasPreference) {
    // Only "4x", "16x" and "64x" match exactly, giving 0, 1 and 2. Anything else gives 0, a
    // capital X included.
    const std::pair<const char*, int> cases[] = {{"4x", 0}, {"16x", 1}, {"64x", 2}, {"32x", 0}, {"", 0}, {"16X", 0}};
    for (auto [text, level] : cases) EXPECT_EQ(AntialiasLevelFromText(text), level) << text;
}
