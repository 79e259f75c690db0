// A tile's rays and its store, on the lanes of the vector path; see TileLanes.h.

#include "renderer/TileLanes.h"

#include "renderer/HilbertTiles.h"
#include "renderer/ToneMapping.h"
#include "renderer/WideLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl {
namespace {

static_assert(kTileSize == 8, "a tile's lane is 8 x row + column, a row one AVX2 vector");

// Resets every lane's colour, throughput, medium, path length, hit distance and geometry id, then
// aims each lane through its own pixel of the image plane.
void StartPrimaryRaysPlain(RayPacket& p, const CameraFrame& frame, int column, int row) {
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        p.colorR[lane] = p.colorG[lane] = p.colorB[lane] = 0.0f;
        p.throughput[lane] = 1.0f;
        p.mediumIndex[lane] = 1.0f;
        p.pathLength[lane] = 0.0f;
        p.t[lane] = std::numeric_limits<float>::max();
        p.geometryId[lane] = 0;
    }
    // The frame in locals: the compiler need not fear the packet's stores change it.
    const float o0 = frame.planeOrigin[0], o1 = frame.planeOrigin[1], o2 = frame.planeOrigin[2];
    const float r0 = frame.stepRight[0], r1 = frame.stepRight[1], r2 = frame.stepRight[2];
    const float u0 = frame.stepUp[0], u1 = frame.stepUp[1], u2 = frame.stepUp[2];
    for (int j = 0; j < kTileSize; ++j) {
        const float py = static_cast<float>(kTileSize * row + j);
        for (int i = 0; i < kTileSize; ++i) {
            const float px = static_cast<float>(kTileSize * column + i);
            // Lane 8·j + i is pixel (8·column + i, 8·row + j): for column 2 and row 1, lane 19 has
            // j = 2 and i = 3, so it aims through pixel (19, 10).
            const int lane = kTileSize * j + i;
            // The direction is the plane origin stepped px times to the right and py times up; it
            // is normalised below.
            const float x = o0 + px * r0 + py * u0;
            const float y = o1 + px * r1 + py * u1;
            const float z = o2 + px * r2 + py * u2;
            const float inverseLength = 1.0f / std::sqrt(x * x + y * y + z * z);
            p.dirX[lane] = x * inverseLength;
            p.dirY[lane] = y * inverseLength;
            p.dirZ[lane] = z * inverseLength;
        }
    }
}

// Writes only the part of the tile inside the image, then tone-maps that same rectangle by reading
// back the floats just written.
void StoreTilePlain(const RayPacket& p, RenderImage& target, int column, int row, std::uint8_t* tileBytes,
                    int pitch) {
    // A cut tile keeps fewer columns: width 100 and column 12 leave 100 - 96 = 4. The rows are
    // clipped the same way against the height.
    const int columns = std::min(kTileSize, target.width - kTileSize * column);
    const int rows = std::min(kTileSize, target.height - kTileSize * row);
    for (int j = 0; j < rows; ++j) {
        // Each pixel is three floats, so this tile's first pixel in the row sits 3 · 8 · column
        // floats in.
        float* out = target.Row(kTileSize * row + j) + 3 * kTileSize * column;
        for (int i = 0; i < columns; ++i, out += 3) {
            const int lane = kTileSize * j + i;
            out[0] = p.colorR[lane];
            out[1] = p.colorG[lane];
            out[2] = p.colorB[lane];
        }
    }
    // With no byte output the Quick conversion is skipped, and only the floats are stored.
    if (tileBytes != nullptr)
        ToneMapQuick(target, tileBytes, pitch, kTileSize * row, kTileSize * row + rows, kTileSize * column,
                     kTileSize * column + columns);
}

#if VL_WIDE_LANES

