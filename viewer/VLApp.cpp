// The viewer program: started by the extension with its message channel (-h) and
// the host's process id (-p); without both it ends at once.

#include "platform/gl/GraphicsApi.h"
#include "platform/thread/ThreadPlatform.h"
#include "presets/StoppedMovieFiles.h"
#include "viewer/ViewerStartUp.h"
#include "viewer/WindowLayout.h"
#include "viewer/WxMovieRunHost.h"

#include <wx/app.h>

#include <chrono>
#include <clocale>

namespace {

// Before the application object: character types follow the user's settings.
const bool g_characterTypesSet = std::setlocale(LC_CTYPE, "") != nullptr;

// The viewer draws the scene model nowhere: its graphics calls do nothing.
vl::gl::NullGraphicsApi g_graphics;

}  // namespace

class VLApp : public wxApp {
public:
    bool OnInit() override {
        (void)g_characterTypesSet;
        // The heap's large pages (ThreadPlatform.h) need them allowed.
        vl::platform::AllowLargePages();
        vl::gl::InstallGraphicsApi(&g_graphics);
        vl::StoppedMovieFiles::SetReporter(vl::ShowMovieRunEndLater);
        return vl::StartViewer(*this, vl::ProgramFolder()) != nullptr;
    }

    int OnExit() override {
        // A stopped movie's file still being finished gets a second more, and plays.
        vl::StoppedMovieFiles::FinishAll(std::chrono::steady_clock::now() + std::chrono::seconds(1));
        return wxApp::OnExit();
    }
};

wxIMPLEMENT_APP(VLApp);
