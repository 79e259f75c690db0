/*
 * Converts between integer slider positions, float values and field text. A value is the position
 * divided by the scale. SliderPosition turns a value back into a position, snapping to a whole
 * number within 0.001. Text is written and read with charconv, so the locale never matters, and
 * parsed values are clamped to the slider's range.
 */
#include "viewer/SliderValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace vl {
namespace {

std::string_view Trimmed(const std::string& text) {
    std::string_view view(text);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!view.empty() && blank(view.front())) view.remove_prefix(1);
    while (!view.empty() && blank(view.back())) view.remove_suffix(1);
    // from_chars takes no leading '+', so one is dropped; "+-5" keeps it and fails.
    if (view.size() > 1 && view.front() == '+' && view[1] != '-') view.remove_prefix(1);
    return view;
}

template <typename T>
std::optional<T> Parse(std::string_view view) {
    T value{};
    const char* end = view.data() + view.size();
    const auto [stop, error] = std::from_chars(view.data(), end, value);
    // The whole text must be used: "12x", or "1.5" read as a long, fails.
    if (view.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

float SliderValue(int position, int scale) {
    return static_cast<float>(position) / static_cast<float>(scale);
}

int SliderPosition(float value, int scale) {
    const float product = value * static_cast<float>(scale);
    if (!std::isfinite(product)) return 0;
    // Kept within int's range before the cast. For example, 0.29 at scale 100 gives 28.99999,
    // which snaps to 29, while 0.295 gives 29.5, which truncates to 29.
    const float bounded = std::clamp(product, -1.0e9f, 1.0e9f);
    // A value made from a position lands a rounding error off it (-0.59 x 100 gives
    // -58.99999): that is the position itself. Values truly between two positions truncate.
    const float nearest = std::nearbyint(bounded);
    if (std::fabs(bounded - nearest) < 1.0e-3f) return static_cast<int>(nearest);
    return static_cast<int>(bounded);
}

std::string OneDecimalText(float value) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    if (error != std::errc()) return "0.0";
    return std::string(text, end);
}

std::string FieldText(const SliderScale& slider, float value) {
    if (slider.positionText) return std::to_string(SliderPosition(value, slider.scale));
    return OneDecimalText(value);
}

std::optional<float> ParseFieldText(const SliderScale& slider, const std::string& text) {
    const std::string_view view = Trimmed(text);
    if (slider.positionText) {
        const auto position = Parse<long>(view);
        if (!position) return std::nullopt;
        // Clamped while still a long, so a large typed position becomes the maximum instead of
        // wrapping in the int.
        const long clamped = std::clamp<long>(*position, slider.minimum, slider.maximum);
        return SliderValue(static_cast<int>(clamped), slider.scale);
    }
    const auto number = Parse<double>(view);
    // NaN is refused because clamp would pass it through; infinities clamp to the ends. With
    // kSunSlider, "7" gives 5.0 and "0" gives 0.1.
    if (!number || std::isnan(*number)) return std::nullopt;
    const float low = SliderValue(slider.minimum, slider.scale);
    const float high = SliderValue(slider.maximum, slider.scale);
    return std::clamp(static_cast<float>(*number), low, high);
}

}  // namespace vl
