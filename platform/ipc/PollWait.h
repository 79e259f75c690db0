#pragma once
// poll() with a time limit that survives signals: the remaining time is waited
// again after EINTR. A negative limit waits without one.

#include <poll.h>

#include <chrono>

namespace vl::ipc {

int PollUntil(pollfd* fds, nfds_t count, std::chrono::milliseconds timeout);

}  // namespace vl::ipc
