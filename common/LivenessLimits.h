#pragma once
// The figures of the rule by which the extension counts its viewer as lost
// (README "When the viewer counts as lost"), shared with the viewer, which holds
// its own window to the same rule, and the way tests shorten them.

#include <chrono>

namespace vl {

// How long a viewer may do nothing for the host (use no CPU while it owes an
// answer; leave its window unrun) before it counts as stuck.
inline constexpr std::chrono::milliseconds kViewerStuckLimit {30000};

// A limit that a test shortens through the environment variable (a viewer stopped
// on purpose, one that spins); the figure itself applies when the variable is
// unset, not a whole number of milliseconds, not positive or longer than the figure.
std::chrono::milliseconds TestLimit(const char* variable, std::chrono::milliseconds figure);

}  // namespace vl