template <class L>
void StartPrimaryRaysLanes(RayPacket& p, const CameraFrame& frame, int column, int row) {
    using F = typename L::F;
    using I = typename L::I;
    const F o0 = F::Splat(frame.planeOrigin[0]), o1 = F::Splat(frame.planeOrigin[1]), o2 = F::Splat(frame.planeOrigin[2]);
    const F r0 = F::Splat(frame.stepRight[0]), r1 = F::Splat(frame.stepRight[1]), r2 = F::Splat(frame.stepRight[2]);
    const F u0 = F::Splat(frame.stepUp[0]), u1 = F::Splat(frame.stepUp[1]), u2 = F::Splat(frame.stepUp[2]);
    const I left = I::Splat(kTileSize * column), bottom = I::Splat(kTileSize * row);
    const F zero = F::Splat(0.0f), one = F::Splat(1.0f), far = F::Splat(std::numeric_limits<float>::max());
    for (int base = 0; base < kPacketLanes; base += L::kWidth) {
        const I lane = I::Splat(base) + I::Iota();
        // lane & 7 is the column i and lane >> 3 the row j. The static_assert above ties this
        // split to an 8-pixel tile. The pixel coordinates are formed as ints, then converted to
        // floats.
        const F px = F::From(left + (lane & I::Splat(kTileSize - 1)));
        const F py = F::From(bottom + ShiftRight(lane, 3));
        const F x = o0 + px * r0 + py * u0;
        const F y = o1 + px * r1 + py * u1;
        const F z = o2 + px * r2 + py * u2;
        const F inverseLength = one / Sqrt(x * x + y * y + z * z);
        (x * inverseLength).Store(p.dirX + base);
        (y * inverseLength).Store(p.dirY + base);
        (z * inverseLength).Store(p.dirZ + base);
        // The per-lane resets are done one vector at a time after the directions. They are the
        // same values the plain loop writes first.
        for (float* plane : {p.colorR, p.colorG, p.colorB, p.pathLength}) zero.Store(plane + base);
        one.Store(p.throughput + base);
        one.Store(p.mediumIndex + base);
        far.Store(p.t + base);
        I::Splat(0).Store(p.geometryId + base);
    }
}

// gnu::flatten inlines the template and its vector operations into this function, so they are
// compiled as part of it, under the attributes it carries.
[[VL_ON_AVX512, gnu::flatten]] void StartPrimaryRays16(RayPacket& p, const CameraFrame& frame, int column, int row) {
    StartPrimaryRaysLanes<Lanes16>(p, frame, column, row);
}
[[VL_ON_AVX2, gnu::flatten]] void StartPrimaryRays8(RayPacket& p, const CameraFrame& frame, int column, int row) {
    StartPrimaryRaysLanes<Lanes8>(p, frame, column, row);
}

// QuickByte of eight values, as ints.
[[VL_ON_AVX2]] inline __m256i QuickBytes8(__m256 value) {
    // max answers its second operand for a NaN, so NaN gives 0.
    const __m256 scaled = _mm256_max_ps(_mm256_mul_ps(value, _mm256_set1_ps(255.0f)), _mm256_setzero_ps());
    // Clamping to 255 before the truncating conversion matches QuickByte: 0.5 scales to 127.5 and
    // gives 127.
    return _mm256_cvttps_epi32(_mm256_min_ps(scaled, _mm256_set1_ps(255.0f)));
}

// Eight floats of a row of pixels R, G, B, R, ...: the R of the pixel that
// pixels names at each place, its G where Green has a bit, its B where Blue has one.
template <int Green, int Blue>
[[VL_ON_AVX2]] inline __m256 Interleaved(__m256 r, __m256 g, __m256 b, __m256i pixels) {
    // Each place takes R, G and B of the pixel index named in pixels. The Green and Blue masks
    // then pick, place by place, which channel is kept.
    const __m256 red = _mm256_permutevar8x32_ps(r, pixels);
    return _mm256_blend_ps(_mm256_blend_ps(red, _mm256_permutevar8x32_ps(g, pixels), Green),
                           _mm256_permutevar8x32_ps(b, pixels), Blue);
}

