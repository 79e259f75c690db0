#pragma once
// UTF-8 <-> UTF-16 conversion shared by the viewer and the extension, a comparison
// of UTF-8 texts that ignores case, and GUID text.
// UTF-16 is char16_t: wchar_t is 32-bit on Linux, and wire records carry UTF-16.

#include <stdexcept>
#include <string>

namespace vl {

// Error codes as the conversions report them (the values the host platform used).
inline constexpr int kErrorNoUnicodeTranslation = 1113;
inline constexpr int kErrorInvalidParameter = 87;

class utf8_conversion_error : public std::runtime_error {
public:
    enum Direction { FromUtf16 = 0, FromUtf8 = 1 };

    // The fixed messages. Our own codec cannot fail once the input has been
    // measured, so the two "Can't convert" texts are never thrown here.
    static constexpr const char* kInvalidUtf8 = "Invalid UTF-8 sequence found in input string.";
    static constexpr const char* kUtf16LengthFailed = "Can't get length of UTF-16 string (MultiByteToWideChar failed).";
    static constexpr const char* kUtf16ConvertFailed = "Can't convert string from UTF-8 to UTF-16 (MultiByteToWideChar failed).";
    static constexpr const char* kUtf8LengthFailed = "Can't get length of UTF-8 string (WideCharToMultiByte failed).";
    static constexpr const char* kUtf8ConvertFailed = "Can't convert string from UTF-16 to UTF-8 (WideCharToMultiByte failed).";

    utf8_conversion_error(const char* message, int direction, int errorCode)
        : std::runtime_error(message), direction_(direction), errorCode_(errorCode) {}

    int direction() const noexcept { return direction_; }
    int error_code() const noexcept { return errorCode_; }

private:
    int direction_;
    int errorCode_;
};

// Strict: stray continuation bytes, overlongs, encoded surrogates, truncated
// sequences and values above U+10FFFF throw. Embedded NULs are converted.
std::u16string Utf8ToUtf16(const std::string& utf8);
std::u16string Utf8ToUtf16Cstr(const char* utf8);  // null or "" gives ""

// Unpaired surrogates become U+FFFD rather than an error.
std::string Utf16ToUtf8(const std::u16string& utf16);
std::string Utf16ToUtf8Cstr(const char16_t* utf16);  // null or "" gives ""

// Two UTF-8 texts of the same characters but for case, as the C library's
// towlower maps them in the current locale (embedded NULs included); a text that
// is not UTF-8 counts as the empty text.
bool SameTextIgnoringCase(const std::string& a, const std::string& b);
// The key under which SameTextIgnoringCase finds texts equal, for sets of names:
// every character as towlower maps it; a text that is not UTF-8 gets the key of
// the empty text.
std::u32string CaseFoldKey(const std::string& utf8);

// A new random GUID as "XXXXXXXX-XXXX-XXXX-XXXXXXXXXXXXXXXX" (upper-case hex).
std::u16string NewGuidString();
std::string NewGuidStringUtf8();

}  // namespace vl
