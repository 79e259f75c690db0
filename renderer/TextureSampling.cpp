/*
 * Reads textures for the shading. A footprint picks a pyramid level and a blend toward the next
 * level through a log2 table; bilinear lookups with wrapping coordinates then fetch B, G, R, A
 * bytes and scale them to 0..1. Single lookups use SSE, and SampleTextureLodLanes runs many at
 * once, four lanes with SSE or eight with AVX2, keeping the operations and their order the same as
 * the single path. Bump lookups take three lookups to form a height gradient that tilts a normal.
 * Light-map pages are read apart, as float texels with clamped edges.
 */
#include "renderer/TextureSampling.h"

#include "renderer/SamplingTables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace vl {
namespace {

// Position of one coordinate within a row or column of n texels.
[[gnu::always_inline]] inline void Wrap(float coordinate, int n, int& i0, int& i1, float& fraction) {
    // Non-finite coordinates read texel 0 instead of carrying NaN into an index.
    if (!std::isfinite(coordinate)) coordinate = 0.0f;
    // Scaling by 0.999999 keeps s below n. For example, with n = 4, u = -0.25 has fraction 0.75
    // and s ≈ 2.999997, so i0 = 2 and i1 = 3; u = 0.999 gives i0 = 3, and i1 wraps to 0.
    const float s = (coordinate - std::floor(coordinate)) * 0.999999f * static_cast<float>(n);
    i0 = static_cast<int>(s);
    if (i0 >= n) i0 = n - 1;
    if (i0 < 0) i0 = 0;
    fraction = s - static_cast<float>(i0);
    i1 = i0 + 1 == n ? 0 : i0 + 1;
}

// Position of one coordinate in [0, 1) within n texels that do not repeat: the
// edge texels stand for everything beyond them.
void Clamp(float coordinate, int n, int& i0, int& i1, float& fraction) {
    float s = coordinate * static_cast<float>(n);
    if (!(s > 0.0f)) s = 0.0f;  // also NaN
    // Past the last texel, i0 stays at n - 1 and the fraction may exceed 1, hence the clamp below.
    // For example, with n = 4 and u = 1.2, s = 4.8, i0 = 3, the fraction 1.8 becomes 1, and i1 =
    // 3.
    i0 = s >= static_cast<float>(n - 1) ? n - 1 : static_cast<int>(s);
    fraction = s - static_cast<float>(i0);
    if (fraction > 1.0f) fraction = 1.0f;
    i1 = i0 + 1 == n ? i0 : i0 + 1;
}

// The four bytes of a texel as floats (SSE2, which every x86-64 has).
[[gnu::always_inline]] inline __m128 Texel(const std::uint8_t* texel) {
    std::int32_t bytes;
    std::memcpy(&bytes, texel, 4);
    const __m128i zero = _mm_setzero_si128();
    // Each byte is zero-extended to 16 and then 32 bits. Lane 0 holds the first byte in memory, B.
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
}

// The bilinear lookup at texel columns x0, x1 (x1 weighted fx) and rows y0, y1
// (y1 weighted fy) of a level, B, G, R, A, in the same order of operations as one
// channel at a time.
[[gnu::always_inline]] inline __m128 BilinearAt(const TextureLevel& level, int x0, int x1, float fx, int y0, int y1,
                                                float fy) {
    // The ptrdiff_t cast makes row times pitch a wide product.
    const std::uint8_t* row0 = level.pixels.get() + static_cast<std::ptrdiff_t>(y0) * level.pitch;
    const std::uint8_t* row1 = level.pixels.get() + static_cast<std::ptrdiff_t>(y1) * level.pitch;
    const std::uint8_t* t00 = row0 + 4 * x0;
    const std::uint8_t* t10 = row0 + 4 * x1;
    const std::uint8_t* t01 = row1 + 4 * x0;
    const std::uint8_t* t11 = row1 + 4 * x1;
    const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(w00), Texel(t00)),
                                                        _mm_mul_ps(_mm_set1_ps(w10), Texel(t10))),
                                             _mm_mul_ps(_mm_set1_ps(w01), Texel(t01))),
                                  _mm_mul_ps(_mm_set1_ps(w11), Texel(t11)));
    // The weighted sum of byte values 0..255 becomes 0..1, the same for every channel.
    return _mm_div_ps(sum, _mm_set1_ps(255.0f));
}

