#include "HostLoop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vl::hostloop {
namespace {

using Clock = std::chrono::steady_clock;

// One registration. It outlives its place in the list while a wait or a dispatch
// still refers to it; only the waits counted in holders touch the receiver.
struct Entry {
    Receiver* receiver;
    int holders = 0;  // waits touching the receiver now
    bool removed = false;
};
using EntryList = std::vector<std::shared_ptr<Entry>>;

struct Registry {
    std::mutex mutex;
    std::condition_variable released;
    EntryList entries;
    // Unregisters waiting for holders to let go; no wait takes new holds meanwhile.
    int closing = 0;
    // Readable while an unregister waits: it ends the polls of the waits that hold
    // its receiver. Without it (eventfd failed) those waits end at their timeout.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

std::atomic<Registry*> current {nullptr};

// In a fork's child: what is registered belongs to the parent, the wake descriptor
// is shared with it, and the lock or the holds may belong to threads the fork left
// behind. The child's loop starts empty; the registrations a dispatch of this thread
// still refers to read as removed. The old registry is left as it is.
void StartAfresh() {
    Registry* const old = current.load();
    for (const auto& e : old->entries) e->removed = true;
    current = new Registry;
}

Registry& TheRegistry() {
    // Never destroyed: a waiting thread may use it until the process ends.
    static const bool watched = [] {
        current = new Registry;
        return ::pthread_atfork(nullptr, nullptr, StartAfresh) == 0;
    }();
    static_cast<void>(watched);
    return *current.load();
}

void SetWake(const Registry& r) {
    const std::uint64_t one = 1;
    if (r.wake >= 0 && ::write(r.wake, &one, sizeof one) < 0) {
        // Full or failed: the waits end at their timeout instead.
    }
}

void ResetWake(const Registry& r) {
    std::uint64_t count;
    if (r.wake >= 0 && ::read(r.wake, &count, sizeof count) < 0) {
        // Not set: nothing to reset.
    }
}

int PollRetrying(pollfd* fds, nfds_t count, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const auto ms = std::clamp<long long>(left.count(), 0, 1 << 30);
        const int ready = ::poll(fds, count, static_cast<int>(ms));
        if (ready >= 0 || errno != EINTR) return ready;
    }
}

// The registrations of this moment, held until destruction: their receivers are
// not freed meanwhile.
class Held {
public:
    Held() : registry_(TheRegistry()) {
        std::unique_lock lock(registry_.mutex);
        registry_.released.wait(lock, [this] { return registry_.closing == 0; });
        entries_ = registry_.entries;
        for (const auto& e : entries_) ++e->holders;
    }
    ~Held() {
        std::lock_guard lock(registry_.mutex);
        bool unregistering = false;
        for (const auto& e : entries_) unregistering |= --e->holders == 0 && e->removed;
        if (unregistering) registry_.released.notify_all();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    const EntryList& Entries() const { return entries_; }

private:
    Registry& registry_;
    EntryList entries_;
};

// The registrations whose receivers have something, polled until the deadline.
// An unregister ends the poll: the wait then answers what it found, maybe nothing.
EntryList Ready(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const Held held;
    EntryList ready;
    std::vector<pollfd> fds {{TheRegistry().wake, POLLIN, 0}};
    EntryList polled;
    for (const auto& e : held.Entries()) {
        if (e->receiver->HasQueued()) ready.push_back(e);
        if (const int fd = e->receiver->PollDescriptor(); fd >= 0) {
            fds.push_back({fd, POLLIN, 0});
            polled.push_back(e);
        }
    }
    if (PollRetrying(fds.data(), fds.size(), ready.empty() ? deadline : Clock::now()) <= 0) return ready;
    for (std::size_t i = 1; i < fds.size(); ++i)
        if (fds[i].revents != 0 && std::find(ready.begin(), ready.end(), polled[i - 1]) == ready.end())
            ready.push_back(polled[i - 1]);
    return ready;
}

thread_local HandOver handOver = nullptr;

bool StillRegistered(const Entry& e) {
    std::lock_guard lock(TheRegistry().mutex);
    return !e.removed;
}

}  // namespace

void Register(Receiver* receiver) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const auto same = [receiver](const auto& e) { return e->receiver == receiver; };
    if (std::none_of(r.entries.begin(), r.entries.end(), same))
        r.entries.push_back(std::make_shared<Entry>(Entry {receiver}));
}

void Unregister(Receiver* receiver) {
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    const auto it = std::find_if(r.entries.begin(), r.entries.end(),
                                 [receiver](const auto& e) { return e->receiver == receiver; });
    if (it == r.entries.end()) return;
    const std::shared_ptr<Entry> entry = *it;
    r.entries.erase(it);
    entry->removed = true;
    if (entry->holders == 0) return;
    if (r.closing++ == 0) SetWake(r);
    r.released.wait(lock, [&] { return entry->holders == 0; });
    if (--r.closing == 0) {
        ResetWake(r);
        r.released.notify_all();
    }
}

bool Wait(std::chrono::milliseconds timeout) {
    return !Ready(timeout).empty();
}

int DispatchWaiting() {
    int dispatched = 0;
    for (const auto& e : Ready(std::chrono::milliseconds(0))) {
        // What an earlier dispatch left for the caller goes first.
        if (handOver) break;
        // An earlier dispatch may have closed this receiver.
        if (!StillRegistered(*e)) continue;
        e->receiver->Dispatch();
        ++dispatched;
    }
    return dispatched;
}

int Pump(std::chrono::milliseconds timeout) {
    Wait(timeout);
    return DispatchWaiting();
}

void HandToCaller(HandOver left) {
    if (!handOver) handOver = left;
}

HandOver TakeHandOver() {
    return std::exchange(handOver, nullptr);
}

}  // namespace vl::hostloop
