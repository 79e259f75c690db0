#include "PollWait.h"

#include <cerrno>
#include <climits>

namespace vl::ipc {

int PollUntil(pollfd* fds, nfds_t count, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const bool forever = timeout.count() < 0;
    const auto deadline = Clock::now() + (forever ? std::chrono::milliseconds(0) : timeout);
    for (;;) {
        int ms = -1;
        if (!forever) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            ms = left <= 0 ? 0 : (left > INT_MAX ? INT_MAX : static_cast<int>(left));
        }
        const int ready = ::poll(fds, count, ms);
        if (ready >= 0 || errno != EINTR) return ready;
    }
}

}  // namespace vl::ipc
