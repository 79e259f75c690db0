#pragma once
// When a viewer that owes the host an answer counts as lost. It is lost once its
// process has ended, or once it is stuck: it has used no CPU at all for
// kStuckLimit while the answer is due (stopped, deadlocked, waiting for
// something that never comes; its own waits block, so a viewer whose threads all
// wait uses none). A viewer that uses CPU, however slowly, is working and is
// waited for, but no longer than kCallLimit for one call: one that spins without
// ever answering must not hold the host for good. Pure: the caller looks at the
// viewer's CPU time (ViewerProcess::CpuTime) and the clock, and asks.

#include "common/LivenessLimits.h"

#include <chrono>
#include <optional>

namespace vl {

class ViewerLiveness {
public:
    using Clock = std::chrono::steady_clock;
    using CpuTime = std::optional<std::chrono::nanoseconds>;

    // Long beside what stalls a working process without ending it (a stop of some
    // seconds, swapping, a machine loaded many times over), short enough that a
    // host whose viewer deadlocked gets its thread back within half a minute.
    static constexpr std::chrono::milliseconds kStuckLimit = kViewerStuckLimit;
    // Far beyond the longest command a working viewer answers (the preparation of
    // a model of millions of triangles on a loaded machine takes a minute or two).
    static constexpr std::chrono::milliseconds kCallLimit {600000};

    struct Limits {
        std::chrono::milliseconds stuck = kStuckLimit;
        std::chrono::milliseconds call = kCallLimit;
    };

    // Starts watching a call now, with the CPU time the viewer has used so far.
    ViewerLiveness(Limits limits, CpuTime cpu, Clock::time_point now);

    // One look at the viewer: true once it has used no CPU for the stuck limit, or
    // the call has lasted the call limit. A CPU time that cannot be read tells
    // nothing and counts as work: a working viewer must never be taken for a stuck one.
    bool Lost(CpuTime cpu, Clock::time_point now);

private:
    Limits limits_;
    Clock::time_point start_;
    CpuTime lastCpu_;
    Clock::time_point lastProgress_;
};

}  // namespace vl
