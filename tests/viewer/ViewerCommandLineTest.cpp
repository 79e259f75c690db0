/*
 * Checks the viewer's command-line parsing against a table of argument lists. Each row says
 * whether the viewer should start and which window handle and process id it should read. A second
 * test covers the decimal-only integer parser that those values go through.
 */
#include "viewer/ViewerCommandLine.h"

#include <gtest/gtest.h>

using namespace vl;

TEST(ViewerCommandLine, StartsOnlyWithBothDecimalValues) {
    struct Case {
        std::vector<std::string> args;
        bool starts;
        int handle, process;
    };
    // A row starts only when both values are present, plain decimal and within int range. One
    // trailing bare word is accepted, but a trailing option or two extra words are not.
    const Case cases[] = {
        {{"VLApp", "-h", "123", "-p", "456"}, true, 123, 456},
        {{"VLApp", "-h123", "-p456"}, true, 123, 456},  // the form the extension uses
        {{"VLApp", "-p", "456", "-h", "123"}, true, 123, 456},
        {{"VLApp", "--windowhandle=7", "--processid=9"}, true, 7, 9},
        {{"VLApp", "-h", "3", "-p", "4", "dummy"}, true, 3, 4},
        {{"VLApp", "-h", "123"}, false, 0, 0},
        {{"VLApp", "-p", "456"}, false, 0, 0},
        {{"VLApp"}, false, 0, 0},
        {{"VLApp", "-h", "abc", "-p", "1"}, false, 0, 0},
        {{"VLApp", "-h", "1", "-p", "2x"}, false, 0, 0},
        {{"VLApp", "-h", "0x10", "-p", "1"}, false, 0, 0},
        {{"VLApp", "-h", "", "-p", "1"}, false, 0, 0},
        {{"VLApp", "-h", "99999999999", "-p", "1"}, false, 0, 0},
        {{"VLApp", "-h", "1", "-p", "2", "-x"}, false, 0, 0},
        {{"VLApp", "-h", "1", "-p", "2", "a", "b"}, false, 0, 0},
    };
    for (const auto& c : cases) {
        std::string line;
        // The arguments are joined only so that a failing assertion names its case.
        for (const auto& a : c.args) line += a + " ";
        const auto parsed = ParseViewerCommandLine(c.args, false);
        ASSERT_EQ(parsed.has_value(), c.starts) << line;
        if (parsed) {
            EXPECT_EQ(parsed->windowHandle, c.handle) << line;
            EXPECT_EQ(parsed->processId, c.process) << line;
        }
    }
}

TEST(ViewerCommandLine, DecimalIntegersOnly) {
    EXPECT_EQ(ParseDecimalInt("0"), 0);
    EXPECT_EQ(ParseDecimalInt("-12"), -12);
    EXPECT_EQ(ParseDecimalInt("2147483647"), 2147483647);
    // Each rejected text breaks one rule: a plus sign or doubled minus, surrounding spaces, a
    // fraction, one past the int maximum, or non-ASCII digits.
    for (const char* bad : {"", "+1", " 1", "1 ", "1.0", "2147483648", "--1", "١٢"})
        EXPECT_FALSE(ParseDecimalInt(bad).has_value()) << bad;
}
