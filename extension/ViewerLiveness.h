#pragma once
// When a viewer that owes the host an answer counts as lost. It is lost once its
// process has ended, or once it is stuck: it has used no CPU at all for
// kStuckLimit while the answer is due (stopped, deadlocked, waiting for
// something that never comes). A viewer that uses CPU, however slowly, is working
// and is waited for as long as it takes. Pure: the caller looks at the viewer's
// CPU time (ViewerProcess::CpuTime) and the clock, and asks.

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
    static constexpr std::chrono::milliseconds kStuckLimit {30000};

    // Starts watching now, with the CPU time the viewer has used so far.
    ViewerLiveness(std::chrono::milliseconds stuckLimit, CpuTime cpu, Clock::time_point now);

    // One look at the viewer: true once it has used no CPU for the stuck limit. A
    // CPU time that cannot be read tells nothing and counts as work: a working
    // viewer must never be taken for a stuck one.
    bool Stuck(CpuTime cpu, Clock::time_point now);

private:
    std::chrono::milliseconds stuckLimit_;
    CpuTime lastCpu_;
    Clock::time_point lastProgress_;
};

}  // namespace vl
