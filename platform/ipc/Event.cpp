/*
 * Wraps an eventfd as a manual-reset event. Set adds one to the counter and Reset reads the
 * counter back to zero. Wait, IsSet and SpinUntilSet only poll for readability, so checking the
 * event never clears it. Adopt checks a descriptor received from the peer before it is used.
 */
#include "Event.h"

#include "PollWait.h"

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace vl::ipc {

Event Event::Create() {
    return Event(UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)));
}

Event Event::Adopt(UniqueFd fd) {
    // Only an eventfd will do; anything else the peer hands over is refused.
    if (!fd.Valid()) return {};
    char link[64];
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd.Get());
    // The link of a descriptor under /proc names its kind. One byte is kept back for the
    // terminator written below.
    const ssize_t n = ::readlink(path, link, sizeof link - 1);
    if (n <= 0) return {};
    link[n] = 0;
    if (std::string_view(link) != "anon_inode:[eventfd]") return {};
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    // Set and Reset then never block on an adopted descriptor, whatever flags the peer gave it.
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK) < 0) return {};
    return Event(std::move(fd));
}

bool Event::Set() const {
    if (!Valid()) return false;
    const std::uint64_t one = 1;
    for (;;) {
        if (::write(fd_.Get(), &one, sizeof one) == sizeof one) return true;
        if (errno == EINTR) continue;
        // A full counter is still a set event.
        return errno == EAGAIN;
    }
}

bool Event::Reset() const {
    if (!Valid()) return false;
    std::uint64_t value;
    for (;;) {
        // An eventfd read returns the whole counter and zeroes it, so one read clears any number
        // of Sets.
        if (::read(fd_.Get(), &value, sizeof value) == sizeof value) return true;
        if (errno == EINTR) continue;
        return errno == EAGAIN;  // already clear
    }
}

// A zero timeout makes this a single poll that reads nothing and leaves the counter as it is.
bool Event::IsSet() const {
    return Wait(std::chrono::milliseconds(0)) == WaitResult::Signalled;
}

bool Event::SpinUntilSet(std::chrono::microseconds spin) const {
    const auto deadline = std::chrono::steady_clock::now() + spin;
    // The do-while checks once even when spin is zero.
    do {
        if (IsSet()) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

WaitResult Event::Wait(std::chrono::milliseconds timeout) const {
    if (!Valid()) return WaitResult::Failed;
    pollfd fds[1] = {{fd_.Get(), POLLIN, 0}};
    const int ready = PollUntil(fds, 1, timeout);
    if (ready < 0) return WaitResult::Failed;
    if (ready == 0) return WaitResult::TimedOut;
    // Readiness without POLLIN, such as an error, counts as a failure, so this method never
    // answers HungUp.
    return (fds[0].revents & POLLIN) ? WaitResult::Signalled : WaitResult::Failed;
}

}  // namespace vl::ipc
