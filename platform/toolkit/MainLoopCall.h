#pragma once
// A call into the GUI thread's main loop from any thread, served as the toolkit's
// own timers are: in the application's loop and in every loop nested in it (a
// modal dialog's, the file chooser's, a popup menu's), at the timers' priority,
// so neither a long queue of the application's events nor a stream of timers
// holds it back. The call runs wherever the loop is, also inside a handler's
// nested loop: it must touch no window.

#include <functional>

namespace vl::platform {

void CallInMainLoop(std::function<void()> call);

}  // namespace vl::platform
