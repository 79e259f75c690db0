#pragma once
// How a light-map run reports progress and hears of Cancel: percent (0 to 100),
// the text to show and a flag (1 for the builder's preparation texts, else 0). A
// non-zero answer asks the caller to stop. The callee must be thread-safe: the
// solver's workers call it at the same time as each other.

#include <cstdint>
#include <functional>

namespace vl {

using ProgressCallback = std::function<std::uint8_t(int percent, const wchar_t* text, int flag)>;

}  // namespace vl
