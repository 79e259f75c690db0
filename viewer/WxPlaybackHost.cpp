#include "viewer/WxPlaybackHost.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <thread>

namespace vl {

double WxPlaybackHost::Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void WxPlaybackHost::Yield() {
    if (wxTheApp) wxTheApp->Yield(true);
}

void WxPlaybackHost::Sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

bool WxPlaybackHost::EscapeHeld() { return wxGetKeyState(WXK_ESCAPE); }

void WxPlaybackHost::BeginBusy() { wxBeginBusyCursor(); }

void WxPlaybackHost::EndBusy() { wxEndBusyCursor(); }

}  // namespace vl
