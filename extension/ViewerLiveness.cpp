/*
 * Lost keeps the last CPU time read and when it last changed; the call limit counts from
 * construction, the stuck limit from the last change or unreadable read.
 */
#include "extension/ViewerLiveness.h"

namespace vl {

ViewerLiveness::ViewerLiveness(Limits limits, CpuTime cpu, Clock::time_point now)
    : limits_(limits), start_(now), lastCpu_(cpu), lastProgress_(now) {}

bool ViewerLiveness::Lost(CpuTime cpu, Clock::time_point now) {
    if (now - start_ >= limits_.call) return true;
    if (!cpu || !lastCpu_ || *cpu != *lastCpu_) {
        lastCpu_ = cpu;
        lastProgress_ = now;
        return false;
    }
    return now - lastProgress_ >= limits_.stuck;
}

}  // namespace vl
