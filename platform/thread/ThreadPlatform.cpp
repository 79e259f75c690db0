#include "platform/thread/ThreadPlatform.h"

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

}  // namespace vl::platform
