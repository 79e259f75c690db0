#include "viewer/ViewerStartUp.h"

#include "common/LivenessLimits.h"
#include "platform/toolkit/MainLoopCall.h"
#include "viewer/IpcInterfaceApp.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerCommandLine.h"
#include "viewer/ViewerSettings.h"
#include "viewer/WindowLayout.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgout.h>

#include <chrono>
#include <clocale>
#include <cstdio>

namespace vl {

namespace {

// A close takes well under a second; the viewer is gone within 3 s of its host's end.
constexpr std::chrono::milliseconds kHostGoneBound {2000};

}  // namespace

MainFrame* StartViewer(wxApp& app, const wxString& programFolder) {
    // GTK has set the whole locale from the environment by now; numbers are read
    // and written with a decimal point whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    app.SetVendorName(wxT("Tovalt Inc"));
    app.SetAppName(wxT("VellicorApp"));

    // The usage text of a malformed line goes to stderr: the program was started by
    // another one, and a dialog would keep it from ending.
    delete wxMessageOutput::Set(new wxMessageOutputStderr);
    // So do logged errors, for the same reason; the settings are read with them there.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    OpenViewerSettings();
    std::vector<std::string> args;
    for (int i = 0; i < app.argc; ++i) args.push_back(app.argv[i].utf8_string());
    const auto start = ParseViewerCommandLine(args, true);
    if (!start) return nullptr;

    // Icons and toolbar pictures are loaded by relative paths while the frame is built.
    const wxString previous = SetWorkingDir(programFolder);
    wxInitAllImageHandlers();
    auto* frame = new MainFrame(start->windowHandle, start->processId);
    if (!frame->Ipc() || !frame->Ipc()->IsOpen()) {
        // Its host is gone already, or never handed the channel over: nobody would end it.
        std::fprintf(stderr, "VLApp: no host to serve\n");
        frame->Destroy();
        RestoreWorkingDir(previous);
        return nullptr;
    }
    // Once the host is gone the frame closes as for the host's quit; what has not
    // ended by then (a thread the close waits for forever) ends with the process.
    frame->Ipc()->EndProcessWhenHostGone(kHostGoneBound);
    // A window that stops running is found as the host finds a viewer stuck, by
    // the same figure (and the same shortening in tests).
    frame->Ipc()->WatchGuiThread(TestLimit("VL_TEST_STUCK_MS", kViewerStuckLimit), platform::CallInMainLoop);
    app.SetTopWindow(frame);
    frame->Show();
    RestoreWorkingDir(previous);
    // The extension waits for this before it sends the first command: by then the
    // viewer works in the folder it was started in, and the event loop, which runs
    // once this returns, has drawn the window (the toolkit's own events come before
    // the queued calls). No loop runs here: a close of the host's queued meanwhile
    // runs in the event loop, after the start-up, not inside it.
    frame->CallAfter([frame] {
        if (frame->Ipc()) frame->Ipc()->SignalReady();
    });
    return frame;
}

}  // namespace vl
