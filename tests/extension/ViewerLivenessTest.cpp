// When a viewer that owes an answer counts as stuck: only after using no CPU for the whole limit.

#include "extension/ViewerLiveness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vl;
using namespace std::chrono_literals;

namespace {

struct Look {
    std::chrono::milliseconds at;
    ViewerLiveness::CpuTime cpu;
    bool stuck;
};

struct Case {
    const char* name;
    std::vector<Look> looks;  // from CPU time 0 at 0 ms
};

}  // namespace

TEST(ViewerLiveness, StuckOnlyAfterNoCpuForTheWholeLimit) {
    const std::vector<Case> cases = {
        {"no CPU, short of the limit", {{100ms, 0ns, false}, {999ms, 0ns, false}}},
        {"no CPU for the limit", {{500ms, 0ns, false}, {1000ms, 0ns, true}, {1200ms, 0ns, true}}},
        {"a tick of CPU starts the limit again", {{900ms, 10ms, false}, {1800ms, 10ms, false}, {1900ms, 10ms, true}}},
        {"slow but steady work is never stuck", {{800ms, 10ms, false}, {1600ms, 20ms, false}, {2400ms, 30ms, false}}},
        {"an unreadable CPU time tells nothing",
         {{900ms, std::nullopt, false}, {1800ms, std::nullopt, false}, {2700ms, 0ns, false}, {3600ms, 0ns, false}}},
    };
    for (const Case& c : cases) {
        const auto start = ViewerLiveness::Clock::time_point {};
        ViewerLiveness liveness(1000ms, 0ns, start);
        for (const Look& look : c.looks)
            EXPECT_EQ(liveness.Stuck(look.cpu, start + look.at), look.stuck) << c.name << " at " << look.at.count();
    }
}
