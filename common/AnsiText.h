#pragma once
// Texts the viewer receives in the ANSI code page (UTF-8 here) become wide text.
// Like the platform's own conversion this never fails: a byte that starts no valid
// sequence becomes U+FFFD, so a host script's odd bytes still show.

#include <string>
#include <string_view>

namespace vl {

std::wstring AnsiToWide(std::string_view ansi);

}  // namespace vl
