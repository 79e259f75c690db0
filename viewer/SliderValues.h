#pragma once
// The arithmetic between the lighting panel's sliders, their text fields and the
// renderer's values. All of it in single precision: a stored 0.29 must come back
// as slider position 29, which double arithmetic (28.999...) would not give.

#include <optional>
#include <string>

namespace vl {

// One slider: its range, the divisor that turns a position into a value, and
// whether its field shows the position itself (a percentage) or the value.
struct SliderScale {
    int minimum;
    int maximum;
    int scale;
    bool positionText;
};

inline constexpr SliderScale kSunSlider{1, 50, 10, false};
inline constexpr SliderScale kAmbientSlider{1, 60, 20, false};
inline constexpr SliderScale kPointSlider{1, 50, 10, false};
inline constexpr SliderScale kLemSlider{1, 100, 10, false};
inline constexpr SliderScale kBrightnessSlider{-100, 100, 100, true};
inline constexpr SliderScale kContrastSlider{-100, 100, 100, true};
inline constexpr SliderScale kGammaSlider{1, 30, 10, false};

float SliderValue(int position, int scale);
// value x scale, truncated toward zero; a value within a rounding error of a
// position gives that position, so every position comes back from its value.
int SliderPosition(float value, int scale);
// "%.1f" of the value, whatever the locale.
std::string OneDecimalText(float value);
// What the field shows for a value: the slider position ("%d") or the value ("%.1f").
std::string FieldText(const SliderScale& slider, float value);
// The value typed into a field, clamped to the slider's range: a base-10 integer
// position for position fields, a decimal number otherwise. Nothing when the text
// is not such a number (surrounding blanks are allowed).
std::optional<float> ParseFieldText(const SliderScale& slider, const std::string& text);

}  // namespace vl