// The bilinear lookup of SampleTextureLevel, inlined into the lookups below: the
// shading makes one to six of these per textured hit.
[[gnu::always_inline]] inline __m128 Bilinear(float u, float v, const TextureLevel& level) {
    int x0, x1, y0, y1;
    float fx, fy;
    Wrap(u, level.width, x0, x1, fx);
    Wrap(v, level.height, y0, y1, fy);
    return BilinearAt(level, x0, x1, fx, y0, y1, fy);
}

// Wrap of four coordinates at once, each within its own n texels; the same values
// as Wrap, lane by lane.
struct Wrapped4 {
    alignas(16) int i0[4];
    alignas(16) int i1[4];
    alignas(16) float fraction[4];
};
[[gnu::always_inline]] inline void Wrap4(__m128 coordinate, __m128i n, Wrapped4& out) {
    // Non-finite coordinates read texel 0: x - x is 0 only for finite x.
    const __m128 finite = _mm_cmpeq_ps(_mm_sub_ps(coordinate, coordinate), _mm_setzero_ps());
    const __m128 c = _mm_and_ps(coordinate, finite);
    const __m128 s =
        _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(c, _mm_floor_ps(c)), _mm_set1_ps(0.999999f)), _mm_cvtepi32_ps(n));
    const __m128i last = _mm_sub_epi32(n, _mm_set1_epi32(1));
    // The truncating conversion matches the int cast in Wrap, and min then max clamp the result to
    // 0 .. n - 1.
    const __m128i i0 = _mm_max_epi32(_mm_min_epi32(_mm_cvttps_epi32(s), last), _mm_setzero_si128());
    const __m128i next = _mm_add_epi32(i0, _mm_set1_epi32(1));
    _mm_store_si128(reinterpret_cast<__m128i*>(out.i0), i0);
    // Lanes where i0 + 1 equals n have next cleared, so they wrap to 0.
    _mm_store_si128(reinterpret_cast<__m128i*>(out.i1), _mm_andnot_si128(_mm_cmpeq_epi32(next, n), next));
    _mm_store_ps(out.fraction, _mm_sub_ps(s, _mm_cvtepi32_ps(i0)));
}

[[gnu::always_inline]] inline Rgba ToRgba(__m128 bgra) {
    float c[4];
    _mm_storeu_ps(c, bgra);
    // Lanes arrive as B, G, R, A, and Rgba takes them as R, G, B, A.
    return {c[2], c[1], c[0], c[3]};
}

// a (1 - weight) + b weight, per channel.
[[gnu::always_inline]] inline __m128 Blend(__m128 a, __m128 b, float weight) {
    return _mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(1.0f - weight)), _mm_mul_ps(b, _mm_set1_ps(weight)));
}

// Built during this file's dynamic initialisation. The function-local static inside BuildLog2Table
// means the table exists whatever order the files initialise in.
const float* const log2Table = BuildLog2Table();

[[gnu::always_inline]] inline TextureLod ChooseLod(const RenderTexture& texture, float f) {
    float g;
    // A zero, negative or NaN footprint takes entry 0 and ends at g = 0, that is level 0 with no
    // blend.
    if (!(f > 0.0f)) {
        g = log2Table[0];
    } else if (f >= 1022.9f) {
        g = log2Table[kLog2TableSize - 1];
    } else {
        // For example, f = 3 gives scaled 300, i = 300, w = 0 and g = log2 3 ≈ 1.585. Less 0.5,
        // that is 1.085, so level 1 is blended 0.085 toward level 2.
        const float scaled = 100.0f * f;
        const int i = static_cast<int>(scaled);
        const float w = scaled - static_cast<float>(i);
        g = log2Table[i] * (1.0f - w) + log2Table[i + 1] * w;
    }
    g -= 0.5f;
    if (!(g > 0.0f)) g = 0.0f;
    const int levels = static_cast<int>(texture.levels.size());
    const int b = static_cast<int>(g);
    // When a blend would need a level past the last, the last level is used alone.
    if (b > levels - 2) return {levels - 1, 0.0f};
    return {b, g - static_cast<float>(b)};
}

