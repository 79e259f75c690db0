#include "platform/thread/ThreadPlatform.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace vl::platform {

bool LowerCurrentThreadPriority() {
    // On Linux the nice value is per thread when addressed by thread id.
    const auto threadId = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, threadId, 2) == 0;
}

std::size_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
}

void AdviseLargePages(void* data, std::size_t bytes) {
    // Ruby turns large pages off for itself and for the processes it starts, the
    // viewer among them; the setting is the process's own to take back.
    static const bool allowed = ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0) == 0;
    (void)allowed;
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (data == nullptr || pageSize <= 0) return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

std::optional<std::size_t> StackRoomLeft() {
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return std::nullopt;
    void* low = nullptr;
    std::size_t size = 0;
    const bool known = ::pthread_attr_getstack(&attributes, &low, &size) == 0;
    ::pthread_attr_destroy(&attributes);
    // The stack grows down from low + size; a frame outside it is on another stack.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const auto bottom = reinterpret_cast<std::uintptr_t>(low);
    if (!known || here < bottom || here >= bottom + size) return std::nullopt;
    return here - bottom;
}

}  // namespace vl::platform
