#include "extension/VellicorApp.h"

#include <wx/init.h>
#include <wx/log.h>

#include <clocale>

namespace vl {

bool VellicorApp::OnInit() {
    SetVendorName("Tovalt Inc");
    SetAppName("Vellicor");
    {
        // The user's language for translation lookup; missing locale data is not an error here.
        wxLogNull quiet;
        locale_ = std::make_unique<wxLocale>(wxLANGUAGE_DEFAULT);
    }
    // We live inside the host's Ruby process: its numbers keep the C format.
    std::setlocale(LC_NUMERIC, "C");
    return true;
}

namespace {
bool started = false;
}

bool StartVellicorApp() {
    if (started) return true;
    wxApp::SetInstance(new VellicorApp);
    int argc = 0;
    wxChar* argv[] = {nullptr};
    if (!wxEntryStart(argc, argv)) return false;
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return false;
    }
    started = true;
    return true;
}

void StopVellicorApp() {
    if (!started) return;
    started = false;
    wxTheApp->OnExit();
    wxEntryCleanup();
}

}  // namespace vl
