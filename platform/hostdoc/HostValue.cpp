/*
 * Reads a HostValue by testing each variant alternative with std::get_if, so the stored type, not
 * the caller, picks the conversion; anything unmatched (a text or empty) falls through to zero,
 * false or an empty text.
 */
#include "platform/hostdoc/HostValue.h"

#include <cmath>
#include <limits>

namespace vl::host {

double HostValue::AsNumber() const {
    if (auto* d = std::get_if<double>(&value_)) return *d;
    if (auto* i = std::get_if<std::int32_t>(&value_)) return *i;
    if (auto* b = std::get_if<bool>(&value_)) return *b ? 1.0 : 0.0;
    return 0.0;
}

bool HostValue::AsFlag() const {
    // NaN compares unequal to 0.0, so without the isnan test a NaN would read as true.
    if (auto* d = std::get_if<double>(&value_)) return *d != 0.0 && !std::isnan(*d);
    if (auto* i = std::get_if<std::int32_t>(&value_)) return *i != 0;
    if (auto* b = std::get_if<bool>(&value_)) return *b;
    return false;
}

std::int32_t HostValue::AsInt32() const {
    if (auto* i = std::get_if<std::int32_t>(&value_)) return *i;
    if (auto* b = std::get_if<bool>(&value_)) return *b ? 1 : 0;
    if (auto* d = std::get_if<double>(&value_)) {
        if (std::isnan(*d)) return 0;
        constexpr double lo = std::numeric_limits<std::int32_t>::min();
        constexpr double hi = std::numeric_limits<std::int32_t>::max();
        // The clamp comes before the cast because converting a double outside the int32 range is
        // undefined behaviour; 3e9 becomes 2147483647 and -2.7 becomes -2.
        return static_cast<std::int32_t>(std::trunc(std::fmin(std::fmax(*d, lo), hi)));
    }
    return 0;
}

std::string HostValue::AsText() const {
    if (auto* s = std::get_if<std::string>(&value_)) return *s;
    return {};
}

}  // namespace vl::host
