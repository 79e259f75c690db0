#pragma once
// The 10-byte extended-precision number of the presets stream: IEEE 754 80-bit
// extended, most significant byte first (sign and 15-bit exponent, then the
// 64-bit significand with its explicit integer bit).

#include <array>
#include <cstdint>

namespace vl {

using ExtendedBytes = std::array<std::uint8_t, 10>;

// Exact for every finite double. Zero is ten zero bytes (the sign of -0 is kept);
// an infinity is exponent 0x7FFF with a zero significand, as older streams hold it;
// a NaN keeps a non-zero significand so that it never reads back as an infinity.
ExtendedBytes EncodeExtended(double value);
// Values beyond the double range become infinities or zeros; exponent 0x7FFF
// reads as an infinity when its fraction bits are zero, else as a NaN.
double DecodeExtended(const std::uint8_t* bytes);

}  // namespace vl
