#include "HostWatch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace vl::ipc {

UniqueFd WatchHostProcess(int hostProcessId) {
    if (hostProcessId <= 0) return {};
    // By number: this C library's header declares pidfd_open without C linkage.
    UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, hostProcessId, 0)));
    if (!process.Valid() || ::getppid() != hostProcessId) return {};
    return process;
}

void EndProcessWithin(std::chrono::milliseconds bound, const char* why) {
    try {
        std::thread([bound, reason = std::string(why)] {
            std::this_thread::sleep_for(bound);
            std::fprintf(stderr, "%s\n", reason.c_str());
            std::fflush(stderr);
            ::_exit(0);
        }).detach();
    } catch (...) {
        // No thread to wait with: the process ends now rather than outlive its host.
        std::fprintf(stderr, "%s\n", why);
        ::_exit(0);
    }
}

}  // namespace vl::ipc
