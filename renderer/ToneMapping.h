#pragma once
// Float images to the 24-bit output image, and the edge mask that steers antialiasing.

#include "renderer/RenderImage.h"

#include <cstdint>

namespace vl {

// Row distance of a 24-bit image: (3 x width + 3) with its two low bits cleared.
constexpr int OutputPitch(int width) { return (3 * width + 3) & ~3; }

struct ToneCurve {
    float brightness = 0.0f;
    float k = 1.0f;         // 2^(2 x contrast)
    float invGamma = 1.0f;  // 1 / gamma

    static ToneCurve From(float brightness, float contrast, float gamma);
};

// One pixel's curve; out holds R, G, B between 0 and 255. A value without a real
// power (negative base) or a NaN gives 0.
void ToneMapPixel(float brightness, float k, float invGamma, const float rgb[3], float out[3]);

// The Quick pass's colours: trunc(value x 255), clamped to 0..255, no curve.
// Rows firstRow up to endRow (-1: the last), so that bands can run on several threads.
void ToneMapQuick(const RenderImage& image, std::uint8_t* output, int pitch, int firstRow = 0, int endRow = -1);
// The same for the columns firstColumn up to endColumn of those rows: one tile.
void ToneMapQuick(const RenderImage& image, std::uint8_t* output, int pitch, int firstRow, int endRow, int firstColumn,
                  int endColumn);

// The curve over every pixel. With a supersampled image and an edge mask, a marked
// pixel takes the mean of its factor x factor tone-mapped sub-samples.
void ToneMapCurve(const RenderImage& image, const ToneCurve& curve, const RenderImage* supersampled, int factor,
                  const int* edgeMask, std::uint8_t* output, int pitch, int firstRow = 0, int endRow = -1);

// Marks (-1) both pixels of every right, upper or diagonal neighbour pair whose bytes
// differ by more than 15 in any channel; others are 0. Pairs are compared from their
// lower left pixel, which lies left of the last column and below the last row.
void BuildEdgeMask(const std::uint8_t* output, int pitch, int width, int height, int* edgeMask);
// The same marks for the rows firstRow up to endRow only, each pixel judged by all
// its pairs: bands of rows give the whole mask on several threads.
void BuildEdgeMaskRows(const std::uint8_t* output, int pitch, int width, int height, int* edgeMask, int firstRow,
                       int endRow);

}  // namespace vl
