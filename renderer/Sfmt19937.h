#pragma once
// SIMD-oriented Fast Mersenne Twister, Mersenne exponent 19937, standard parameters,
// written from the published algorithm (portable 32-bit form, same outputs).

#include <cstdint>

namespace vl {

class Sfmt19937 {
public:
    static constexpr int kWords = 624;

    explicit Sfmt19937(std::uint32_t seed = 1234) { Seed(seed); }

    // init_gen_rand: the first word is the seed, each next word 1812433253 x
    // (previous ^ (previous >> 30)) + index; then period certification.
    void Seed(std::uint32_t seed);
    // init_by_array, for generators keyed by several numbers (per-tile streams).
    void SeedByArray(const std::uint32_t* key, int keyLength);
    // Regenerates all 624 words; the read index becomes 0.
    void Refill();

    std::uint32_t Next() {
        if (index_ >= kWords) Refill();
        return state_[index_++];
    }
    // (next word + 0.5) x 2^-32: strictly between 0 and 1.
    double RandomUnit() { return (static_cast<double>(Next()) + 0.5) * (1.0 / 4294967296.0); }
    // 2 x RandomUnit - 1.
    double RandomSigned() { return 2.0 * RandomUnit() - 1.0; }

    int Index() const { return index_; }

private:
    void CertifyPeriod();

    std::uint32_t state_[kWords];
    int index_ = kWords;
};

}  // namespace vl
