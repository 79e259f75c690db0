/*
 * Decodes UTF-8 into wide text, one wchar_t per code point; a byte that starts no well-formed
 * sequence becomes U+FFFD and decoding resumes at the very next byte, so E2 41 gives U+FFFD then
 * 'A'.
 */
#include "AnsiText.h"

namespace vl {

std::wstring AnsiToWide(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char lead = byte(i);
        std::size_t extra = 0;
        char32_t cp = lead, minimum = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, cp = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, cp = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, cp = lead & 0x07, minimum = 0x10000;
        } else if (lead >= 0x80) {
            out += L'\uFFFD';
            ++i;
            continue;
        }
        // A truncated sequence fails here, so reading never passes the end.
        bool valid = i + extra < s.size();
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) valid = false;
            else cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and
        // UTF-16 surrogates.
        if (valid && extra > 0 && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (!valid) {
            out += L'\uFFFD';
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(cp);
        i += extra + 1;
    }
    return out;
}

}  // namespace vl
