#include "extension/RubyArguments.h"

#include "extension/RubyBoundary.h"

#include <cstdint>
#include <string>

namespace vl::ruby {

namespace {

// Integers wider than 64 bits raise RangeError in rb_num2ll already.
long long ToInt64(VALUE v) {
    long long value = 0;
    Protect([&] { value = FIXNUM_P(v) ? FIX2LONG(v) : rb_num2ll(v); });
    return value;
}

[[noreturn]] void OutOfRange(long long value, const char* field) {
    throw RubyError{rb_eRangeError, "integer " + std::to_string(value) + " out of range of " + field};
}

}  // namespace

std::int32_t ToInt32(VALUE v) {
    const long long value = ToInt64(v);
    if (value < INT32_MIN || value > INT32_MAX) OutOfRange(value, "a 32-bit field");
    return static_cast<std::int32_t>(value);
}

std::int32_t ToWord32(VALUE v) {
    const long long value = ToInt64(v);
    if (value < INT32_MIN || value > UINT32_MAX) OutOfRange(value, "a 32-bit word");
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

float ToFloat(VALUE v) {
    double value = 0;
    Protect([&] { value = rb_num2dbl(v); });
    return static_cast<float>(value);
}

std::string ToBytes(VALUE v) {
    const char* data = nullptr;
    long size = 0;
    Protect([&] {
        VALUE s = rb_str_to_str(v);
        data = RSTRING_PTR(s);
        size = RSTRING_LEN(s);
        v = s;
    });
    std::string bytes(data, static_cast<std::size_t>(size));
    RB_GC_GUARD(v);
    return bytes;
}

long ArrayLength(VALUE v) {
    if (!RB_TYPE_P(v, T_ARRAY)) {
        VALUE klass = rb_obj_class(v);
        throw RubyError{rb_eTypeError, std::string("wrong argument type ") + rb_class2name(klass) + " (expected Array)"};
    }
    return RARRAY_LEN(v);
}

void RequireLength(VALUE array, long count, const char* what) {
    long length = ArrayLength(array);
    if (length < count) {
        throw RubyError{rb_eArgError, std::string(what) + ": array of " + std::to_string(length) + " elements, " +
                                          std::to_string(count) + " needed"};
    }
}

VALUE Element(VALUE array, long i) {
    return rb_ary_entry(array, i);
}

void ReadFloats(VALUE array, long first, long count, float* out) {
    for (long i = 0; i < count; ++i) out[i] = ToFloat(rb_ary_entry(array, first + i));
}

void ReadInt32s(VALUE array, long first, long count, std::int32_t* out) {
    for (long i = 0; i < count; ++i) out[i] = ToInt32(rb_ary_entry(array, first + i));
}

}  // namespace vl::ruby
