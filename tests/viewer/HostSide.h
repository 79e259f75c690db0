#pragma once
// The host's side of the end-to-end tests of the viewer: the real IPC client in
// this process, the host loop pumped on this thread, a small room to stream.
// Linking HostSide.cpp also gives the viewers started by the test a home of
// their own (HOME), so they keep no settings from other runs.

#include "extension/IpcInterface.h"

#include <chrono>
#include <functional>

namespace vl::test {

// Pumps the host loop (the viewer's messages reach the callbacks) until done() or the time runs out.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A grey floor (z = 0) and a red wall 700 inches in front of the camera ShowRoom sends.
void StreamRoom(IpcInterface& client);
// The room, prepared, seen from (0, -400, 70) along +y.
void ShowRoom(IpcInterface& client);

}  // namespace vl::test