float Brightest(const Rgba& c) { return std::max(c.r, std::max(c.g, c.b)); }

}  // namespace

TextureLod ChooseTextureLod(const RenderTexture& texture, float f) { return ChooseLod(texture, f); }

Rgba SampleTextureLevel(float u, float v, const TextureLevel& level) { return ToRgba(Bilinear(u, v, level)); }

float SampleOpacity(const RenderTexture& texture, const float uv[2], float footprint) {
    // Returns 1 minus the alpha of the lookup at the chosen level or levels.
    return 1.0f - SampleTextureLod(texture, uv[0], uv[1], footprint).a;
}

Rgba SampleTextureLod(const RenderTexture& texture, float u, float v, float footprint) {
    const TextureLod lod = ChooseLod(texture, footprint);
    const TextureLevel* level = texture.levels.data() + lod.first;
    // v is flipped because rows are stored top first. level[1] is the next level of the pyramid
    // and is read only when the blend is above 0.
    __m128 colour = Bilinear(u, 1.0f - v, level[0]);
    if (lod.blend > 0.0f) colour = Blend(colour, Bilinear(u, 1.0f - v, level[1]), lod.blend);
    return ToRgba(colour);
}

namespace {

// The levels of lookups first .. first + n - 1; a short last group repeats its last lookup.
template <int n>
struct LevelChoice {
    int pick[n];
    const TextureLevel* near[n];
    const TextureLevel* far[n];
    // The 32-byte alignment serves the aligned eight-float load in SampleEight.
    alignas(32) float blend[n];
    bool anyBlend = false;

    LevelChoice(int first, int count, const RenderTexture* const* textures, const float* footprint) {
        for (int j = 0; j < n; ++j) {
            // For example, with count 10, first 8 and n 8, pick is 8, then 9 seven times. Every
            // lane reads a valid lookup, though only two are written out. count must be at least
            // 1.
            const int k = pick[j] = std::min(first + j, count - 1);
            const TextureLod lod = ChooseLod(*textures[k], footprint[k]);
            near[j] = textures[k]->levels.data() + lod.first;
            // Lanes with no blend point far at near, so the far lookups read a valid level instead
            // of one past the last.
            far[j] = lod.blend > 0.0f ? near[j] + 1 : near[j];
            blend[j] = lod.blend;
            anyBlend |= lod.blend > 0.0f;
        }
    }
};

// ---- eight lookups at once, channel by channel, on the paths that have AVX2 ----

// The same operations in the same order as Wrap4, BilinearAt and Blend per lane, so
// the same values; no fused multiply-add, which would round differently.

struct Wrapped8 {
    __m256i i0, i1;
    __m256 fraction;
};

[[gnu::target("avx2")]] inline Wrapped8 Wrap8(__m256 coordinate, __m256i n) {
    const __m256 finite = _mm256_cmp_ps(_mm256_sub_ps(coordinate, coordinate), _mm256_setzero_ps(), _CMP_EQ_OQ);
    const __m256 c = _mm256_and_ps(coordinate, finite);
    const __m256 s = _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(c, _mm256_floor_ps(c)), _mm256_set1_ps(0.999999f)),
                                   _mm256_cvtepi32_ps(n));
    const __m256i last = _mm256_sub_epi32(n, _mm256_set1_epi32(1));
    const __m256i i0 = _mm256_max_epi32(_mm256_min_epi32(_mm256_cvttps_epi32(s), last), _mm256_setzero_si256());
    const __m256i next = _mm256_add_epi32(i0, _mm256_set1_epi32(1));
    return {i0, _mm256_andnot_si256(_mm256_cmpeq_epi32(next, n), next), _mm256_sub_ps(s, _mm256_cvtepi32_ps(i0))};
}

// Byte c of eight texels as floats.
[[gnu::target("avx2")]] inline __m256 Channel8(__m256i texels, int c) {
    // Texels are loaded as little-endian ints, so byte c (0 for B) sits at bit 8c.
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(texels, _mm_cvtsi32_si128(8 * c)),
                                               _mm256_set1_epi32(0xFF)));
}

[[gnu::target("avx2")]] inline __m256i Widths8(const TextureLevel* const* l) {
    return _mm256_setr_epi32(l[0]->width, l[1]->width, l[2]->width, l[3]->width, l[4]->width, l[5]->width,
                             l[6]->width, l[7]->width);
}

