/*
 * Runs poll through a replaceable runner and repeats it after EINTR with only the time still left,
 * so a signal does not restart the full limit.
 */
#include "PollWait.h"

#include <cerrno>
#include <climits>

namespace vl::ipc {

namespace {

void RunDirectly(void (*wait)(void*), void* context) {
    wait(context);
}

WaitRunner waitRunner = RunDirectly;

struct PollCall {
    pollfd* fds;
    nfds_t count;
    int ms;
    int ready;
    int error;
};

void Poll(void* context) {
    auto* call = static_cast<PollCall*>(context);
    call->ready = ::poll(call->fds, call->count, call->ms);
    // errno is read here, inside the runner and right after poll, before anything the runner does
    // afterwards can change it.
    call->error = errno;
}

}  // namespace

void SetWaitRunner(WaitRunner runner) {
    waitRunner = runner ? runner : RunDirectly;
}

int PollUntil(pollfd* fds, nfds_t count, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const bool forever = timeout.count() < 0;
    const auto deadline = Clock::now() + (forever ? std::chrono::milliseconds(0) : timeout);
    for (;;) {
        int ms = -1;
        if (!forever) {
            // Rounded up so that a fraction of a millisecond still waits instead of polling with
            // 0: 2.3 ms left polls for 3. The cap keeps very long limits within poll's int.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            ms = left <= 0 ? 0 : (left > INT_MAX ? INT_MAX : static_cast<int>(left));
        }
        PollCall call{fds, count, ms, 0, 0};
        // Nothing but the poll runs in the runner: no lock of the host is needed for it.
        waitRunner(Poll, &call);
        if (call.ready >= 0 || call.error != EINTR) {
            errno = call.error;
            return call.ready;
        }
    }
}

}  // namespace vl::ipc
