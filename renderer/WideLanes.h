#pragma once
// Lanes of floats, ints and masks for the packet loops that gather: sixteen over
// AVX-512 (Lanes16) and eight over AVX2 (Lanes8), with the same operations, so
// that one loop body, a template on the lanes, serves both. Every operation is
// built for its instruction set only: the body is written as plain C++ and
// instantiated inside a function of that set which is flattened, so that all of
// it is inlined there and compiled for that set (see QuickShading.cpp):
//
//     template <class L> void Body(...) { typename L::F x = L::F::Load(p); ... }
//     [[gnu::target(VL_AVX512_TARGET), gnu::flatten]] void Body16(...) { Body<Lanes16>(...); }
//
// Call the flattened functions only on the path that VectorPath.h chose. The
// operations round as the scalar code does (no fused multiply-add, IEEE division
// and square root), so a loop gives the same values on every path.
//
// GCC builds only; VL_WIDE_LANES is 1 where they exist (clang builds the fuzzers,
// which keep to the plain loops).

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VL_WIDE_LANES 1
#else
#define VL_WIDE_LANES 0
#endif

#if VL_WIDE_LANES

// GCC 12 takes the placeholder operands of its AVX-512 intrinsics for uninitialised
// values once they are inlined (its bug 105593); the warning points into the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <cstdint>

// These are the same five AVX-512 subsets that MachineRunsAvx512 in VectorPath.cpp requires of the
// processor before the Avx512 path is chosen.
#define VL_AVX512_TARGET "avx512f,avx512cd,avx512vl,avx512bw,avx512dq"
#define VL_AVX2_TARGET "avx2"
// Spelled as the contents of an attribute, so that each member can carry [[VL_ON_AVX512]] and be
// compiled for that set whatever the translation unit's own target is.
#define VL_ON_AVX512 gnu::target(VL_AVX512_TARGET)
#define VL_ON_AVX2 gnu::target(VL_AVX2_TARGET)

namespace vl {

// ---- sixteen lanes (AVX-512) ----
struct Lanes16 {
    // Lanes in each value; a loop over a packet steps by it, where Lanes8 gives 8.
    static constexpr int kWidth = 16;

    // One bit a lane in a k register, lane i in bit i.
    struct M {
        __mmask16 k;
        [[VL_ON_AVX512]] unsigned Bits() const { return k; }
        [[VL_ON_AVX512]] bool Any() const { return k != 0; }
        // The cast drops every bit above the sixteenth: FromBits(0x1FFFF) sets all sixteen lanes.
        [[VL_ON_AVX512]] static M FromBits(unsigned bits) { return {static_cast<__mmask16>(bits)}; }
        [[VL_ON_AVX512]] friend M operator&(M a, M b) { return {static_cast<__mmask16>(a.k & b.k)}; }
        [[VL_ON_AVX512]] friend M operator|(M a, M b) { return {static_cast<__mmask16>(a.k | b.k)}; }
        // a and not b
        [[VL_ON_AVX512]] friend M AndNot(M a, M b) { return {static_cast<__mmask16>(a.k & ~b.k)}; }
    };

