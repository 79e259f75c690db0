#include "extension/RubyArguments.h"

#include "extension/RubyBoundary.h"

namespace vl::ruby {

std::int32_t ToInt32(VALUE v) {
    long value = 0;
    Protect([&] { value = FIXNUM_P(v) ? FIX2LONG(v) : rb_num2long(v); });
    return static_cast<std::int32_t>(value);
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
