#pragma once
// The viewer's watch on its host, beside its channel's hang-up: the host's process
// itself (a pidfd, which turns readable once every thread of the process has
// ended; the parent-death signal would follow the one thread that started the
// viewer instead), and the bound on the viewer's own end once its host is gone.

#include "UniqueFd.h"

#include <chrono>

namespace vl::ipc {

// A descriptor that turns readable once the host's process has ended; invalid when
// the host is not this process's parent (checked after the descriptor is open, so
// it cannot name a process that took the number of a host already gone: the
// channel's hang-up tells of that one).
UniqueFd WatchHostProcess(int hostProcessId);

// Ends this process bound from now, whatever it is doing then (a close that waits
// for a deadlocked thread), after saying why on stderr. For a viewer whose host is
// gone: it closes as it would for the user meanwhile, and keeps what a close keeps.
void EndProcessWithin(std::chrono::milliseconds bound, const char* why);

}  // namespace vl::ipc
