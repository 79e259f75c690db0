#pragma once
// Scheduling and machine facts for the renderer's threads.

#include <cstddef>

namespace vl::platform {

// Lowers the calling thread below normal priority (worker threads, so the GUI stays
// responsive). False when the system refused; the thread then runs at normal priority.
bool LowerCurrentThreadPriority();

// Physical memory in bytes, or 0 when unknown.
std::size_t PhysicalMemoryBytes();

}  // namespace vl::platform
