/*
 * Tests length text. Number-or-fraction parsing gives -1 on rejection. ParseLength reads feet,
 * inches, cm, m and mm into inches and leaves its output alone on failure. Formatting and parsing
 * keep a dot decimal under any numeric locale.
 */
#include "common/LengthText.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace vl;

TEST(LengthText, ParseNumberOrFractionTable) {
    // Rejected texts include division by zero, two bare numbers, text after a fraction, a decimal
    // numerator and the empty text.
    const std::pair<const char*, double> cases[] = {
        {"3/4", 0.75}, {"1 1/2", 1.5}, {"2.5", 2.5}, {" 7 ", 7},  {"1/0", -1},
        {"1 2", -1},   {"1 1/2 3", -1}, {"1.5/2", -1}, {"abc", -1}, {"", -1},
    };
    for (const auto& [text, expected] : cases) EXPECT_DOUBLE_EQ(ParseNumberOrFraction(text), expected) << text;
}

TEST(LengthText, ParseLengthTable) {
    // 180 cm is 180 / 2.54 = 70.866 inches and 25.4 mm is 1 inch; feet and inches may come in
    // either order.
    const std::pair<const char*, double> cases[] = {
        {"70", 70},         {"5'10\"", 70},        {"5'", 60},     {"10\"", 10},
        {"180cm", 70.86614173228347}, {"1.8 m", 70.86614173228347}, {"25.4mm", 1},
        {"5' 1/2\"", 60.5}, {"5' 10 1/2\"", 70.5}, {"10\"5'", 70}, {"  70  ", 70},
        {"5 ' 2\"", 62},
    };
    for (const auto& [text, expected] : cases) {
        double inches = -1;
        EXPECT_TRUE(ParseLength(text, inches)) << text;
        EXPECT_NEAR(inches, expected, 1e-9) << text;
    }
    // Units are case sensitive ("1.8 M"), and a minus sign anywhere fails.
    for (const char* text : {"abc", "", "   ", "-5", "1.8 M", "'", "\"", "-5'", "x'3\"", "5'-1\""}) {
        double inches = 42;
        EXPECT_FALSE(ParseLength(text, inches)) << text;
        EXPECT_EQ(inches, 42) << "output changed for " << text;
    }
}

TEST(LengthText, FormatAndParseIgnoreTheUserLocale) {
    // A comma-decimal locale must not change the texts; skip the switch where none is installed.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // Where this locale is missing, setlocale fails and the test runs under the current one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(FormatInches(70), "70.0\"");
    // One decimal place: 5.25 prints as 5.2.
    EXPECT_EQ(FormatInches(5.25), "5.2\"");
    double inches = 0;
    EXPECT_TRUE(ParseLength("2.5", inches));
    EXPECT_DOUBLE_EQ(inches, 2.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
}
