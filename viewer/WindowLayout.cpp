#include "viewer/WindowLayout.h"

#include "viewer/ViewerSettings.h"

#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>

namespace vl {

namespace {

// The rectangle around every display: no window of ours is larger. A larger one
// would cost the display server its size in memory, and the viewer its size in
// pixels to render.
wxRect AllDisplays() {
    wxRect all;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) all.Union(wxDisplay(i).GetGeometry());
    return all;
}

}  // namespace

void RestoreWindowLayout(const wxString& prefix, const wxRect& defaultRect, const wxSize& minSize, wxWindow* window,
                         bool defaultVisible) {
    const wxRect displays = AllDisplays();
    int x = ReadStoredLong(prefix + "PosX", defaultRect.x, -kMaxLayoutExtent, kMaxLayoutExtent);
    int y = ReadStoredLong(prefix + "PosY", defaultRect.y, -kMaxLayoutExtent, kMaxLayoutExtent);
    int width = ReadStoredLong(prefix + "Width", defaultRect.width, 0, std::min<long>(displays.width, kMaxLayoutExtent));
    int height =
        ReadStoredLong(prefix + "Height", defaultRect.height, 0, std::min<long>(displays.height, kMaxLayoutExtent));

    if (wxDisplay::GetFromPoint(wxPoint(x, y)) == wxNOT_FOUND) {
        window->SetSize(defaultRect, wxSIZE_AUTO);
        return;
    }
    if (width < minSize.x || height < minSize.y) {
        width = minSize.x;
        height = minSize.y;
    }
    window->SetSize(x, y, width, height, wxSIZE_AUTO);
    window->Show(ReadStoredBool(prefix + "Visible", defaultVisible));
}

void SaveWindowLayout(const wxString& prefix, wxWindow* window) {
    wxConfigBase* config = wxConfigBase::Get();
    const wxPoint position = window->GetPosition();
    const wxSize size = window->GetSize();
    config->Write(prefix + "PosX", position.x);
    config->Write(prefix + "PosY", position.y);
    config->Write(prefix + "Width", size.x);
    config->Write(prefix + "Height", size.y);
    config->Write(prefix + "Visible", window->IsShown());
}

void SaveWindowLayoutMaximized(const wxString& prefix, wxWindow* window) {
    SaveWindowLayout(prefix, window);
    auto* topLevel = wxDynamicCast(window, wxTopLevelWindow);
    wxConfigBase::Get()->Write(prefix + "Maximized", topLevel != nullptr && topLevel->IsMaximized());
}

int DpiScaledPointSize(int pointSize, double factor) {
    return static_cast<int>(pointSize * factor - 0.01);
}

static void ScaleFont(wxWindow* window, double factor) {
    wxFont font = window->GetFont();
    font.SetPointSize(DpiScaledPointSize(font.GetPointSize(), factor));
    font.SetUnderlined(false);
    window->SetFont(font);
}

void ScaleChildFontsForDpi(wxWindow* window, double factor) {
    for (wxWindow* child : window->GetChildren()) {
        ScaleFont(child, factor);
        ScaleChildFontsForDpi(child, factor);
    }
}

void ScaleWindowForPixelDensity(wxWindow* window, bool keepSize, int ppi) {
    if (ppi == 96 || ppi <= 0) return;
    const double factor = ppi / 96.0;
    ScaleFont(window, factor);
    ScaleChildFontsForDpi(window, factor);
    if (!keepSize) {
        const wxSize size = window->GetSize();
        window->SetSize(static_cast<int>(size.x * factor), static_cast<int>(size.y * factor));
    }
}

void ScaleWindowForDpi(wxWindow* window, bool keepSize) {
    wxClientDC dc(window);
    ScaleWindowForPixelDensity(window, keepSize, dc.GetPPI().x);
}

wxString ProgramFolder() {
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath(wxPATH_GET_VOLUME);
}

wxString SetWorkingDir(const wxString& folder) {
    const wxString previous = wxGetCwd();
    wxSetWorkingDirectory(folder);
    return previous;
}

wxString SetWorkingDirToExeDir() {
    return SetWorkingDir(ProgramFolder());
}

void RestoreWorkingDir(const wxString& folder) {
    wxSetWorkingDirectory(folder);
}

}  // namespace vl
