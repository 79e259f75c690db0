#pragma once
// Scheduling and machine facts for the renderer's threads, and the stack room
// of the calling thread for code that must not overflow it.

#include <cstddef>
#include <optional>

namespace vl::platform {

// Lowers the calling thread below normal priority (worker threads, so the GUI stays
// responsive). False when the system refused; the thread then runs at normal priority.
bool LowerCurrentThreadPriority();

// Physical memory in bytes, or 0 when unknown.
std::size_t PhysicalMemoryBytes();

// Asks for large pages behind a big block that is about to be filled: each small
// page costs a fault on first touch, which dominates filling hundreds of megabytes.
// Only whole pages inside the block are advised; a refusal changes nothing. Large
// pages are allowed again for the process first, should its starter have barred them.
void AdviseLargePages(void* data, std::size_t bytes);

// Bytes of the calling thread's stack below the caller's frame, or nothing when the
// caller runs on a stack of its own that the thread does not describe (a coroutine's).
std::optional<std::size_t> StackRoomLeft();

}  // namespace vl::platform
