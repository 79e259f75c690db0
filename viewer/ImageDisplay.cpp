/*
 * Pure helpers for the viewer's display: fitting the rendered image into the panel, turning the
 * renderer's bottom-up BGR output into top-down RGB, and building the status-bar and statistics
 * texts, the gauge value and the antialias level. No function keeps state; each result follows
 * from its arguments alone.
 */
#include "viewer/ImageDisplay.h"

#include <cmath>
#include <cstdio>

namespace vl {

ImageRect LetterboxRect(int panelWidth, int panelHeight, int imageWidth, int imageHeight) {
    if (panelWidth <= 0 || panelHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) return {};
    const float W = static_cast<float>(panelWidth), H = static_cast<float>(panelHeight);
    const float w = static_cast<float>(imageWidth), h = static_cast<float>(imageHeight);
    // A panel wider than the image takes the image's full height and centres it horizontally:
    // panel 800x400 with image 400x400 gives 2 > 1, drawn width 400, x = 200, so {200, 0, 400,
    // 400}.
    if (W / H > w / h) {
        const float drawnWidth = w * H / h;
        return {static_cast<int>((W - drawnWidth) * 0.5f), 0, static_cast<int>(drawnWidth), panelHeight};
    }
    const float drawnHeight = h * W / w;
    return {0, static_cast<int>((H - drawnHeight) * 0.5f), panelWidth, static_cast<int>(drawnHeight)};
}

void OutputImageToRgb(const uint8_t* bgr, int width, int height, int pitch, uint8_t* rgb) {
    for (int row = 0; row < height; ++row) {
        // Output row 0 reads the source's last row, which flips the bottom-first image; the size_t
        // cast keeps the offset from overflowing int.
        const uint8_t* src = bgr + static_cast<size_t>(height - 1 - row) * pitch;
        uint8_t* dst = rgb + static_cast<size_t>(row) * width * 3;
        for (int x = 0; x < width; ++x) {
            dst[3 * x + 0] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x + 0];
        }
    }
}

std::string SunTimeStatusText(int hour, int minute, int month, int day) {
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d %d/%d", hour, minute, month, day);
    return text;
}

std::string StatisticsText(double mainPassSeconds, double antialiasPassSeconds, int triangles, int materials) {
    char text[160];
    std::snprintf(text, sizeof text, "Rendering Time = %.3f Rendering Time(AA)= %.3f\nPolygon = %d, Material = %d",
                  mainPassSeconds, antialiasPassSeconds, triangles, materials);
    return text;
}

bool ShouldDrawStatistics(double mainPassSeconds, double antialiasPassSeconds, bool showStatistics) {
    return showStatistics && (mainPassSeconds > 0 || antialiasPassSeconds > 0);
}

int ProgressGaugeValue(float progress) {
    // Written negated so that NaN, zero and negatives all give 0; 0.37 gives 3.
    if (!(progress > 0.0f)) return 0;
    if (progress >= 1.0f) return 10;
    return static_cast<int>(progress * 10.0f);
}

int AntialiasLevelFromText(std::string_view text) {
    if (text == "16x") return 1;
    if (text == "64x") return 2;
    return 0;
}

}  // namespace vl
