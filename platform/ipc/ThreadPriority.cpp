/*
 * Lowers only the calling thread's scheduling priority by raising its nice value two steps,
 * addressing it by its kernel thread id.
 */
#include "ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace vl::ipc {

namespace {
constexpr int kBelowNormalSteps = 2;
}

bool LowerCurrentThreadPriority() {
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    // A nice value of -1 is a valid result, so errno, cleared before the call, tells it apart from
    // a failure.
    if (current == -1 && errno != 0) return false;
    return ::setpriority(PRIO_PROCESS, tid, current + kBelowNormalSteps) == 0;
}

}  // namespace vl::ipc