    struct I {
        __m512i v;
        // Unaligned loads of sixteen ints, signed or unsigned alike, so 64 bytes from p must be
        // readable.
        [[VL_ON_AVX512]] static I Load(const std::int32_t* p) { return {_mm512_loadu_si512(p)}; }
        [[VL_ON_AVX512]] static I Load(const std::uint32_t* p) { return {_mm512_loadu_si512(p)}; }
        [[VL_ON_AVX512]] static I Splat(std::int32_t x) { return {_mm512_set1_epi32(x)}; }
        // 0, 1, .. 15
        [[VL_ON_AVX512]] static I Iota() {
            // _mm512_setr_epi32 lists lane 0 first, so lane i holds i.
            return {_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)};
        }
        [[VL_ON_AVX512]] void Store(std::int32_t* p) const { _mm512_storeu_si512(p, v); }
        // Lanes off m are left as they are in memory.
        [[VL_ON_AVX512]] void Store(std::int32_t* p, M m) const { _mm512_mask_storeu_epi32(p, m.k, v); }
        [[VL_ON_AVX512]] friend I operator+(I a, I b) { return {_mm512_add_epi32(a.v, b.v)}; }
        [[VL_ON_AVX512]] friend I operator-(I a, I b) { return {_mm512_sub_epi32(a.v, b.v)}; }
        // Keeps the low 32 bits of each product, so it wraps as unsigned arithmetic does: 65536 x
        // 65536 gives 0.
        [[VL_ON_AVX512]] friend I operator*(I a, I b) { return {_mm512_mullo_epi32(a.v, b.v)}; }
        [[VL_ON_AVX512]] friend I operator&(I a, I b) { return {_mm512_and_si512(a.v, b.v)}; }
        [[VL_ON_AVX512]] friend I operator|(I a, I b) { return {_mm512_or_si512(a.v, b.v)}; }
        // For either shift, an n of 32 or more clears every lane.
        [[VL_ON_AVX512]] friend I ShiftLeft(I a, int n) { return {_mm512_slli_epi32(a.v, n)}; }
        // Zeros shifted in: the lanes read as unsigned.
        [[VL_ON_AVX512]] friend I ShiftRight(I a, int n) { return {_mm512_srli_epi32(a.v, n)}; }
        // Signed comparisons: an unsigned value at or above 2^31 compares as negative.
        [[VL_ON_AVX512]] friend M operator==(I a, I b) { return {_mm512_cmpeq_epi32_mask(a.v, b.v)}; }
        [[VL_ON_AVX512]] friend M operator>(I a, I b) { return {_mm512_cmpgt_epi32_mask(a.v, b.v)}; }
        [[VL_ON_AVX512]] friend M operator<(I a, I b) { return {_mm512_cmplt_epi32_mask(a.v, b.v)}; }
        [[VL_ON_AVX512]] friend M operator>=(I a, I b) { return {_mm512_cmpge_epi32_mask(a.v, b.v)}; }
        [[VL_ON_AVX512]] friend I Min(I a, I b) { return {_mm512_min_epi32(a.v, b.v)}; }
        [[VL_ON_AVX512]] friend I Max(I a, I b) { return {_mm512_max_epi32(a.v, b.v)}; }
        // m ? a : b
        [[VL_ON_AVX512]] friend I Select(M m, I a, I b) { return {_mm512_mask_blend_epi32(m.k, b.v, a.v)}; }
        // base[index] in the lanes of m, fallback elsewhere; nothing is read for other lanes.
        [[VL_ON_AVX512]] static I Gather(const std::int32_t* base, I index, M m, I fallback) {
            // Scale 4 makes index a count of ints; being signed 32 bits, it reaches from
            // base[-2^31] to base[2^31 - 1].
            return {_mm512_mask_i32gather_epi32(fallback.v, m.k, index.v, base, 4)};
        }
        [[VL_ON_AVX512]] static I Gather(const std::uint32_t* base, I index, M m, I fallback) {
            return {_mm512_mask_i32gather_epi32(fallback.v, m.k, index.v, base, 4)};
        }
        // The four bytes at base + offset in the lanes of m, 0 elsewhere.
        [[VL_ON_AVX512]] static I GatherBytes(const void* base, I offset, M m) {
            // Scale 1 makes offset a byte count with no alignment, so all four bytes from base +
            // offset must be readable for each lane of m.
            return {_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), m.k, offset.v, base, 1)};
        }
        // As F::LoadQuarters below: at[k] fills lanes 4k to 4k + 3, and sixteen bytes are read at
        // each.
        [[VL_ON_AVX512]] static I LoadQuarters(const std::int32_t* p, const int* at) {
            const __m512i low = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at[0])));
            const __m512i two = _mm512_inserti32x4(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at[1])), 1);
            const __m512i three = _mm512_inserti32x4(two, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at[2])), 2);
            return {_mm512_inserti32x4(three, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at[3])), 3)};
        }
        [[VL_ON_AVX512]] std::int32_t Lane(int i) const {
            // permutexvar moves lane i to lane 0, from which the int is read; only the low four
            // bits of i count, so Lane(17) reads lane 1.
            return _mm_cvtsi128_si32(_mm512_castsi512_si128(_mm512_permutexvar_epi32(_mm512_set1_epi32(i), v)));
        }
        // Lanes 4 q .. 4 q + 3 of the lanes of m, to p[0] .. p[3].
        template <int Q>
        [[VL_ON_AVX512]] void StoreQuarter(std::int32_t* p, M m) const {
            // Quarter Q's four mask bits move down to the low nibble: with m.k = 0x0F30 and Q = 2,
            // (0x0F30 >> 8) & 0xF = 0xF, so all of lanes 8 to 11 are stored. Q must be 0 to 3, the
            // extract's immediate.
            _mm_mask_storeu_epi32(p, static_cast<__mmask8>((m.k >> (4 * Q)) & 0xF), _mm512_extracti32x4_epi32(v, Q));
        }
    };

    struct F {
        __m512 v;
        // Sixteen unaligned floats, 64 bytes from p.
        [[VL_ON_AVX512]] static F Load(const float* p) { return {_mm512_loadu_ps(p)}; }
        [[VL_ON_AVX512]] static F Splat(float x) { return {_mm512_set1_ps(x)}; }
        [[VL_ON_AVX512]] void Store(float* p) const { _mm512_storeu_ps(p, v); }
        [[VL_ON_AVX512]] void Store(float* p, M m) const { _mm512_mask_storeu_ps(p, m.k, v); }
        [[VL_ON_AVX512]] friend F operator+(F a, F b) { return {_mm512_add_ps(a.v, b.v)}; }
        [[VL_ON_AVX512]] friend F operator-(F a, F b) { return {_mm512_sub_ps(a.v, b.v)}; }
        [[VL_ON_AVX512]] friend F operator*(F a, F b) { return {_mm512_mul_ps(a.v, b.v)}; }
        [[VL_ON_AVX512]] friend F operator/(F a, F b) { return {_mm512_div_ps(a.v, b.v)}; }
        // The sign turned over, as unary minus does (NaN and zero included).
        [[VL_ON_AVX512]] friend F operator-(F a) {
            return {_mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(a.v), _mm512_set1_epi32(INT32_MIN)))};
        }
        [[VL_ON_AVX512]] friend F Sqrt(F a) { return {_mm512_sqrt_ps(a.v)}; }
        // A scale field of 0 in roundscale's immediate means rounding to a whole number, here
        // toward minus infinity: -1.5 gives -2.
        [[VL_ON_AVX512]] friend F Floor(F a) { return {_mm512_roundscale_ps(a.v, _MM_FROUND_TO_NEG_INF)}; }
        // The comparisons of C++: false for NaN, except != which is true.
        [[VL_ON_AVX512]] friend M operator<(F a, F b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_LT_OQ)}; }
        [[VL_ON_AVX512]] friend M operator>(F a, F b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_GT_OQ)}; }
        [[VL_ON_AVX512]] friend M operator>=(F a, F b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_GE_OQ)}; }
        [[VL_ON_AVX512]] friend M operator==(F a, F b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_EQ_OQ)}; }
        // Unordered not-equal, so a NaN lane is set; x != x therefore marks the NaN lanes.
        [[VL_ON_AVX512]] friend M operator!=(F a, F b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_NEQ_UQ)}; }
        // The blend takes its second source where m's bit is set, hence b before a.
        [[VL_ON_AVX512]] friend F Select(M m, F a, F b) { return {_mm512_mask_blend_ps(m.k, b.v, a.v)}; }
        // Toward zero, as static_cast<int> (lanes beyond int give INT32_MIN).
        [[VL_ON_AVX512]] friend I Truncate(F a) { return {_mm512_cvttps_epi32(a.v)}; }
        // Rounds to nearest in the default mode: ints above 2^24 can lose low bits, so 16777217
        // becomes 16777216.
        [[VL_ON_AVX512]] static F From(I a) { return {_mm512_cvtepi32_ps(a.v)}; }
        [[VL_ON_AVX512]] static F Gather(const float* base, I index, M m, F fallback) {
            // Scale 4 makes index a count of floats; lanes off m keep fallback and are not read.
            return {_mm512_mask_i32gather_ps(fallback.v, m.k, index.v, base, 4)};
        }
        template <int Q>
        [[VL_ON_AVX512]] void StoreQuarter(float* p, M m) const {
            // As I::StoreQuarter: m's bits 4Q to 4Q + 3 choose which of p[0] to p[3] are written.
            _mm_mask_storeu_ps(p, static_cast<__mmask8>((m.k >> (4 * Q)) & 0xF), _mm512_extractf32x4_ps(v, Q));
        }
        // Four floats from each of p + at[0] .. p + at[3], in that order.
        [[VL_ON_AVX512]] static F LoadQuarters(const float* p, const int* at) {
            const __m512 low = _mm512_castps128_ps512(_mm_loadu_ps(p + at[0]));
            const __m512 two = _mm512_insertf32x4(low, _mm_loadu_ps(p + at[1]), 1);
            const __m512 three = _mm512_insertf32x4(two, _mm_loadu_ps(p + at[2]), 2);
            return {_mm512_insertf32x4(three, _mm_loadu_ps(p + at[3]), 3)};
        }
    };

    // Byte addresses, one a lane: two halves of eight.
    struct A {
        // Sixteen 64-bit addresses need two 512-bit registers: half[0] holds lanes 0 to 7, half[1]
        // lanes 8 to 15.
        __m512i half[2];
        // table[index] in the lanes of m, 0 elsewhere.
        [[VL_ON_AVX512]] static A Gather(const std::int64_t* table, I index, M m) {
            A a;
            for (int h = 0; h < 2; ++h) {
                // The low eight indices come from the lower 256 bits and the high eight from the
                // upper, each with its eight mask bits shifted down by 8h.
                const __m256i part = h == 0 ? _mm512_castsi512_si256(index.v) : _mm512_extracti64x4_epi64(index.v, 1);
                // Scale 8 makes index a count of int64 entries; lanes off m get address 0.
                a.half[h] = _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), static_cast<__mmask8>(m.k >> (8 * h)),
                                                        part, table, 8);
            }
            return a;
        }
        // this + a x b + 4 x c, in 64 bits.
        [[VL_ON_AVX512]] A Plus(I a, I b, I c) const {
            A sum;
            // mul_epi32 multiplies the low 32 bits of each 64-bit lane as signed ints; since Wide
            // sign-extends, that is the exact product: 100000 x 100000 = 10^10, beyond int, is
            // kept whole. The shift by 2 multiplies c by 4.
            for (int h = 0; h < 2; ++h)
                sum.half[h] = _mm512_add_epi64(_mm512_add_epi64(half[h], _mm512_mul_epi32(Wide(a, h), Wide(b, h))),
                                               _mm512_slli_epi64(Wide(c, h), 2));
            return sum;
        }
        // Lanes 8 h .. 8 h + 7 of x, sign-extended to 64 bits.
        [[VL_ON_AVX512]] static __m512i Wide(I x, int h) {
            // Each half is widened on its own, because eight 64-bit lanes fill a whole 512-bit
            // register.
            return _mm512_cvtepi32_epi64(h == 0 ? _mm512_castsi512_si256(x.v) : _mm512_extracti64x4_epi64(x.v, 1));
        }
        // The four bytes at each address of m as one int, 0 elsewhere.
        [[VL_ON_AVX512]] I Load4(M m) const {
            // A null base with scale 1 makes each 64-bit lane an absolute address; every lane of m
            // must hold a real one, such as A::Gather gives under the same mask.
            const __m256i low = _mm512_mask_i64gather_epi32(_mm256_setzero_si256(), static_cast<__mmask8>(m.k),
                                                            half[0], nullptr, 1);
            const __m256i high = _mm512_mask_i64gather_epi32(_mm256_setzero_si256(), static_cast<__mmask8>(m.k >> 8),
                                                             half[1], nullptr, 1);
            // The two 256-bit halves of ints rejoin as lanes 0 to 7 and 8 to 15, in order.
            return {_mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1)};
        }
    };
};

