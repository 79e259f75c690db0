/*
 * Turns a float R, G, B image into rows of B, G, R bytes at a given pitch, by one of two routes.
 * The quick route scales by 255, clamps and truncates; the curve route applies contrast,
 * brightness and gamma. BuildEdgeMaskRows marks pixels whose bytes differ from a neighbour by more
 * than 15 in some channel. ToneMapCurve, given a supersampled image factor times the size,
 * replaces each marked pixel with the average of its sub-pixels' curve values. So the mask is
 * built from bytes an earlier pass wrote, and is read by a later curve pass.
 */
#include "renderer/ToneMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <tmmintrin.h>

namespace vl {
namespace {

// Truncates: 0.999 scales to 254.745 and gives 254, so only 1.0 or above reaches 255.
inline std::uint8_t QuickByte(float value) {
    const float v = value * 255.0f;
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v);
}

// QuickByte of four values, as 32-bit integers.
inline __m128i QuickBytes4(const float* values) {
    const __m128 v = _mm_mul_ps(_mm_loadu_ps(values), _mm_set1_ps(255.0f));
    // max answers its second operand for a NaN, so NaN gives 0 as above.
    const __m128 clamped = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    // The clamp comes before the truncating conversion, so each lane equals QuickByte of its
    // value.
    return _mm_cvttps_epi32(clamped);
}

// k stretches the value around mid-grey 0.5 before brightness shifts it. With k = 2 and no
// brightness, 0.75 becomes 1.0 and 0.25 becomes 0.
inline float CurveValue(float s, const ToneCurve& c) {
    const float base = (s - 0.5f) * c.k + 0.5f + c.brightness;
    // pow(x, 1) is x; the neutral gamma is the usual case and spares a power per channel.
    const float v = (c.invGamma == 1.0f ? base : std::pow(base, c.invGamma)) * 255.0f;
    // This test comes before the NaN test; a NaN fails both comparisons and falls through to 0.
    if (v > 255.0f) return 255.0f;
    if (!(v >= 0.0f)) return 0.0f;  // negative, or no real power
    return v;
}

// The values come from CurveValue or averages of it, all within 0..255, so the casts truncate
// without wrapping.
inline void StoreBgr(std::uint8_t* p, float r, float g, float b) {
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
}

}  // namespace

ToneCurve ToneCurve::From(float brightness, float contrast, float gamma) {
    ToneCurve curve;
    curve.brightness = brightness;
    // k = 2^(2·contrast): contrast 0 keeps k at 1, 0.5 gives 2, and -0.5 gives 0.5.
    curve.k = std::exp2(2.0f * contrast);
    // A gamma of 1 gives invGamma of exactly 1, the value CurveValue tests to skip pow.
    curve.invGamma = 1.0f / gamma;
    return curve;
}

// The results stay floats in 0..255; they are not truncated to bytes as the image passes are.
void ToneMapPixel(float brightness, float k, float invGamma, const float rgb[3], float out[3]) {
    const ToneCurve curve{brightness, k, invGamma};
    for (int c = 0; c < 3; ++c) out[c] = CurveValue(rgb[c], curve);
}

void ToneMapQuick(const RenderImage& image, std::uint8_t* output, int pitch, int firstRow, int endRow) {
    ToneMapQuick(image, output, pitch, firstRow, endRow, 0, image.width);
}

void ToneMapQuick(const RenderImage& image, std::uint8_t* output, int pitch, int firstRow, int endRow, int firstColumn,
                  int endColumn) {
    // Only the ends are clamped, and an end below 0 also means the full height.
    if (endRow < 0 || endRow > image.height) endRow = image.height;
    if (endColumn < 0 || endColumn > image.width) endColumn = image.width;
    for (int y = firstRow; y < endRow; ++y) {
        const float* src = image.Row(y) + 3 * firstColumn;
        std::uint8_t* dst = output + static_cast<std::size_t>(y) * pitch + 3 * firstColumn;
        int x = firstColumn;
        // Four pixels at a time: twelve R, G, B values to twelve B, G, R bytes.
        const __m128i toBgr = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1);
        for (; x + 4 <= endColumn; x += 4, src += 12, dst += 12) {
            // Signed saturation to 16 bits leaves 0..255 unchanged. The next unsigned pack then
            // puts the twelve values in bytes 0–11, with zeros after.
            const __m128i words = _mm_packs_epi32(QuickBytes4(src), QuickBytes4(src + 4));
            const __m128i rest = _mm_packs_epi32(QuickBytes4(src + 8), _mm_setzero_si128());
            // toBgr swaps each pixel's first and third bytes, and bytes 12–15 shuffle to zero.
            const __m128i bytes = _mm_shuffle_epi8(_mm_packus_epi16(words, rest), toBgr);
            alignas(16) std::uint8_t out[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(out), bytes);
            // The bytes go through a 16-byte buffer so only twelve reach dst and the bytes after
            // them are left alone.
            std::memcpy(dst, out, 12);
        }
        // Handles the up to three pixels left over: firstColumn 96 and endColumn 101 run one
        // vector step, then one pixel here.
        for (; x < endColumn; ++x, src += 3, dst += 3) {
            dst[0] = QuickByte(src[2]);
            dst[1] = QuickByte(src[1]);
            dst[2] = QuickByte(src[0]);
        }
    }
}

