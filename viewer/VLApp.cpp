// The viewer program: started by the extension with its message channel (-h) and
// the host's process id (-p); without both it ends at once.

#include "viewer/ViewerStartUp.h"
#include "viewer/WindowLayout.h"

#include <wx/app.h>

#include <clocale>

namespace {

// Before the application object: character types follow the user's settings.
const bool g_characterTypesSet = std::setlocale(LC_CTYPE, "") != nullptr;

}  // namespace

class VLApp : public wxApp {
public:
    bool OnInit() override {
        (void)g_characterTypesSet;
        return vl::StartViewer(*this, vl::ProgramFolder()) != nullptr;
    }
};

wxIMPLEMENT_APP(VLApp);
