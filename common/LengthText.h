#pragma once
// Lengths typed by the user (eye height): metric units, feet and inches, fractions.
// Independent of the user's locale: "." is always the decimal point.

#include <string>
#include <string_view>

namespace vl {

// "70.0\"" for 70: one decimal and an inch mark.
std::string FormatInches(double inches);

// "3/4", "1 1/2", "2.5"; -1 on failure (callers accept only results >= 0).
double ParseNumberOrFraction(std::string_view text);

// "70", "5'10\"", "180cm", "1.8 m", "25.4mm", "5' 1/2\"". On failure returns false
// and leaves inches unchanged. Negative lengths fail.
bool ParseLength(std::string_view text, double& inches);

}  // namespace vl