[[gnu::target("avx2")]] inline __m256i Heights8(const TextureLevel* const* l) {
    return _mm256_setr_epi32(l[0]->height, l[1]->height, l[2]->height, l[3]->height, l[4]->height, l[5]->height,
                             l[6]->height, l[7]->height);
}

// The B, G, R, A planes of eight bilinear lookups, lane j in levels[j].
struct Planes8 {
    __m256 channel[4];
};

[[gnu::target("avx2")]] inline Planes8 Bilinear8(const TextureLevel* const* levels, const Wrapped8& x,
                                                 const Wrapped8& y) {
    alignas(32) int x0[8], x1[8], y0[8], y1[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(x0), x.i0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(x1), x.i1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(y0), y.i0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(y1), y.i1);
    alignas(32) std::int32_t t00[8], t10[8], t01[8], t11[8];
    // Texels are fetched one lane at a time because each lane has its own level, pitch and pixels.
    for (int j = 0; j < 8; ++j) {
        const TextureLevel& level = *levels[j];
        const std::uint8_t* row0 = level.pixels.get() + static_cast<std::ptrdiff_t>(y0[j]) * level.pitch;
        const std::uint8_t* row1 = level.pixels.get() + static_cast<std::ptrdiff_t>(y1[j]) * level.pitch;
        std::memcpy(&t00[j], row0 + 4 * x0[j], 4);
        std::memcpy(&t10[j], row0 + 4 * x1[j], 4);
        std::memcpy(&t01[j], row1 + 4 * x0[j], 4);
        std::memcpy(&t11[j], row1 + 4 * x1[j], 4);
    }
    const __m256i texels[4] = {_mm256_load_si256(reinterpret_cast<const __m256i*>(t00)),
                               _mm256_load_si256(reinterpret_cast<const __m256i*>(t10)),
                               _mm256_load_si256(reinterpret_cast<const __m256i*>(t01)),
                               _mm256_load_si256(reinterpret_cast<const __m256i*>(t11))};
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 fx = x.fraction, fy = y.fraction;
    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    // The weights come in the order 00, 10, 01, 11, as in BilinearAt.
    const __m256 w[4] = {_mm256_mul_ps(gx, gy), _mm256_mul_ps(fx, gy), _mm256_mul_ps(gx, fy), _mm256_mul_ps(fx, fy)};
    Planes8 planes;
    for (int c = 0; c < 4; ++c) {
        const __m256 sum = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w[0], Channel8(texels[0], c)),
                                        _mm256_mul_ps(w[1], Channel8(texels[1], c))),
                          _mm256_mul_ps(w[2], Channel8(texels[2], c))),
            _mm256_mul_ps(w[3], Channel8(texels[3], c)));
        planes.channel[c] = _mm256_div_ps(sum, _mm256_set1_ps(255.0f));
    }
    return planes;
}

