#pragma once

namespace vl::ipc {

// Below normal, for the calling thread only (a nice value a few steps up).
bool LowerCurrentThreadPriority();

}  // namespace vl::ipc
