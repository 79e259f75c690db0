/*
 * Implements the SFMT generator on 624 32-bit words, viewed as 156 128-bit words. Seeding fills
 * the words and ends with period certification; Refill then regenerates every word in place, and
 * Next reads them one at a time. Both seeding functions set the index to 624, so the first Next
 * call refills before it reads anything.
 */
#include "renderer/Sfmt19937.h"

#include <algorithm>

namespace vl {
namespace {

constexpr int kN = 156;  // 128-bit words
constexpr int kPos1 = 122;
constexpr int kSl1 = 18;
constexpr int kSl2 = 1;  // in bytes
constexpr int kSr1 = 11;
constexpr int kSr2 = 1;  // in bytes
constexpr std::uint32_t kMask[4] = {0xdfffffefU, 0xddfecb7fU, 0xbffaffffU, 0xbffffff6U};
constexpr std::uint32_t kParity[4] = {0x00000001U, 0x00000000U, 0x00000000U, 0x13c9e684U};

struct W128 {
    std::uint32_t u[4];
};

// 128-bit shifts by whole bytes, on little-endian word order as the reference code.
inline W128 ShiftLeft128(const W128& in, int bytes) {
    // Only ever called with one byte (kSl2 or kSr2), so the shift is 8 and the carry between the
    // 64-bit halves uses a shift of 56.
    const unsigned shift = static_cast<unsigned>(bytes) * 8;
    const std::uint64_t th = (static_cast<std::uint64_t>(in.u[3]) << 32) | in.u[2];
    const std::uint64_t tl = (static_cast<std::uint64_t>(in.u[1]) << 32) | in.u[0];
    std::uint64_t oh = th << shift;
    const std::uint64_t ol = tl << shift;
    oh |= tl >> (64 - shift);
    return W128{{static_cast<std::uint32_t>(ol), static_cast<std::uint32_t>(ol >> 32),
                 static_cast<std::uint32_t>(oh), static_cast<std::uint32_t>(oh >> 32)}};
}

inline W128 ShiftRight128(const W128& in, int bytes) {
    const unsigned shift = static_cast<unsigned>(bytes) * 8;
    const std::uint64_t th = (static_cast<std::uint64_t>(in.u[3]) << 32) | in.u[2];
    const std::uint64_t tl = (static_cast<std::uint64_t>(in.u[1]) << 32) | in.u[0];
    const std::uint64_t oh = th >> shift;
    std::uint64_t ol = tl >> shift;
    ol |= th << (64 - shift);
    return W128{{static_cast<std::uint32_t>(ol), static_cast<std::uint32_t>(ol >> 32),
                 static_cast<std::uint32_t>(oh), static_cast<std::uint32_t>(oh >> 32)}};
}

inline W128 Load(const std::uint32_t* p) { return W128{{p[0], p[1], p[2], p[3]}}; }

// r = a ^ (a << 8 x SL2) ^ ((b >> SR1) & mask) ^ (c >> 8 x SR2) ^ (d << SL1), on 128-bit words.
inline void Recursion(std::uint32_t* r, const W128& a, const W128& b, const W128& c, const W128& d) {
    const W128 x = ShiftLeft128(a, kSl2);
    const W128 y = ShiftRight128(c, kSr2);
    for (int i = 0; i < 4; ++i) {
        r[i] = a.u[i] ^ x.u[i] ^ ((b.u[i] >> kSr1) & kMask[i]) ^ y.u[i] ^ (d.u[i] << kSl1);
    }
}

inline std::uint32_t Func1(std::uint32_t x) { return (x ^ (x >> 27)) * 1664525U; }
inline std::uint32_t Func2(std::uint32_t x) { return (x ^ (x >> 27)) * 1566083941U; }

}  // namespace

void Sfmt19937::Seed(std::uint32_t seed) {
    state_[0] = seed;
    for (int i = 1; i < kWords; ++i) {
        state_[i] = 1812433253U * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
    }
    // With the index at the end, the seeded words themselves are never returned; the first Next
    // call replaces them by a Refill.
    index_ = kWords;
    CertifyPeriod();
}

void Sfmt19937::SeedByArray(const std::uint32_t* key, int keyLength) {
    const int size = kWords;
    const int lag = 11;  // for size 624
    const int mid = (size - lag) / 2;
    std::fill(state_, state_ + kWords, 0x8b8b8b8bU);
    // For example, keyLength 3 gives count 624, then 623 after the first step. So 3 key steps and
    // 620 padding steps follow, and every key word is mixed at least once.
    int count = std::max(keyLength + 1, size);
    std::uint32_t r = Func1(state_[0] ^ state_[mid] ^ state_[size - 1]);
    state_[mid] += r;
    r += static_cast<std::uint32_t>(keyLength);
    state_[mid + lag] += r;
    state_[0] = r;
    --count;
    int i = 1;
    int j = 0;
    for (; j < count && j < keyLength; ++j) {
        r = Func1(state_[i] ^ state_[(i + mid) % size] ^ state_[(i + size - 1) % size]);
        state_[(i + mid) % size] += r;
        r += key[j] + static_cast<std::uint32_t>(i);
        state_[(i + mid + lag) % size] += r;
        state_[i] = r;
        i = (i + 1) % size;
    }
    for (; j < count; ++j) {
        r = Func1(state_[i] ^ state_[(i + mid) % size] ^ state_[(i + size - 1) % size]);
        state_[(i + mid) % size] += r;
        r += static_cast<std::uint32_t>(i);
        state_[(i + mid + lag) % size] += r;
        state_[i] = r;
        i = (i + 1) % size;
    }
    // A final 624 steps continue from where i stopped, using Func2 and XOR where the earlier loops
    // used Func1 and addition.
    for (j = 0; j < size; ++j) {
        r = Func2(state_[i] + state_[(i + mid) % size] + state_[(i + size - 1) % size]);
        state_[(i + mid) % size] ^= r;
        r -= static_cast<std::uint32_t>(i);
        state_[(i + mid + lag) % size] ^= r;
        state_[i] = r;
        i = (i + 1) % size;
    }
    index_ = kWords;
    CertifyPeriod();
}

void Sfmt19937::CertifyPeriod() {
    std::uint32_t inner = 0;
    // This is the parity of the masked first four words. Folding by 16, 8, 4, 2 and 1 leaves the
    // XOR of all 32 bits in bit 0, and odd parity leaves the state untouched.
    for (int i = 0; i < 4; ++i) inner ^= state_[i] & kParity[i];
    for (int i = 16; i > 0; i >>= 1) inner ^= inner >> i;
    if (inner & 1) return;
    // Otherwise the code flips the lowest state bit that matches a set kParity bit, scanning word
    // 0 first. That one flip makes the parity odd.
    for (int i = 0; i < 4; ++i) {
        std::uint32_t work = 1;
        for (int j = 0; j < 32; ++j) {
            if (work & kParity[i]) {
                state_[i] ^= work;
                return;
            }
            work <<= 1;
        }
    }
}

void Sfmt19937::Refill() {
    // r1 and r2 start as the last two 128-bit words from before this pass; afterwards they follow
    // the two words most recently written.
    W128 r1 = Load(state_ + 4 * (kN - 2));
    W128 r2 = Load(state_ + 4 * (kN - 1));
    for (int i = 0; i < kN; ++i) {
        // kN - kPos1 is 34. Words 0 to 33 pair with words 122 to 155, which this pass has not yet
        // rewritten; words 34 onward pair with words 0 to 121, which it has already rewritten.
        const int partner = i < kN - kPos1 ? i + kPos1 : i + kPos1 - kN;
        std::uint32_t* word = state_ + 4 * i;
        Recursion(word, Load(word), Load(state_ + 4 * partner), r1, r2);
        r1 = r2;
        r2 = Load(word);
    }
    index_ = 0;
}

}  // namespace vl
