/*
 * Tests text helpers. UTF-8 and UTF-16 conversion runs both ways, throwing a fixed error for bad
 * UTF-8 and replacing lone surrogates. Null and empty inputs give empty text. A case-insensitive
 * comparison must agree with its key. GUID text has a fixed shape.
 */
#include "common/TextConversion.h"

#include <gtest/gtest.h>

#include <regex>

using namespace vl;

TEST(TextConversion, RejectsInvalidUtf8WithFixedMessage) {
    const std::string cases[] = {
        "\xC3\x28",          // bad continuation
        "\xC0\xAF",          // overlong
        "\xED\xA0\x80",      // encoded surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xE2\x82",          // truncated
        "\x80",              // stray continuation
        "\xFF",
        "ok\xE0\x80\xAF",    // overlong three-byte form after valid text
    };
    // Every input must throw utf8_conversion_error with the same message, direction 1 and code
    // 1113, and a copy must keep them.
    for (const std::string& input : cases) {
        try {
            Utf8ToUtf16(input);
            // Reports only the byte count, not the bytes.
            ADD_FAILURE() << "accepted invalid input of " << input.size() << " bytes";
        } catch (const utf8_conversion_error& e) {
            EXPECT_STREQ(e.what(), "Invalid UTF-8 sequence found in input string.");
            EXPECT_EQ(e.direction(), 1);
            EXPECT_EQ(e.error_code(), 1113);
            const utf8_conversion_error copy = e;
            EXPECT_STREQ(copy.what(), e.what());
            EXPECT_EQ(copy.error_code(), 1113);
        }
    }
}

TEST(TextConversion, ConvertsValidTextBothWays) {
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82\xAC"), std::u16string(u"\u20AC"));
    // An embedded NUL is kept as a character, so three bytes give three units.
    EXPECT_EQ(Utf8ToUtf16(std::string("a\0b", 3)).size(), 3u);
    const std::u16string samples[] = {u"plain", u"Gr\u00FC\u00DFe \u20AC", u"\U0001F600 smile", std::u16string(u"nul\0in", 6)};
    // The round trips cover a character needing a surrogate pair and an embedded NUL.
    for (const auto& s : samples) EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(TextConversion, EmptyAndNullGiveEmpty) {
    EXPECT_TRUE(Utf8ToUtf16("").empty());
    EXPECT_TRUE(Utf16ToUtf8(u"").empty());
    // The Cstr forms accept a null pointer and give empty text.
    EXPECT_TRUE(Utf8ToUtf16Cstr(nullptr).empty());
    EXPECT_TRUE(Utf16ToUtf8Cstr(nullptr).empty());
    EXPECT_TRUE(Utf16ToUtf8Cstr(u"").empty());
    EXPECT_EQ(Utf16ToUtf8Cstr(u"abc"), "abc");
}

TEST(TextConversion, LoneSurrogateBecomesReplacementCharacter) {
    // A lone high or low surrogate becomes the replacement character, and its neighbours are kept.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xDC00), u'b'}), "a\xEF\xBF\xBD" "b");
}

// The set key agrees with the comparison in every case.
TEST(TextConversion, SameTextIgnoringCaseAndItsKey) {
    struct Case {
        std::string a, b;
        bool same;
    } const cases[] = {
        {"View1", "view1", true},
        {"View1", "View12", false},
        {"", "", true},
        {"Caf\xC3\xA9", "CAF\xC3\xA9", true},
        {"Caf\xC3\xA9", "Cafe", false},
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
        {std::string("a\0b", 3), "a", false},
        // Not UTF-8: the empty text.
        {"\xC3", "", true},
        {"\xC3", "\xFF", true},
        {"\xC3", "x", false},
    };
    // Each case is checked in both argument orders, and the keys must match exactly when the
    // comparison says same.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(SameTextIgnoringCase(c.a, c.b), c.same);
        EXPECT_EQ(SameTextIgnoringCase(c.b, c.a), c.same);
        EXPECT_EQ(CaseFoldKey(c.a) == CaseFoldKey(c.b), c.same);
    }
}

TEST(GuidText, HasTheFixedShapeAndDiffers) {
    // Upper-case hex in groups of 8, 4, 4 and 16, with the third group starting with 4, gives 35
    // characters in all.
    const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[0-9A-F]{16}");
    const std::string a = Utf16ToUtf8(NewGuidString());
    const std::string b = NewGuidStringUtf8();
    EXPECT_EQ(a.size(), 35u);
    EXPECT_TRUE(std::regex_match(a, shape)) << a;
    EXPECT_TRUE(std::regex_match(b, shape)) << b;
    // Two calls must not give the same text.
    EXPECT_NE(a, b);
}
