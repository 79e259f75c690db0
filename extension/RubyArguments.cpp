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

namespace {

// Reads elements first .. first + count - 1 with take(element, i), which answers
// false for a value it cannot read without calling Ruby; those go to convert(element,
// i). The numbers are read straight from the array's storage until a conversion runs
// Ruby code, which may change the array: then its storage is looked up again.
template <typename Take, typename Convert>
void ReadElements(VALUE array, long first, long count, Take take, Convert convert) {
    long i = 0;
    while (i < count) {
        const long length = RARRAY_LEN(array);
        const VALUE* elements = RARRAY_CONST_PTR(array);
        for (; i < count && first + i < length; ++i) {
            if (!take(elements[first + i], i)) break;
        }
        if (i < count) {
            convert(rb_ary_entry(array, first + i), i);  // nil past the end, which raises
            ++i;
        }
    }
}

// A Float or a Fixnum as rb_num2dbl reads it, narrowed as ToFloat narrows it.
bool TakeFloat(VALUE v, float& out) {
    if (RB_FLOAT_TYPE_P(v)) {
        out = static_cast<float>(RFLOAT_VALUE(v));
        return true;
    }
    if (FIXNUM_P(v)) {
        out = static_cast<float>(static_cast<double>(FIX2LONG(v)));
        return true;
    }
    return false;
}

template <long long Low, long long High>
bool TakeFixnum(VALUE v, std::int32_t& out, const char* field) {
    if (!FIXNUM_P(v)) return false;
    const long long value = FIX2LONG(v);
    if (value < Low || value > High) OutOfRange(value, field);
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return true;
}

}  // namespace

void ReadFloats(VALUE array, long first, long count, float* out) {
    ReadElements(
        array, first, count, [out](VALUE v, long i) { return TakeFloat(v, out[i]); },
        [out](VALUE v, long i) { out[i] = ToFloat(v); });
}

void ReadInt32s(VALUE array, long first, long count, std::int32_t* out) {
    ReadElements(
        array, first, count,
        [out](VALUE v, long i) { return TakeFixnum<INT32_MIN, INT32_MAX>(v, out[i], "a 32-bit field"); },
        [out](VALUE v, long i) { out[i] = ToInt32(v); });
}

void ReadTriangles(VALUE array, long count, std::int32_t* out) {
    ReadElements(
        array, 0, count * 4,
        [out](VALUE v, long i) {
            return i % 4 == 3 ? TakeFixnum<INT32_MIN, UINT32_MAX>(v, out[i], "a 32-bit word")
                              : TakeFixnum<INT32_MIN, INT32_MAX>(v, out[i], "a 32-bit field");
        },
        [out](VALUE v, long i) { out[i] = i % 4 == 3 ? ToWord32(v) : ToInt32(v); });
}

}  // namespace vl::ruby
