// How busy the machine is, for a test that bounds a response time: several test
// runs and builds share the cores, and a response that takes 1 s on an idle
// machine takes longer when every core has several processes waiting for it. A
// bound is stretched by the load of the last minute per core, never shortened,
// so that on a quiet machine it is the promise itself. The same figure as the
// Ruby tests' MachineLoad (tests/support/machine_load.rb).
// Threads: any thread; each call reads /proc/loadavg afresh.
#pragma once

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace vl::test {

inline double LoadFactor() {
    double load = 0.0;
    std::ifstream("/proc/loadavg") >> load;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max(load / cores, 1.0);
}

// The bound on a response promised within `promise` on a quiet machine.
template <class Rep, class Period>
std::chrono::milliseconds LoadBound(std::chrono::duration<Rep, Period> promise) {
    const double ms = std::chrono::duration<double, std::milli>(promise).count() * LoadFactor();
    return std::chrono::milliseconds(static_cast<long long>(ms));
}

}  // namespace vl::test
