#pragma once
// Reading the Ruby arguments of the interface's methods and the results of the
// host's callbacks into plain numbers and texts. Every read that can raise runs
// under Protect (RubyBoundary.h); arrays are measured before they are read.

#include <ruby.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vl::ruby {

// An Integer (or a Float, truncated) of a 32-bit field; RangeError when it does not fit.
std::int32_t ToInt32(VALUE v);
// A packed 32-bit word: signed or unsigned 32-bit values give the same bits (a
// material word with a back material of 32768 or more is positive in Ruby).
std::int32_t ToWord32(VALUE v);
float ToFloat(VALUE v);
// The bytes of a String (to_str conversions allowed).
std::string ToBytes(VALUE v);

// Raises TypeError unless v is an Array; returns its length.
long ArrayLength(VALUE v);
// Raises ArgumentError (naming what) when the array holds fewer than count elements.
void RequireLength(VALUE array, long count, const char* what);
// Elements first .. first + count - 1 as floats or int32, each as ToFloat or
// ToInt32 reads it (Floats and Fixnums without a call into Ruby).
void ReadFloats(VALUE array, long first, long count, float* out);
void ReadInt32s(VALUE array, long first, long count, std::int32_t* out);
// count triangles of 4 elements from the start: three ToInt32 indices and a ToWord32 material word.
void ReadTriangles(VALUE array, long count, std::int32_t* out);
// Element i (nil past the end).
VALUE Element(VALUE array, long i);

}  // namespace vl::ruby
