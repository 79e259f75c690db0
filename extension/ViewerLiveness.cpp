#include "extension/ViewerLiveness.h"

namespace vl {

ViewerLiveness::ViewerLiveness(std::chrono::milliseconds stuckLimit, CpuTime cpu, Clock::time_point now)
    : stuckLimit_(stuckLimit), lastCpu_(cpu), lastProgress_(now) {}

bool ViewerLiveness::Stuck(CpuTime cpu, Clock::time_point now) {
    if (!cpu || !lastCpu_ || *cpu != *lastCpu_) {
        lastCpu_ = cpu;
        lastProgress_ = now;
        return false;
    }
    return now - lastProgress_ >= stuckLimit_;
}

}  // namespace vl
