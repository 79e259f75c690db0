#pragma once
// A manual-reset event that two processes share: set stays set until reset.
// Set adds to an eventfd's counter, reset drains it, wait polls without reading.

#include "UniqueFd.h"

#include <chrono>

namespace vl::ipc {

enum class WaitResult { Signalled, TimedOut, HungUp, Failed };

class Event {
public:
    Event() = default;
    static Event Create();               // not signalled; invalid on failure
    static Event Adopt(UniqueFd fd);     // an event received from the other process

    bool Valid() const { return fd_.Valid(); }
    int Descriptor() const { return fd_.Get(); }
    bool Set() const;
    bool Reset() const;
    bool IsSet() const;
    // Checks for up to spin without sleeping: a peer that answers within a few
    // microseconds is seen without the cost of being woken.
    bool SpinUntilSet(std::chrono::microseconds spin) const;
    // A negative timeout waits without limit (only the viewer's idle wait does).
    WaitResult Wait(std::chrono::milliseconds timeout) const;

private:
    explicit Event(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace vl::ipc