// Lookups first .. first + 7.
[[gnu::target("avx2")]] void SampleEight(int first, int count, const RenderTexture* const* textures, const float* u,
                                         const float* v, const float* footprint, Rgba* out) {
    const LevelChoice<8> levels(first, count, textures, footprint);
    const int* pick = levels.pick;
    const TextureLevel* const* near = levels.near;
    const TextureLevel* const* far = levels.far;
    const __m256 su = _mm256_setr_ps(u[pick[0]], u[pick[1]], u[pick[2]], u[pick[3]], u[pick[4]], u[pick[5]],
                                     u[pick[6]], u[pick[7]]);
    const __m256 st = _mm256_sub_ps(_mm256_set1_ps(1.0f),
                                    _mm256_setr_ps(v[pick[0]], v[pick[1]], v[pick[2]], v[pick[3]], v[pick[4]],
                                                   v[pick[5]], v[pick[6]], v[pick[7]]));
    Planes8 colour = Bilinear8(near, Wrap8(su, Widths8(near)), Wrap8(st, Heights8(near)));
    if (levels.anyBlend) {
        const Planes8 second = Bilinear8(far, Wrap8(su, Widths8(far)), Wrap8(st, Heights8(far)));
        const __m256 weight = _mm256_load_ps(levels.blend);
        const __m256 keep = _mm256_sub_ps(_mm256_set1_ps(1.0f), weight);
        // Only lanes whose weight is above 0 are blended, just as the four-lane path calls Blend
        // only for them. Other lanes keep their near colour bit for bit.
        const __m256 blends = _mm256_cmp_ps(weight, _mm256_setzero_ps(), _CMP_GT_OQ);
        for (int c = 0; c < 4; ++c) {
            const __m256 mixed =
                _mm256_add_ps(_mm256_mul_ps(colour.channel[c], keep), _mm256_mul_ps(second.channel[c], weight));
            colour.channel[c] = _mm256_blendv_ps(colour.channel[c], mixed, blends);
        }
    }
    alignas(32) float b[8], g[8], r[8], a[8];
    _mm256_store_ps(b, colour.channel[0]);
    _mm256_store_ps(g, colour.channel[1]);
    _mm256_store_ps(r, colour.channel[2]);
    _mm256_store_ps(a, colour.channel[3]);
    // Only lanes inside count are written, so the repeated lanes of a short last group are
    // dropped.
    const int lanes = std::min(8, count - first);
    for (int j = 0; j < lanes; ++j) out[first + j] = {r[j], g[j], b[j], a[j]};
}

}  // namespace

void SampleTextureLodLanes(int count, const RenderTexture* const* textures, const float* u, const float* v,
                           const float* footprint, Rgba* out, VectorPath path) {
    // Any path other than Baseline runs AVX2 instructions, so such a path must be passed only on
    // processors that have AVX2.
    if (path != VectorPath::Baseline) {
        for (int first = 0; first < count; first += 8) SampleEight(first, count, textures, u, v, footprint, out);
        return;
    }
    for (int first = 0; first < count; first += 4) {
        const LevelChoice<4> levels(first, count, textures, footprint);
        const int* pick = levels.pick;
        const TextureLevel* const* near = levels.near;
        const TextureLevel* const* far = levels.far;
        const float* blend = levels.blend;
        const bool anyBlend = levels.anyBlend;
        // Vectors made from registers: four narrow stores read back as one wide
        // load would stall on store forwarding.
        const __m128 su = _mm_setr_ps(u[pick[0]], u[pick[1]], u[pick[2]], u[pick[3]]);
        const __m128 st = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_setr_ps(v[pick[0]], v[pick[1]], v[pick[2]], v[pick[3]]));
        auto widths = [](const TextureLevel* const* l) {
            return _mm_setr_epi32(l[0]->width, l[1]->width, l[2]->width, l[3]->width);
        };
        auto heights = [](const TextureLevel* const* l) {
            return _mm_setr_epi32(l[0]->height, l[1]->height, l[2]->height, l[3]->height);
        };
        // x1 and y1 are filled only when some lane blends. They are read only for lanes whose
        // blend is above 0, and such lanes exist only when anyBlend is set.
        Wrapped4 x0, y0, x1{}, y1{};
        Wrap4(su, widths(near), x0);
        Wrap4(st, heights(near), y0);
        if (anyBlend) {
            Wrap4(su, widths(far), x1);
            Wrap4(st, heights(far), y1);
        }
        const int lanes = std::min(4, count - first);
        for (int j = 0; j < lanes; ++j) {
            // Each lane uses its own level and indices, in the same order of operations as
            // SampleTextureLod.
            __m128 colour = BilinearAt(*near[j], x0.i0[j], x0.i1[j], x0.fraction[j], y0.i0[j], y0.i1[j], y0.fraction[j]);
            if (blend[j] > 0.0f)
                colour = Blend(colour,
                               BilinearAt(*far[j], x1.i0[j], x1.i1[j], x1.fraction[j], y1.i0[j], y1.i1[j], y1.fraction[j]),
                               blend[j]);
            out[first + j] = ToRgba(colour);
        }
    }
}

