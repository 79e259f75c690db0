#include "presets/ExtendedDouble.h"

#include <bit>
#include <cmath>
#include <limits>

namespace vl {
namespace {

constexpr int kBias = 16383;
constexpr std::uint16_t kExponentAllOnes = 0x7FFF;
constexpr std::uint64_t kIntegerBit = 0x8000000000000000ull;
constexpr std::uint64_t kQuietNan = 0xC000000000000000ull;

ExtendedBytes Pack(bool negative, std::uint16_t exponent, std::uint64_t significand) {
    ExtendedBytes out{};
    const std::uint16_t head = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | exponent);
    out[0] = static_cast<std::uint8_t>(head >> 8);
    out[1] = static_cast<std::uint8_t>(head);
    for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<std::uint8_t>(significand >> (56 - 8 * i));
    return out;
}

}  // namespace

ExtendedBytes EncodeExtended(double value) {
    const bool negative = std::signbit(value);
    if (std::isnan(value)) return Pack(negative, kExponentAllOnes, kQuietNan);
    if (std::isinf(value)) return Pack(negative, kExponentAllOnes, 0);
    if (value == 0.0) return Pack(negative, 0, 0);
    // value = mantissa * 2^exponent with mantissa in [0.5, 1): the integer bit is the
    // mantissa's first bit, so the extended exponent is exponent - 1. Subnormal
    // doubles are normal here.
    int exponent = 0;
    const double mantissa = std::frexp(std::fabs(value), &exponent);
    const auto significand = static_cast<std::uint64_t>(std::ldexp(mantissa, 64));
    return Pack(negative, static_cast<std::uint16_t>(exponent - 1 + kBias), significand);
}

double DecodeExtended(const std::uint8_t* bytes) {
    const std::uint16_t head = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
    const bool negative = (head & 0x8000) != 0;
    const int exponent = head & kExponentAllOnes;
    std::uint64_t significand = 0;
    for (int i = 0; i < 8; ++i) significand = (significand << 8) | bytes[2 + i];
    double magnitude;
    if (exponent == kExponentAllOnes) {
        magnitude = (significand & ~kIntegerBit) == 0 ? std::numeric_limits<double>::infinity()
                                                       : std::numeric_limits<double>::quiet_NaN();
    } else {
        // Denormals (exponent 0) scale as exponent 1 without the integer bit. The
        // conversion rounds the 64 bits once; ldexp is exact above the subnormals.
        const int scale = (exponent == 0 ? 1 : exponent) - kBias - 63;
        magnitude = std::ldexp(static_cast<double>(significand), scale);
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace vl