// ---- eight lanes (AVX2) ----
struct Lanes8 {
    // Eight lanes in each value.
    static constexpr int kWidth = 8;

    // All ones in a lane that is set.
    struct M {
        // A set lane has all 32 bits set and a clear lane none; the operations read each lane's
        // sign bit, and comparisons produce whole all-ones lanes.
        __m256i v;
        [[VL_ON_AVX2]] unsigned Bits() const {
            // movemask reads each lane's sign bit, lane i to bit i, so eight bits in all against
            // Lanes16's sixteen.
            return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
        }
        // testz gives 1 only when v has no bit set, so any set lane makes this true.
        [[VL_ON_AVX2]] bool Any() const { return !_mm256_testz_si256(v, v); }
        [[VL_ON_AVX2]] static M FromBits(unsigned bits) {
            // Each lane keeps its own bit of bits and equals its weight only when that bit is set:
            // bits = 5 (0b101) sets lanes 0 and 2, and bits above 7 are ignored.
            const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
            const __m256i set = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits)), lane);
            return {_mm256_cmpeq_epi32(set, lane)};
        }
        [[VL_ON_AVX2]] friend M operator&(M a, M b) { return {_mm256_and_si256(a.v, b.v)}; }
        [[VL_ON_AVX2]] friend M operator|(M a, M b) { return {_mm256_or_si256(a.v, b.v)}; }
        // andnot turns over its first operand, so b goes first to give a and not b.
        [[VL_ON_AVX2]] friend M AndNot(M a, M b) { return {_mm256_andnot_si256(b.v, a.v)}; }
    };

    struct I {
        __m256i v;
        // Unaligned loads of eight ints, 32 bytes from p.
        [[VL_ON_AVX2]] static I Load(const std::int32_t* p) { return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
        [[VL_ON_AVX2]] static I Load(const std::uint32_t* p) { return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
        [[VL_ON_AVX2]] static I Splat(std::int32_t x) { return {_mm256_set1_epi32(x)}; }
        [[VL_ON_AVX2]] static I Iota() { return {_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)}; }
        [[VL_ON_AVX2]] void Store(std::int32_t* p) const { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
        // maskstore writes only the lanes whose mask sign bit is set; the others stay as they are
        // in memory.
        [[VL_ON_AVX2]] void Store(std::int32_t* p, M m) const { _mm256_maskstore_epi32(p, m.v, v); }
        [[VL_ON_AVX2]] friend I operator+(I a, I b) { return {_mm256_add_epi32(a.v, b.v)}; }
        [[VL_ON_AVX2]] friend I operator-(I a, I b) { return {_mm256_sub_epi32(a.v, b.v)}; }
        [[VL_ON_AVX2]] friend I operator*(I a, I b) { return {_mm256_mullo_epi32(a.v, b.v)}; }
        [[VL_ON_AVX2]] friend I operator&(I a, I b) { return {_mm256_and_si256(a.v, b.v)}; }
        [[VL_ON_AVX2]] friend I operator|(I a, I b) { return {_mm256_or_si256(a.v, b.v)}; }
        [[VL_ON_AVX2]] friend I ShiftLeft(I a, int n) { return {_mm256_slli_epi32(a.v, n)}; }
        [[VL_ON_AVX2]] friend I ShiftRight(I a, int n) { return {_mm256_srli_epi32(a.v, n)}; }
        [[VL_ON_AVX2]] friend M operator==(I a, I b) { return {_mm256_cmpeq_epi32(a.v, b.v)}; }
        [[VL_ON_AVX2]] friend M operator>(I a, I b) { return {_mm256_cmpgt_epi32(a.v, b.v)}; }
        // AVX2 compares ints only for equal and greater-than, so a < b is taken as b > a.
        [[VL_ON_AVX2]] friend M operator<(I a, I b) { return {_mm256_cmpgt_epi32(b.v, a.v)}; }
        [[VL_ON_AVX2]] friend M operator>=(I a, I b) {
            // a >= b is not (b > a): the greater-than result with every bit turned over by the xor
            // with all ones.
            return {_mm256_xor_si256(_mm256_cmpgt_epi32(b.v, a.v), _mm256_set1_epi32(-1))};
        }
        [[VL_ON_AVX2]] friend I Min(I a, I b) { return {_mm256_min_epi32(a.v, b.v)}; }
        [[VL_ON_AVX2]] friend I Max(I a, I b) { return {_mm256_max_epi32(a.v, b.v)}; }
        [[VL_ON_AVX2]] friend I Select(M m, I a, I b) {
            // blendv_ps picks by each mask lane's sign bit, through float casts of the ints, so an
            // all-ones lane takes a.
            return {_mm256_castps_si256(
                _mm256_blendv_ps(_mm256_castsi256_ps(b.v), _mm256_castsi256_ps(a.v), _mm256_castsi256_ps(m.v)))};
        }
        [[VL_ON_AVX2]] static I Gather(const std::int32_t* base, I index, M m, I fallback) {
            // The argument order differs from AVX-512: base before index, then the mask, whose
            // sign bits choose the lanes, then the scale.
            return {_mm256_mask_i32gather_epi32(fallback.v, base, index.v, m.v, 4)};
        }
        [[VL_ON_AVX2]] static I Gather(const std::uint32_t* base, I index, M m, I fallback) {
            return {_mm256_mask_i32gather_epi32(fallback.v, reinterpret_cast<const int*>(base), index.v, m.v, 4)};
        }
        [[VL_ON_AVX2]] static I GatherBytes(const void* base, I offset, M m) {
            // Scale 1: offset counts bytes, and four are read from base + offset in each lane of
            // m.
            return {_mm256_mask_i32gather_epi32(_mm256_setzero_si256(), static_cast<const int*>(base), offset.v, m.v, 1)};
        }
        [[VL_ON_AVX2]] static I LoadQuarters(const std::int32_t* p, const int* at) {
            // Eight lanes take only two quarters: at[0] fills lanes 0 to 3 and at[1] lanes 4 to 7,
            // while at[2] and at[3] are not read. _mm256_set_m128i names the high half first.
            return {_mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at[1])),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at[0])))};
        }
        [[VL_ON_AVX2]] std::int32_t Lane(int i) const {
            // permutevar8x32 uses only the low three bits of i, so Lane(9) reads lane 1.
            return _mm_cvtsi128_si32(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(i))));
        }
        template <int Q>
        [[VL_ON_AVX2]] void StoreQuarter(std::int32_t* p, M m) const {
            // Q is 0 or 1; the mask's quarter matches the value's, so p[k] is written where lane
            // 4Q + k is set.
            _mm_maskstore_epi32(p, _mm256_extracti128_si256(m.v, Q), _mm256_extracti128_si256(v, Q));
        }
    };

    struct F {
        __m256 v;
        [[VL_ON_AVX2]] static F Load(const float* p) { return {_mm256_loadu_ps(p)}; }
        [[VL_ON_AVX2]] static F Splat(float x) { return {_mm256_set1_ps(x)}; }
        [[VL_ON_AVX2]] void Store(float* p) const { _mm256_storeu_ps(p, v); }
        [[VL_ON_AVX2]] void Store(float* p, M m) const { _mm256_maskstore_ps(p, m.v, v); }
        [[VL_ON_AVX2]] friend F operator+(F a, F b) { return {_mm256_add_ps(a.v, b.v)}; }
        [[VL_ON_AVX2]] friend F operator-(F a, F b) { return {_mm256_sub_ps(a.v, b.v)}; }
        [[VL_ON_AVX2]] friend F operator*(F a, F b) { return {_mm256_mul_ps(a.v, b.v)}; }
        [[VL_ON_AVX2]] friend F operator/(F a, F b) { return {_mm256_div_ps(a.v, b.v)}; }
        // -0.0f has only the sign bit set, so the xor turns the sign over as Lanes16's does.
        [[VL_ON_AVX2]] friend F operator-(F a) { return {_mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f))}; }
        [[VL_ON_AVX2]] friend F Sqrt(F a) { return {_mm256_sqrt_ps(a.v)}; }
        // floor_ps rounds toward minus infinity, as Lanes16's Floor does.
        [[VL_ON_AVX2]] friend F Floor(F a) { return {_mm256_floor_ps(a.v)}; }
        [[VL_ON_AVX2]] friend M operator<(F a, F b) { return Compare<_CMP_LT_OQ>(a, b); }
        [[VL_ON_AVX2]] friend M operator>(F a, F b) { return Compare<_CMP_GT_OQ>(a, b); }
        [[VL_ON_AVX2]] friend M operator>=(F a, F b) { return Compare<_CMP_GE_OQ>(a, b); }
        [[VL_ON_AVX2]] friend M operator==(F a, F b) { return Compare<_CMP_EQ_OQ>(a, b); }
        [[VL_ON_AVX2]] friend M operator!=(F a, F b) { return Compare<_CMP_NEQ_UQ>(a, b); }
        [[VL_ON_AVX2]] friend F Select(M m, F a, F b) { return {_mm256_blendv_ps(b.v, a.v, _mm256_castsi256_ps(m.v))}; }
        // As in Lanes16, NaN and lanes beyond the range of int give INT32_MIN.
        [[VL_ON_AVX2]] friend I Truncate(F a) { return {_mm256_cvttps_epi32(a.v)}; }
        [[VL_ON_AVX2]] static F From(I a) { return {_mm256_cvtepi32_ps(a.v)}; }
        [[VL_ON_AVX2]] static F Gather(const float* base, I index, M m, F fallback) {
            // The mask is cast to floats, the form this gather takes; lanes off m keep fallback.
            return {_mm256_mask_i32gather_ps(fallback.v, base, index.v, _mm256_castsi256_ps(m.v), 4)};
        }
        template <int Q>
        [[VL_ON_AVX2]] void StoreQuarter(float* p, M m) const {
            _mm_maskstore_ps(p, _mm256_extracti128_si256(m.v, Q), _mm256_extractf128_ps(v, Q));
        }
        // As I::LoadQuarters: only at[0] and at[1] are read.
        [[VL_ON_AVX2]] static F LoadQuarters(const float* p, const int* at) {
            return {_mm256_set_m128(_mm_loadu_ps(p + at[1]), _mm_loadu_ps(p + at[0]))};
        }

    private:
        template <int Predicate>
        [[VL_ON_AVX2]] static M Compare(F a, F b) {
            // Predicate is a template argument because _mm256_cmp_ps needs an immediate; the float
            // result is reinterpreted as all-ones mask lanes.
            return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, Predicate))};
        }
    };

    struct A {
        // Two 256-bit registers of four 64-bit addresses each: half[0] holds lanes 0 to 3, half[1]
        // lanes 4 to 7.
        __m256i half[2];
        [[VL_ON_AVX2]] static A Gather(const std::int64_t* table, I index, M m) {
            A a;
            for (int h = 0; h < 2; ++h) {
                const __m128i part = h == 0 ? _mm256_castsi256_si128(index.v) : _mm256_extracti128_si256(index.v, 1);
                const __m128i mask = h == 0 ? _mm256_castsi256_si128(m.v) : _mm256_extracti128_si256(m.v, 1);
                // The 32-bit mask lanes are sign-extended to 64 bits so that each 64-bit gather
                // slot has its own all-ones or zero mask; scale 8 counts int64 entries.
                a.half[h] = _mm256_mask_i32gather_epi64(_mm256_setzero_si256(), reinterpret_cast<const long long*>(table),
                                                        part, _mm256_cvtepi32_epi64(mask), 8);
            }
            return a;
        }
        [[VL_ON_AVX2]] A Plus(I a, I b, I c) const {
            A sum;
            // As Lanes16::A::Plus: exact 64-bit products of the sign-extended ints, plus c x 4.
            for (int h = 0; h < 2; ++h)
                sum.half[h] = _mm256_add_epi64(_mm256_add_epi64(half[h], _mm256_mul_epi32(Wide(a, h), Wide(b, h))),
                                               _mm256_slli_epi64(Wide(c, h), 2));
            return sum;
        }
        [[VL_ON_AVX2]] static __m256i Wide(I x, int h) {
            // Lanes 4h to 4h + 3, sign-extended to 64 bits.
            return _mm256_cvtepi32_epi64(h == 0 ? _mm256_castsi256_si128(x.v) : _mm256_extracti128_si256(x.v, 1));
        }
        [[VL_ON_AVX2]] I Load4(M m) const {
            // A null base with scale 1 makes each 64-bit lane an absolute address; the mask's low
            // four lanes go with half[0] and its high four with half[1].
            const __m128i low = _mm256_mask_i64gather_epi32(_mm_setzero_si128(), nullptr, half[0],
                                                            _mm256_castsi256_si128(m.v), 1);
            const __m128i high = _mm256_mask_i64gather_epi32(_mm_setzero_si128(), nullptr, half[1],
                                                             _mm256_extracti128_si256(m.v, 1), 1);
            // _mm256_set_m128i takes the high half first, so lanes 0 to 3 come from half[0].
            return {_mm256_set_m128i(high, low)};
        }
    };
};

}  // namespace vl

#endif  // VL_WIDE_LANES