void ToneMapCurve(const RenderImage& image, const ToneCurve& curve, const RenderImage* supersampled, int factor,
                  const int* edgeMask, std::uint8_t* output, int pitch, int firstRow, int endRow) {
    if (endRow < 0 || endRow > image.height) endRow = image.height;
    // Refinement needs both the supersampled image and the mask, and the supersampled image must
    // cover factor times the image each way. Otherwise every pixel takes the plain curve.
    const bool refine = supersampled != nullptr && edgeMask != nullptr && supersampled->pixels != nullptr &&
                        supersampled->width >= image.width * factor && supersampled->height >= image.height * factor;
    // With factor 2, four sub-pixels are averaged, each with weight 0.25.
    const float inverseCount = 1.0f / static_cast<float>(factor * factor);
    for (int y = firstRow; y < endRow; ++y) {
        const float* src = image.Row(y);
        std::uint8_t* dst = output + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < image.width; ++x, src += 3, dst += 3) {
            if (refine && edgeMask[static_cast<std::size_t>(y) * image.width + x] != 0) {
                float sum[3] = {0, 0, 0};
                for (int k = 0; k < factor; ++k) {
                    // Pixel (x, y) covers sub-rows y·factor through y·factor + factor - 1, and the
                    // same span of sub-columns starting at x·factor.
                    const float* sub = supersampled->Row(y * factor + k) + 3 * x * factor;
                    for (int l = 0; l < factor; ++l, sub += 3) {
                        // The curve is applied to each sub-pixel before averaging, so the mean is
                        // of curve values, not of the source floats.
                        for (int c = 0; c < 3; ++c) sum[c] += CurveValue(sub[c], curve);
                    }
                }
                StoreBgr(dst, sum[0] * inverseCount, sum[1] * inverseCount, sum[2] * inverseCount);
            } else {
                StoreBgr(dst, CurveValue(src[0], curve), CurveValue(src[1], curve), CurveValue(src[2], curve));
            }
        }
    }
}

void BuildEdgeMask(const std::uint8_t* output, int pitch, int width, int height, int* edgeMask) {
    BuildEdgeMaskRows(output, pitch, width, height, edgeMask, 0, height);
}

void BuildEdgeMaskRows(const std::uint8_t* output, int pitch, int width, int height, int* edgeMask, int firstRow,
                       int endRow) {
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, height);
    if (width <= 0 || firstRow >= endRow) return;
    auto at = [=](int x, int y) { return output + static_cast<std::size_t>(y) * pitch + 3 * x; };
    // The pair of (x, y) and (x + dx, y + dy), compared only from a pixel inside the last column and row.
    auto differs = [&](int x, int y, int dx, int dy) {
        // A pair counts only if its start lies before the last column and row, so both compared
        // pixels are inside the image. Pairs starting in the last column or row are not compared.
        if (x < 0 || y < 0 || x + 1 >= width || y + 1 >= height) return false;
        const std::uint8_t* a = at(x, y);
        const std::uint8_t* b = at(x + dx, y + dy);
        // Any one channel differing by more than 15 makes an edge: 100 against 116 does, 100
        // against 115 does not.
        return std::abs(a[0] - b[0]) > 15 || std::abs(a[1] - b[1]) > 15 || std::abs(a[2] - b[2]) > 15;
    };
    // Rows y - 1 and y + 1 of output are read, so a band's bytes and those of the rows just around
    // it must be written before its mask is built.
    for (int y = firstRow; y < endRow; ++y) {
        int* mask = edgeMask + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // As the lower left of its pairs, then as the right, upper and diagonal neighbour.
            const bool edge = differs(x, y, 1, 0) || differs(x, y, 0, 1) || differs(x, y, 1, 1) ||
                              differs(x - 1, y, 1, 0) || differs(x, y - 1, 0, 1) || differs(x - 1, y - 1, 1, 1);
            // -1 marks an edge, and ToneMapCurve refines any non-zero entry.
            mask[x] = edge ? -1 : 0;
        }
    }
}

}  // namespace vl
