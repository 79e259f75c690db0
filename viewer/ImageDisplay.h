#pragma once
// Arithmetic and texts of the drawing panel and the status bar.

#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

struct ImageRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool IsEmpty() const { return width <= 0 || height <= 0; }
};

// Where an image of imageWidth x imageHeight goes in a panel of panelWidth x
// panelHeight with its aspect ratio kept (single precision, truncated). Empty
// when either has no area, e.g. a minimised frame.
ImageRect LetterboxRect(int panelWidth, int panelHeight, int imageWidth, int imageHeight);

// Copies the renderer's output image (B, G, R; rows pitch bytes apart, bottom row
// first) into rgb, top row first, 3 bytes per pixel without padding.
void OutputImageToRgb(const uint8_t* bgr, int width, int height, int pitch, uint8_t* rgb);

// Status field 1: "14:30 7/3" for 14:30 on 3 July.
std::string SunTimeStatusText(int hour, int minute, int month, int day);

std::string StatisticsText(double mainPassSeconds, double antialiasPassSeconds, int triangles, int materials);
bool ShouldDrawStatistics(double mainPassSeconds, double antialiasPassSeconds, bool showStatistics);

// Gauge of range 10: whole tenths of progress, kept inside the range.
int ProgressGaugeValue(float progress);

// The antialias preference text as a renderer level: "4x" 0, "16x" 1, "64x" 2, else 0.
int AntialiasLevelFromText(std::string_view text);

}  // namespace vl
