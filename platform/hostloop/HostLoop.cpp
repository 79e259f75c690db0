#include "HostLoop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace vl::hostloop {
namespace {

std::mutex registryMutex;

int PollRetrying(pollfd* fds, nfds_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const auto ms = std::clamp<long long>(left.count(), 0, 1 << 30);
        const int ready = ::poll(fds, count, static_cast<int>(ms));
        if (ready >= 0 || errno != EINTR) return ready;
    }
}
std::vector<Receiver*> receivers;

bool IsRegistered(Receiver* r) {
    std::lock_guard lock(registryMutex);
    return std::find(receivers.begin(), receivers.end(), r) != receivers.end();
}

// The receivers that have something now, polled for up to timeout.
std::vector<Receiver*> Ready(std::chrono::milliseconds timeout) {
    std::vector<Receiver*> snapshot;
    {
        std::lock_guard lock(registryMutex);
        snapshot = receivers;
    }
    std::vector<Receiver*> ready;
    std::vector<pollfd> fds;
    std::vector<Receiver*> polled;
    for (Receiver* r : snapshot) {
        if (r->HasQueued()) ready.push_back(r);
        if (const int fd = r->PollDescriptor(); fd >= 0) {
            fds.push_back({fd, POLLIN, 0});
            polled.push_back(r);
        }
    }
    if (!ready.empty()) timeout = std::chrono::milliseconds(0);
    if (fds.empty()) {
        if (ready.empty() && timeout.count() > 0) PollRetrying(nullptr, 0, timeout);
        return ready;
    }
    if (PollRetrying(fds.data(), fds.size(), timeout) > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents != 0 && std::find(ready.begin(), ready.end(), polled[i]) == ready.end())
                ready.push_back(polled[i]);
    }
    return ready;
}

}  // namespace

void Register(Receiver* receiver) {
    std::lock_guard lock(registryMutex);
    if (std::find(receivers.begin(), receivers.end(), receiver) == receivers.end()) receivers.push_back(receiver);
}

void Unregister(Receiver* receiver) {
    std::lock_guard lock(registryMutex);
    receivers.erase(std::remove(receivers.begin(), receivers.end(), receiver), receivers.end());
}

bool Wait(std::chrono::milliseconds timeout) {
    return !Ready(timeout).empty();
}

int DispatchWaiting() {
    int dispatched = 0;
    for (Receiver* r : Ready(std::chrono::milliseconds(0))) {
        // An earlier dispatch may have closed this receiver.
        if (!IsRegistered(r)) continue;
        r->Dispatch();
        ++dispatched;
    }
    return dispatched;
}

int Pump(std::chrono::milliseconds timeout) {
    Wait(timeout);
    return DispatchWaiting();
}

}  // namespace vl::hostloop