Rgba SampleTextureBump(const RenderTexture& texture, float u, float v, float footprint, float bumpDepth,
                       const float frame[6], bool back, float normal[3]) {
    const TextureLod lod = ChooseLod(texture, footprint);
    // Each level steps one of its own texels for the gradient.
    const float t = 1.0f - v;
    auto lookups = [&](const TextureLevel& level, __m128& k0, __m128& k1, __m128& k2) {
        k0 = Bilinear(u, t, level);
        // The lookups step one texel of this level in u, and in t below. With a blend, each level
        // steps its own texel size before the results are mixed.
        k1 = Bilinear(u + 1.0f / static_cast<float>(level.width), t, level);
        k2 = Bilinear(u, t + 1.0f / static_cast<float>(level.height), level);
    };
    const TextureLevel* level = texture.levels.data() + lod.first;
    __m128 k0, k1, k2;
    lookups(level[0], k0, k1, k2);
    if (lod.blend > 0.0f) {
        __m128 n0, n1, n2;
        lookups(level[1], n0, n1, n2);
        k0 = Blend(k0, n0, lod.blend);
        k1 = Blend(k1, n1, lod.blend);
        k2 = Blend(k2, n2, lod.blend);
    }
    const Rgba colour = ToRgba(k0);
    // The height is the brightest of R, G and B, and du and dv are its forward differences.
    const float h0 = Brightest(colour);
    const float du = Brightest(ToRgba(k1)) - h0;
    const float dv = Brightest(ToRgba(k2)) - h0;
    // On a back face, the v tangent's contribution is reversed.
    const float sign = back ? -1.0f : 1.0f;
    float tilted[3];
    // frame holds two tangents, frame[0..2] for u and frame[3..5] for v. The normal moves along
    // them by bumpDepth times the gradient.
    for (int i = 0; i < 3; ++i) tilted[i] = normal[i] + bumpDepth * (du * frame[i] + dv * sign * frame[3 + i]);
    const float length = std::sqrt(tilted[0] * tilted[0] + tilted[1] * tilted[1] + tilted[2] * tilted[2]);
    // A tilt that cannot be normalised (a NaN depth, or one that cancels the
    // normal) leaves the normal as it was.
    if (length > 0.0f && std::isfinite(length)) {
        const float facing = tilted[0] * normal[0] + tilted[1] * normal[1] + tilted[2] * normal[2];
        // A tilted vector that faces away from the old normal is flipped, so the result stays on
        // the normal's side.
        const float scale = (facing >= 0.0f ? 1.0f : -1.0f) / length;
        for (int i = 0; i < 3; ++i) normal[i] = tilted[i] * scale;
    }
    // Returns the colour of the unshifted lookup, blended across the levels like the gradient.
    return colour;
}

Rgba SampleLightMap(const RenderTexture& page, float u, float v) {
    // A page with no levels or no pixels contributes black with zero alpha.
    if (page.levels.empty()) return {0.0f, 0.0f, 0.0f, 0.0f};
    const TextureLevel& level = page.levels[0];
    if (level.pixels == nullptr || level.width <= 0 || level.height <= 0) return {0.0f, 0.0f, 0.0f, 0.0f};
    int x0, x1, y0, y1;
    float fx, fy;
    // The page is not flipped in v and does not wrap: its edge texels stand for everything beyond
    // them.
    Clamp(u, level.width, x0, x1, fx);
    Clamp(v, level.height, y0, y1, fy);
    auto texel = [&](int x, int y) {
        // Texels are four floats, 16 bytes, so channel 2 is taken for red as in the byte textures.
        return reinterpret_cast<const float*>(level.pixels.get() + static_cast<std::ptrdiff_t>(y) * level.pitch) + 4 * x;
    };
    const float* t00 = texel(x0, y0);
    const float* t10 = texel(x1, y0);
    const float* t01 = texel(x0, y1);
    const float* t11 = texel(x1, y1);
    const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
    auto channel = [&](int k) { return w00 * t00[k] + w10 * t10[k] + w01 * t01[k] + w11 * t11[k]; };
    return {channel(2), channel(1), channel(0), channel(3)};
}

void AddLightMapSample(const RenderTexture& page, RayPacket& p, int lane) {
    const Rgba colour = SampleLightMap(page, p.lightMapU[lane], p.lightMapV[lane]);
    // Alpha is dropped, and the sample is added to whatever the lane already holds.
    p.lightMapR[lane] += colour.r;
    p.lightMapG[lane] += colour.g;
    p.lightMapB[lane] += colour.b;
}

}  // namespace vl
