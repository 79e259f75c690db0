/*
 * Converts between UTF-8 and UTF-16 by hand. DecodeUtf8 reads one code point at a time, and
 * AppendUtf8 or surrogate arithmetic writes it back out. Invalid UTF-8 throws
 * utf8_conversion_error, while lone UTF-16 surrogates are replaced. The case-blind comparison and
 * the key first check the whole text with IsUtf8, so later decoding can use its results without
 * testing them, and they lower each code point with towlower. GUID text is formatted from a random
 * generator kept per thread.
 */
#include "TextConversion.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <climits>
#include <cstdio>
#include <cwctype>
#include <optional>

namespace vl {
namespace {


// Decodes one code point starting at s[i]; advances i. nullopt on any invalid form.
std::optional<char32_t> DecodeUtf8(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra;
    char32_t cp;
    char32_t minimum;
    // 0xC0 and 0xC1 are left out because every two-byte form they start is overlong.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1; cp = lead & 0x1F; minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2; cp = lead & 0x0F; minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3; cp = lead & 0x07; minimum = 0x10000;
    } else {
        return std::nullopt;  // continuation byte, C0/C1, F5..FF
    }
    // The lead and its extra bytes must all lie inside s: a two-byte lead at the last index fails
    // because i + 1 equals the size.
    if (i + extra >= s.size()) return std::nullopt;  // truncated
    for (int k = 1; k <= extra; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) return std::nullopt;
        // "é" as C3 A9 builds (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (c & 0x3F);
    }
    // minimum rejects overlong three- and four-byte forms such as E0 80 80, the upper bound
    // rejects F4 leads above U+10FFFF, and surrogate halves are not characters in UTF-8.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    // i advances only on success; on failure it stays at the bad lead.
    i += extra + 1;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Callers pass code points up to U+10FFFF, which fit in four bytes.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();)
        if (!DecodeUtf8(s, i)) return false;
    return true;
}

// Stands in for a text that is not UTF-8, so a const reference has something to bind to.
const std::string kEmptyText;

// One character as the comparison ignoring case sees it.
char32_t LowerCase(char32_t c) { return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c))); }

}  // namespace

std::u16string Utf8ToUtf16(const std::string& utf8) {
    if (utf8.empty()) return {};
    if (utf8.size() > static_cast<size_t>(INT_MAX))
        throw utf8_conversion_error(utf8_conversion_error::kUtf16LengthFailed, utf8_conversion_error::FromUtf8, kErrorInvalidParameter);
    std::u16string out;
    // UTF-16 never needs more units than the UTF-8 text has bytes, so this reserve is enough.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto cp = DecodeUtf8(utf8, i);
        if (!cp)
            throw utf8_conversion_error(utf8_conversion_error::kInvalidUtf8, utf8_conversion_error::FromUtf8, kErrorNoUnicodeTranslation);
        if (*cp >= 0x10000) {
            // U+1F600 gives v = 0xF600, which becomes the pair 0xD83D, 0xDE00.
            const char32_t v = *cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(*cp);
        }
    }
    return out;
}

std::u16string Utf8ToUtf16Cstr(const char* utf8) {
    // std::string reads only up to the first NUL.
    if (!utf8 || !*utf8) return {};
    return Utf8ToUtf16(std::string(utf8));
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
    if (utf16.empty()) return {};
    if (utf16.size() > static_cast<size_t>(INT_MAX))
        throw utf8_conversion_error(utf8_conversion_error::kUtf8LengthFailed, utf8_conversion_error::FromUtf16, kErrorInvalidParameter);
    std::string out;
    // Each UTF-16 unit takes at most three UTF-8 bytes, and a pair takes four bytes for its two
    // units.
    out.reserve(utf16.size() * 3);
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        // A high surrogate followed by a low one joins into one code point, and the low unit is
        // skipped.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::string Utf16ToUtf8Cstr(const char16_t* utf16) {
    if (!utf16 || !*utf16) return {};
    return Utf16ToUtf8(std::u16string(utf16));
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    const std::string& x = IsUtf8(a) ? a : kEmptyText;
    const std::string& y = IsUtf8(b) ? b : kEmptyText;
    size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        // Both texts passed IsUtf8, so the dereferences never meet nullopt; i and j advance by
        // their own byte lengths.
        if (LowerCase(*DecodeUtf8(x, i)) != LowerCase(*DecodeUtf8(y, j))) return false;
    }
    // Equal only when both texts end together, so "ab" against "abc" fails here.
    return i == x.size() && j == y.size();
}

std::u32string CaseFoldKey(const std::string& utf8) {
    std::u32string key;
    if (!IsUtf8(utf8)) return key;
    key.reserve(utf8.size());
    // No check per code point is needed here, because IsUtf8 has already passed.
    for (size_t i = 0; i < utf8.size();) key += LowerCase(*DecodeUtf8(utf8, i));
    return key;
}

std::string NewGuidStringUtf8() {
    // thread_local gives each thread its own generator, so threads do not share one.
    thread_local boost::uuids::random_generator generator;
    const boost::uuids::uuid id = generator();
    const uint8_t* b = id.data;
    // Fields in RFC order, so the third group starts with the version digit "4".
    char text[40];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X%02X%02X",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::u16string NewGuidString() {
    const std::string text = NewGuidStringUtf8();
    // Widening char by char is exact because the text holds only ASCII hex digits and hyphens.
    return std::u16string(text.begin(), text.end());
}

}  // namespace vl
