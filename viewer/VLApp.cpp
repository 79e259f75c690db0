// The viewer program: started by the extension with its message channel (-h) and
// the host's process id (-p); without both it ends at once.

#include "viewer/IpcInterfaceApp.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerCommandLine.h"
#include "viewer/WindowLayout.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/msgout.h>

#include <clocale>

namespace {

// Before the application object: character types follow the user's settings.
const bool g_characterTypesSet = std::setlocale(LC_CTYPE, "") != nullptr;

}  // namespace

class VLApp : public wxApp {
public:
    bool OnInit() override;
};

bool VLApp::OnInit() {
    // GTK has set the whole locale from the environment by now; numbers are read
    // and written with a decimal point whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    SetVendorName(wxT("Tovalt Inc"));
    SetAppName(wxT("VellicorApp"));

    // The usage text of a malformed line goes to stderr: the program was started by
    // another one, and a dialog would keep it from ending.
    delete wxMessageOutput::Set(new wxMessageOutputStderr);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(argv[i].utf8_string());
    const auto start = vl::ParseViewerCommandLine(args, true);
    if (!start) return false;

    // Icons and toolbar pictures are loaded by relative paths while the frame is built.
    const wxString previous = vl::SetWorkingDirToExeDir();
    wxInitAllImageHandlers();
    auto* frame = new vl::MainFrame(start->windowHandle, start->processId);
    SetTopWindow(frame);
    frame->Show();
    Yield();
    // The extension waits for this before it sends the first command.
    if (frame->Ipc()) frame->Ipc()->SignalReady();
    vl::RestoreWorkingDir(previous);
    (void)g_characterTypesSet;
    return true;
}

wxIMPLEMENT_APP(VLApp);
