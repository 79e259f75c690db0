// When a viewer that owes an answer counts as lost: only after using no CPU for the
// whole stuck limit, or once one call has lasted the call limit.

#include "extension/ViewerLiveness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vl;
using namespace std::chrono_literals;

namespace {

struct Look {
    std::chrono::milliseconds at;
    ViewerLiveness::CpuTime cpu;
    bool lost;
};

struct Case {
    const char* name;
    std::vector<Look> looks;  // from CPU time 0 at 0 ms
};

}  // namespace

TEST(ViewerLiveness, LostOnlyAfterNoCpuForTheWholeLimitOrPastTheCallLimit) {
    const std::vector<Case> cases = {
        {"no CPU, short of the limit", {{100ms, 0ns, false}, {999ms, 0ns, false}}},
        {"no CPU for the limit", {{500ms, 0ns, false}, {1000ms, 0ns, true}, {1200ms, 0ns, true}}},
        {"a tick of CPU starts the limit again", {{900ms, 10ms, false}, {1800ms, 10ms, false}, {1900ms, 10ms, true}}},
        {"slow but steady work is never stuck", {{800ms, 10ms, false}, {1600ms, 20ms, false}, {2400ms, 30ms, false}}},
        {"an unreadable CPU time tells nothing",
         {{900ms, std::nullopt, false}, {1800ms, std::nullopt, false}, {2700ms, 0ns, false}, {3600ms, 0ns, false}}},
        {"work that never answers ends at the call limit",
         {{900ms, 10ms, false}, {4900ms, 50ms, false}, {5000ms, 60ms, true}, {5100ms, 70ms, true}}},
        {"an unreadable CPU time ends at the call limit too",
         {{4999ms, std::nullopt, false}, {5000ms, std::nullopt, true}}},
    };
    for (const Case& c : cases) {
        const auto start = ViewerLiveness::Clock::time_point {};
        ViewerLiveness liveness({1000ms, 5000ms}, 0ns, start);
        for (const Look& look : c.looks)
            EXPECT_EQ(liveness.Lost(look.cpu, start + look.at), look.lost) << c.name << " at " << look.at.count();
    }
}
