#include "platform/thread/ThreadPlatform.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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

}  // namespace vl::platform
