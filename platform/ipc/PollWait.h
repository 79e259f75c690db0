#pragma once
// poll() with a time limit that survives signals: the remaining time is waited
// again after EINTR. A negative limit waits without one.

#include <poll.h>

#include <chrono>

namespace vl::ipc {

int PollUntil(pollfd* fds, nfds_t count, std::chrono::milliseconds timeout);

// Runs one blocking wait. A host whose threads share an interpreter lock installs
// a runner that releases the lock for the wait, so its other threads run on while
// this one waits for the other process; the default runs the wait as it is.
using WaitRunner = void (*)(void (*wait)(void*), void* context);
void SetWaitRunner(WaitRunner runner);

}  // namespace vl::ipc
