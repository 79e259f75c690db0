#pragma once
// Scheduling and machine facts for the renderer's threads, the stack room of the
// calling thread for code that must not overflow it, and the viewer's heap settings.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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
// Allows large pages for the process again (its starter may have barred them);
// AdviseLargePages does it on its first call. For the viewer's start.
void AllowLargePages();

// The viewer's heap sits on large pages: the C library's allocator advises them
// for the regions it takes from the system (glibc.malloc.hugetlb=1). A bake or a
// large model faults in hundreds of megabytes of heap, and each small page's first
// touch costs a fault. Threads keep heaps of their own, as the library makes them:
// one heap for all (glibc.malloc.arena_max=1, which the advice reaches whole) had
// the bake's and the scene build's workers queue on its lock, and cost more than
// the faults it saved. Only the environment a program starts with can set this.
// The environment the extension starts the viewer with: `environment` with the
// setting added to GLIBC_TUNABLES (settings of its own are kept).
std::vector<std::string> ViewerEnvironment(char* const* environment);
// For a program that stands in for the viewer (the benchmarks): starts it again
// with the viewer's settings unless it runs with them; returns when it does, or
// when it cannot be started again.
void RunWithViewerHeap(char** argv);

// Bytes of the calling thread's stack below the caller's frame, or nothing when the
// caller runs on a stack of its own that the thread does not describe (a coroutine's).
std::optional<std::size_t> StackRoomLeft();

}  // namespace vl::platform
