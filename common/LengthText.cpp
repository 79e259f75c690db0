/*
 * Turns typed lengths into inches and inches back into text. ParseLength trims the input and picks
 * a path by what it finds first: a metric unit sends the number before it to ParseMetric, text
 * with no mark is read as plain inches, and foot or inch marks split the text into a feet part and
 * an inches part. Numbers go through ParseNumberOrFraction, which splits on blanks and accepts a
 * decimal, a fraction, or a decimal followed by a fraction. It answers -1 when none of these fits,
 * so every caller tests for a value of at least zero.
 */
#include "LengthText.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace vl {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// Answers an empty view when s holds only blanks, otherwise the span from the first to the last
// non-blank character.
std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// The whole text must be a finite decimal number.
std::optional<double> ParseDecimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Rejects a partial read such as "2.5x", where from_chars stops before the end, and "inf" or
    // "nan", which from_chars reads but which are not finite.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<long long> ParseWhole(std::string_view s) {
    if (s.empty()) return std::nullopt;
    long long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// "a/b" with whole a and b, b not 0.
std::optional<double> ParseFraction(std::string_view s) {
    // Only the first slash splits, so "1/2/3" leaves "2/3" for the denominator, which ParseWhole
    // rejects.
    const size_t slash = s.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto a = ParseWhole(s.substr(0, slash));
    const auto b = ParseWhole(s.substr(slash + 1));
    if (!a || !b || *b == 0) return std::nullopt;
    // "3/4" gives 0.75.
    return static_cast<double>(*a) / static_cast<double>(*b);
}

// Splits on runs of blanks: "1  1/2" gives "1" and "1/2", and blank-only text gives no tokens.
std::vector<std::string_view> Tokens(std::string_view s) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < s.size()) {
        const size_t start = s.find_first_not_of(kBlanks, i);
        if (start == std::string_view::npos) break;
        const size_t end = s.find_first_of(kBlanks, start);
        // end is npos for the last token, so the substring runs to the end of s.
        tokens.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        i = end == std::string_view::npos ? s.size() : end;
    }
    return tokens;
}

// Text before the first occurrence of unit, scaled to inches.
bool ParseMetric(std::string_view text, size_t unitAt, double unitsPerInch, double& inches) {
    // Only the text before the unit is read: "180cm" reads "180" and "1.8 m" reads "1.8 ".
    const double value = ParseNumberOrFraction(text.substr(0, unitAt));
    // Written as !(value >= 0) so that the -1 failure value is rejected.
    if (!(value >= 0)) return false;
    // unitsPerInch is how many units make an inch, so 180 / 2.54 gives about 70.87 inches.
    inches = value / unitsPerInch;
    return true;
}

}  // namespace

std::string FormatInches(double inches) {
    char buffer[64];
    // One byte is held back for the NUL written below; 70 gives "70.0".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer - 1, inches, std::chars_format::fixed, 1);
    if (ec != std::errc()) return "\"";
    *end = '\0';
    return std::string(buffer) + "\"";
}

double ParseNumberOrFraction(std::string_view text) {
    const std::vector<std::string_view> tokens = Tokens(text);
    std::optional<double> result;
    // A token with a slash is read as a fraction and any other token as a decimal: "3/4" gives
    // 0.75 and "2.5" gives 2.5.
    if (tokens.size() == 1) {
        result = tokens[0].find('/') != std::string_view::npos ? ParseFraction(tokens[0]) : ParseDecimal(tokens[0]);
    } else if (tokens.size() == 2) {
        const auto whole = ParseDecimal(tokens[0]);
        const auto fraction = ParseFraction(tokens[1]);
        if (whole && fraction) result = *whole + *fraction;
    }
    // Any other token count, including none, fails with -1.
    return result ? *result : -1.0;
}

bool ParseLength(std::string_view input, double& inches) {
    const std::string_view text = Trim(input);
    if (text.empty()) return false;

    // "mm" and "cm" are tested before a lone 'm', since each contains an 'm' that would otherwise
    // be read as metres.
    if (const size_t at = text.find("mm"); at != std::string_view::npos) return ParseMetric(text, at, 25.4, inches);
    if (const size_t at = text.find("cm"); at != std::string_view::npos) return ParseMetric(text, at, 2.54, inches);
    // 0.0254 metres make an inch, so "1.8 m" gives 1.8 / 0.0254, about 70.87 inches.
    if (const size_t at = text.find('m'); at != std::string_view::npos) return ParseMetric(text, at, 0.0254, inches);

    const size_t foot = text.find('\'');
    const size_t inch = text.find('"');
    // With no marks the whole text is inches: "70" gives 70.
    if (foot == std::string_view::npos && inch == std::string_view::npos) {
        const double value = ParseNumberOrFraction(text);
        if (!(value >= 0)) return false;
        inches = value;
        return true;
    }

    std::string_view feetText, inchText;
    // Only a foot mark: "5'" gives feet "5" and empty inches, so 60 inches.
    if (inch == std::string_view::npos) {
        feetText = text.substr(0, foot);
        inchText = text.substr(foot + 1);
    } else if (foot == std::string_view::npos) {
        inchText = text.substr(0, inch);
    } else if (foot < inch) {
        feetText = text.substr(0, foot);
        inchText = text.substr(foot + 1, inch - foot - 1);
    } else {
        // Inch mark first: "10\" 5'" gives inches "10" and feet " 5", which is trimmed below.
        inchText = text.substr(0, inch);
        feetText = text.substr(inch + 1, foot - inch - 1);
    }
    feetText = Trim(feetText);
    inchText = Trim(inchText);
    // A mark with no number at all is not a length.
    if (feetText.empty() && inchText.empty()) return false;

    double feet = 0;
    if (!feetText.empty()) {
        // Feet must be a plain decimal, not a fraction, and because ParseDecimal accepts a minus
        // sign the sign is checked here.
        const auto value = ParseDecimal(feetText);
        if (!value || *value < 0) return false;
        feet = *value;
    }
    double rest = 0;
    if (!inchText.empty()) {
        rest = ParseNumberOrFraction(inchText);
        if (!(rest >= 0)) return false;
    }
    // "5' 1/2\"" ends here as 5 * 12 + 0.5 = 60.5.
    inches = feet * 12 + rest;
    return true;
}

}  // namespace vl
