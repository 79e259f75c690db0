#pragma once
// The C library's rand as the light solver's sampling directions were first drawn
// with it: a linear congruential generator (multiplier 214013, increment 2531011)
// answering 15 bits (RAND_MAX 32767), starting from seed 1 as an unseeded rand
// does. Private to the solver, so its directions are the same on every system
// and no other code's use of rand moves them.

#include <cstdint>

namespace vl::lm {

class RuntimeRand {
public:
    static constexpr int kMax = 32767;

    explicit RuntimeRand(std::uint32_t seed = 1) : state_(seed) {}

    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t state_;
};

}  // namespace vl::lm
