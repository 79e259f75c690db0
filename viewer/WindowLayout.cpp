#include "viewer/WindowLayout.h"

#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace vl {

void RestoreWindowLayout(const wxString& prefix, const wxRect& defaultRect, const wxSize& minSize, wxWindow* window,
                         bool defaultVisible) {
    wxConfigBase* config = wxConfigBase::Get();
    int x = config->ReadLong(prefix + "PosX", defaultRect.x);
    int y = config->ReadLong(prefix + "PosY", defaultRect.y);
    int width = config->ReadLong(prefix + "Width", defaultRect.width);
    int height = config->ReadLong(prefix + "Height", defaultRect.height);

    if (wxDisplay::GetFromPoint(wxPoint(x, y)) == wxNOT_FOUND) {
        window->SetSize(defaultRect, wxSIZE_AUTO);
        return;
    }
    if (width < minSize.x || height < minSize.y) {
        width = minSize.x;
        height = minSize.y;
    }
    window->SetSize(x, y, width, height, wxSIZE_AUTO);
    window->Show(config->ReadBool(prefix + "Visible", defaultVisible));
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

wxString SetWorkingDirToExeDir() {
    const wxString previous = wxGetCwd();
    wxSetWorkingDirectory(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath(wxPATH_GET_VOLUME));
    return previous;
}

void RestoreWorkingDir(const wxString& folder) {
    wxSetWorkingDirectory(folder);
}

}  // namespace vl
