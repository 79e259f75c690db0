/*
 * Backs PlaybackHost with wx: steady-clock seconds, a direct poll of the Escape key, and the busy
 * cursor, which BeginBusy and EndBusy must pair.
 */
#include "viewer/WxPlaybackHost.h"

#include <wx/utils.h>

#include <chrono>

namespace vl {

double WxPlaybackHost::Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool WxPlaybackHost::EscapeHeld() { return wxGetKeyState(WXK_ESCAPE); }

void WxPlaybackHost::BeginBusy() { wxBeginBusyCursor(); }

void WxPlaybackHost::EndBusy() { wxEndBusyCursor(); }

}  // namespace vl
