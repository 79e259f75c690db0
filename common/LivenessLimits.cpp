/*
 * Reads a shorter limit from the environment: "500" with a 30000 ms figure gives 500 ms, while
 * "abc", "0" or "60000" keep the figure.
 */
#include "common/LivenessLimits.h"

#include <cstdlib>

namespace vl {

std::chrono::milliseconds TestLimit(const char* variable, std::chrono::milliseconds figure) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return figure;
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    if (*end != '\0' || ms <= 0 || ms > figure.count()) return figure;
    return std::chrono::milliseconds(ms);
}

}  // namespace vl