// A tile wholly inside the image, a row of eight pixels at a vector: the row's
// floats and bytes go out from the registers, not read back from the image.
[[VL_ON_AVX2]] void StoreWholeTile8(const RayPacket& p, RenderImage& target, int column, int row,
                                    std::uint8_t* tileBytes, int pitch) {
    // The pixel at each place of the row's three vectors of R, G, B floats.
    const __m256i first = _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2);
    // The first vector is R0 G0 B0 R1 G1 B1 R2 G2, so G sits at places 1, 4, 7 (mask 0x92) and B
    // at 2, 5 (0x24). The second vector starts at B2 and the third at G5, which gives the masks
    // passed below.
    const __m256i second = _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5);
    const __m256i third = _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7);
    // B, G, R of four pixels to twelve bytes in each half.
    const __m256i toBgr = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                           9, 10, 12, 13, 14, -1, -1, -1, -1);
    // Stores three of four 32-bit words, twelve bytes per half, so nothing past this tile's 24
    // bytes of the row is written.
    const __m128i threeWords = _mm_setr_epi32(-1, -1, -1, 0);
    for (int j = 0; j < kTileSize; ++j) {
        const __m256 r = _mm256_loadu_ps(p.colorR + kTileSize * j);
        const __m256 g = _mm256_loadu_ps(p.colorG + kTileSize * j);
        const __m256 b = _mm256_loadu_ps(p.colorB + kTileSize * j);
        const int y = kTileSize * row + j;
        float* rgb = target.Row(y) + 3 * kTileSize * column;
        // The three vectors are the row's 24 floats in image order, covering pixels 0–7 of the
        // tile row.
        _mm256_storeu_ps(rgb, Interleaved<0x92, 0x24>(r, g, b, first));
        _mm256_storeu_ps(rgb + 8, Interleaved<0x24, 0x49>(r, g, b, second));
        _mm256_storeu_ps(rgb + 16, Interleaved<0x49, 0x92>(r, g, b, third));
        if (tileBytes == nullptr) continue;
        // Each 32-bit word holds B in its low byte, G above it and R above that, so in memory the
        // word reads B, G, R, 0.
        const __m256i pixels = _mm256_or_si256(
            _mm256_or_si256(QuickBytes8(b), _mm256_slli_epi32(QuickBytes8(g), 8)), _mm256_slli_epi32(QuickBytes8(r), 16));
        // The byte shuffle works inside each 128-bit half, which is why toBgr repeats its pattern.
        // Pixels 0–3 land in the low half's first twelve bytes and pixels 4–7 in the high half's.
        const __m256i bytes = _mm256_shuffle_epi8(pixels, toBgr);
        std::uint8_t* bgr = tileBytes + static_cast<std::size_t>(y) * pitch + 3 * kTileSize * column;
        _mm_maskstore_epi32(reinterpret_cast<int*>(bgr), threeWords, _mm256_castsi256_si128(bytes));
        _mm_maskstore_epi32(reinterpret_cast<int*>(bgr + 12), threeWords, _mm256_extracti128_si256(bytes, 1));
    }
}

#endif  // VL_WIDE_LANES

}  // namespace

// Picks the starter by path. When wide lanes are compiled out, or for any other path, the plain
// loops run.
void StartPrimaryRays(VectorPath path, RayPacket& p, const CameraFrame& frame, int column, int row) {
#if VL_WIDE_LANES
    if (path == VectorPath::Avx512) return StartPrimaryRays16(p, frame, column, row);
    if (path == VectorPath::Avx2) return StartPrimaryRays8(p, frame, column, row);
#endif
    (void)path;
    StartPrimaryRaysPlain(p, frame, column, row);
}

void StoreTile(VectorPath path, const RayPacket& p, RenderImage& target, int column, int row, std::uint8_t* tileBytes,
               int pitch) {
#if VL_WIDE_LANES
    // The wide store needs a whole 8 × 8 tile. With width 100, column 12 would need 104 columns,
    // so that tile takes the plain, clipped store.
    const bool whole = kTileSize * (column + 1) <= target.width && kTileSize * (row + 1) <= target.height;
    // Every path other than Baseline, the 16-lane one included, stores through the eight-wide
    // routine, since a row is one AVX2 vector.
    if (path != VectorPath::Baseline && whole) return StoreWholeTile8(p, target, column, row, tileBytes, pitch);
#endif
    (void)path;
    StoreTilePlain(p, target, column, row, tileBytes, pitch);
}

}  // namespace vl
