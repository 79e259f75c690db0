#include "viewer/WindowLayout.h"

#include "viewer/ViewerSettings.h"

#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>

namespace vl {
namespace {

// Outer less client size: the window manager's frame as the toolkit knows it now,
// and a frame's menu, tool and status bars.
wxSize FrameAround(const wxWindow* window) {
    return window->GetSize() - window->GetClientSize();
}

void ApplyContentMinimum(wxTopLevelWindow* window) {
    const wxSize minimum = ContentClientSize(window) + FrameAround(window);
    if (window->GetMinSize() != minimum) window->SetMinSize(minimum);
    const wxSize size = window->GetSize();
    if (size.x < minimum.x || size.y < minimum.y)
        window->SetSize(std::max(size.x, minimum.x), std::max(size.y, minimum.y));
}

// Every size change may come with a newly known frame around the window.
void KeepContentOnSize(wxSizeEvent& event) {
    event.Skip();
    if (auto* window = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject())) ApplyContentMinimum(window);
}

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
        if (auto* topLevel = dynamic_cast<wxTopLevelWindow*>(window)) MapWhereAsked(topLevel);
        return;
    }
    if (width < minSize.x || height < minSize.y) {
        width = minSize.x;
        height = minSize.y;
    }
    window->SetSize(x, y, width, height, wxSIZE_AUTO);
    if (auto* topLevel = dynamic_cast<wxTopLevelWindow*>(window)) {
        // The client size kept beside the outer one gives the outer size again once
        // the window manager has put its frame around the window.
        const wxSize client(ReadStoredLong(prefix + "ClientWidth", -1, 1, kMaxLayoutExtent),
                            ReadStoredLong(prefix + "ClientHeight", -1, 1, kMaxLayoutExtent));
        const bool fits = client.x <= width && client.y <= height && window->GetSize() == wxSize(width, height);
        MapWhereAsked(topLevel, fits ? client : wxDefaultSize);
    }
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
    const wxSize client = window->GetClientSize();
    config->Write(prefix + "ClientWidth", client.x);
    config->Write(prefix + "ClientHeight", client.y);
    config->Write(prefix + "Visible", window->IsShown());
}

void SaveWindowLayoutMaximized(const wxString& prefix, wxWindow* window) {
    SaveWindowLayout(prefix, window);
    auto* topLevel = dynamic_cast<wxTopLevelWindow*>(window);
    wxConfigBase::Get()->Write(prefix + "Maximized", topLevel != nullptr && topLevel->IsMaximized());
}

void MapWhereAsked(wxTopLevelWindow* window, const wxSize& clientSize) {
    // A client size asked for explicitly is what makes the toolkit map the window at
    // once; GTK passes the position on to the window manager with it.
    window->SetClientSize(clientSize.x > 0 && clientSize.y > 0 ? clientSize : window->GetClientSize());
    // A window manager may still place the window itself (openbox does for a program
    // position of 0, 0): the position is asked for again as the window is shown. The
    // toolkit asks only for a position other than the one it holds, hence two steps;
    // the first one never carries the window over the pointer, which (without a
    // window manager) would carry the keyboard's focus with it.
    window->Bind(wxEVT_SHOW, [window](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown()) return;
        const wxRect place(window->GetPosition(), window->GetSize());
        const wxPoint pointer = wxGetMousePosition();
        wxPoint step(0, 1);
        for (const wxPoint& candidate : {wxPoint(0, 1), wxPoint(1, 0), wxPoint(0, -1), wxPoint(-1, 0)}) {
            if (place.Contains(pointer) == wxRect(place.GetPosition() + candidate, place.GetSize()).Contains(pointer)) {
                step = candidate;
                break;
            }
        }
        window->Move(place.GetPosition() + step);
        window->Move(place.GetPosition());
    });
}

wxSize ContentClientSize(wxTopLevelWindow* window) {
    wxSize need(0, 0);
    if (wxSizer* sizer = window->GetSizer()) need = sizer->GetMinSize();
    if (auto* frame = dynamic_cast<wxFrame*>(window)) {
        if (wxToolBar* tools = frame->GetToolBar()) need.x = std::max(need.x, tools->GetBestSize().x);
        if (wxStatusBar* status = frame->GetStatusBar()) need.x = std::max(need.x, status->GetMinSize().x);
    }
    return need;
}

void KeepContentWhole(wxTopLevelWindow* window) {
    ApplyContentMinimum(window);
    window->Unbind(wxEVT_SIZE, &KeepContentOnSize);
    window->Bind(wxEVT_SIZE, &KeepContentOnSize);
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
