#include "viewer/WindowLayout.h"

#include "platform/toolkit/FramePlace.h"
#include "viewer/ViewerSettings.h"

#include <wx/clntdata.h>
#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>

namespace vl {
namespace {

// Outer less client size: the window manager's frame as the toolkit knows it now,
// and a frame's menu, tool and status bars.
wxSize FrameAround(const wxWindow* window) {
    return window->GetSize() - window->GetClientSize();
}

// Where a window stands, at its size as the toolkit knows it: a shown top-level
// window's place as the display server has its frame, the toolkit's own copy of
// that place being off by a title bar after the window manager restacked it.
wxRect PlaceOf(const wxWindow* window) {
    const auto* topLevel = dynamic_cast<const wxTopLevelWindow*>(window);
    if (topLevel != nullptr && topLevel->IsShown())
        if (const auto frame = platform::FrameOnScreen(*topLevel)) return wxRect(frame->GetPosition(), window->GetSize());
    return window->GetRect();
}

constexpr int kScrollStep = 10;

// The scrolled panel that holds all of a window's content, where it has one.
wxScrolledWindow* ScrollAreaOf(wxTopLevelWindow* window) {
    for (wxWindow* child : window->GetChildren())
        if (auto* area = dynamic_cast<wxScrolledWindow*>(child)) return area;
    return nullptr;
}

// Scrolls the area in the directions given and no other: an area that does not
// scroll asks its window for the whole size of what it holds.
void ScrollOnlyWhere(wxScrolledWindow* area, bool across, bool down) {
    int x = 0;
    int y = 0;
    area->GetScrollPixelsPerUnit(&x, &y);
    if ((x > 0) == across && (y > 0) == down) return;
    if (!across && !down) area->Scroll(0, 0);
    area->SetScrollRate(across ? kScrollStep : 0, down ? kScrollStep : 0);
}

void ApplyContentMinimum(wxTopLevelWindow* window) {
    const wxSize room = WorkAreaOf(window).GetSize();
    wxSize minimum = ContentClientSize(window) + FrameAround(window);
    if (wxScrolledWindow* area = ScrollAreaOf(window)) {
        // A scroll bar takes its breadth from the other direction.
        if (minimum.y > room.y) minimum.x += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, window);
        if (minimum.x > room.x) minimum.y += wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, window);
        ScrollOnlyWhere(area, minimum.x > room.x, minimum.y > room.y);
    }
    minimum.DecTo(room);
    if (window->GetMinSize() != minimum) window->SetMinSize(minimum);
    const wxSize size = window->GetSize();
    if (size.x < minimum.x || size.y < minimum.y) {
        window->SetSize(std::max(size.x, minimum.x), std::max(size.y, minimum.y));
        FitIntoWorkArea(window);
    }
}

// Every size change may come with a newly known frame around the window.
void KeepContentOnSize(wxSizeEvent& event) {
    event.Skip();
    if (auto* window = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject())) ApplyContentMinimum(window);
}

// How long after a window shows its place is checked against where the X server has it.
constexpr auto kSettleTime = std::chrono::seconds(2);

// A window's outer size as last seen shown, and until when it is still settling.
class SeenSize : public wxClientData {
public:
    wxSize size;
    std::chrono::steady_clock::time_point settlingUntil;
};

void KeepInWorkAreaOnShow(wxShowEvent& event) {
    event.Skip();
    auto* window = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject());
    if (window == nullptr || !event.IsShown()) return;
    if (auto* seen = dynamic_cast<SeenSize*>(window->GetClientObject()))
        seen->settlingUntil = std::chrono::steady_clock::now() + kSettleTime;
    FitIntoWorkArea(window);
}

// Where the window's client area stands on the X server.
wxRect ClientOnScreen(const wxWindow* window) {
    return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
}

// A shown window grows once more as the toolkit measures its controls, and once
// the window manager has put its frame around it; either may carry it out of the
// work area. The toolkit sends no size event for the frame (the client size stays),
// so the size is looked at once the events of the moment are handled. The toolkit's
// guess of the frame can also fall short of the one the window manager puts on, so
// for a moment after it shows, the window's client area is looked at where the
// server has it.
void KeepInWorkAreaOnIdle(wxIdleEvent& event) {
    event.Skip();
    auto* window = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject());
    auto* seen = window != nullptr ? dynamic_cast<SeenSize*>(window->GetClientObject()) : nullptr;
    if (seen == nullptr || !window->IsShown()) return;
    const bool resized = window->GetSize() != seen->size;
    const bool settling = std::chrono::steady_clock::now() < seen->settlingUntil;
    if (!resized && !(settling && !WorkAreaOf(window).Contains(ClientOnScreen(window)))) return;
    seen->size = window->GetSize();
    FitIntoWorkArea(window);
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

    auto* topLevel = dynamic_cast<wxTopLevelWindow*>(window);
    if (topLevel) platform::FollowFramePlace(*topLevel);
    if (wxDisplay::GetFromPoint(wxPoint(x, y)) == wxNOT_FOUND) {
        // Left on a display that is gone: the default place, but open as it was left.
        window->SetSize(defaultRect, wxSIZE_AUTO);
        if (topLevel) {
            MapWhereAsked(topLevel);
            FitIntoWorkArea(topLevel);
        }
    } else {
        if (width < minSize.x || height < minSize.y) {
            width = minSize.x;
            height = minSize.y;
        }
        window->SetSize(x, y, width, height, wxSIZE_AUTO);
        if (topLevel) {
            // The client size kept beside the outer one gives the outer size again once
            // the window manager has put its frame around the window.
            const wxSize client(ReadStoredLong(prefix + "ClientWidth", -1, 1, kMaxLayoutExtent),
                                ReadStoredLong(prefix + "ClientHeight", -1, 1, kMaxLayoutExtent));
            const bool fits = client.x <= width && client.y <= height && window->GetSize() == wxSize(width, height);
            MapWhereAsked(topLevel, fits ? client : wxDefaultSize);
            // Stored on a larger screen, or from defaults made for one.
            FitIntoWorkArea(topLevel);
        }
    }
    window->Show(ReadStoredBool(prefix + "Visible", defaultVisible));
}

void SaveWindowLayout(const wxString& prefix, wxWindow* window) {
    wxConfigBase* config = wxConfigBase::Get();
    const wxRect place = PlaceOf(window);
    const wxPoint position = place.GetPosition();
    const wxSize size = place.GetSize();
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

wxRect WorkAreaOf(const wxWindow* window) {
    int display = wxDisplay::GetFromWindow(window);
    if (display == wxNOT_FOUND && window->GetParent() != nullptr)
        display = wxDisplay::GetFromWindow(wxGetTopLevelParent(window->GetParent()));
    return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}

wxRect PlaceInWorkArea(const wxRect& window, const wxRect& area) {
    if (area.IsEmpty()) return window;
    wxRect placed(window.GetPosition(),
                  wxSize(std::min(window.width, area.width), std::min(window.height, area.height)));
    placed.x = std::clamp(placed.x, area.x, area.x + area.width - placed.width);
    placed.y = std::clamp(placed.y, area.y, area.y + area.height - placed.height);
    return placed;
}

std::optional<wxRect> PlaceBeside(const wxSize& size, const wxRect& other, const wxRect& area) {
    const wxPoint sides[] = {
        {other.x, other.GetBottom() + 1},  // below
        {other.GetRight() + 1, other.y},   // right
        {other.x - size.x, other.y},       // left
        {other.x, other.y - size.y},       // above
    };
    for (std::size_t side = 0; side < std::size(sides); ++side) {
        wxRect place(sides[side], size);
        // Along the shared edge into the area; across it the place must fit as it is.
        const wxRect inside = PlaceInWorkArea(place, area);
        const bool belowOrAbove = side == 0 || side == 3;
        (belowOrAbove ? place.x : place.y) = belowOrAbove ? inside.x : inside.y;
        if (area.Contains(place) && !place.Intersects(other)) return place;
    }
    return std::nullopt;
}

void KeepClearOf(wxTopLevelWindow* window, const wxString& prefix, wxTopLevelWindow* other) {
    if (window == nullptr || other == nullptr || wxConfigBase::Get()->HasEntry(prefix + "PosX")) return;
    // The frames as the display server has them: the toolkit may not know the
    // window manager's decorations of a tool window yet.
    auto frameOf = [](const wxTopLevelWindow* w) { return platform::FrameOnScreen(*w).value_or(w->GetRect()); };
    auto keepClear = [window, other, frameOf] {
        if (!window->IsShown() || !other->IsShown()) return;
        const wxRect place = frameOf(window);
        const wxRect otherPlace = frameOf(other);
        if (!place.Intersects(otherPlace)) return;
        if (const auto beside = PlaceBeside(place.GetSize(), otherPlace, WorkAreaOf(window)))
            window->Move(beside->GetPosition());
    };
    // Its size is whole only once the toolkit has measured its controls after it
    // shows, and growing may carry it back over the other (FitIntoWorkArea): for a
    // moment after it shows, each of its sizes is looked at too.
    auto settlingUntil = std::make_shared<std::chrono::steady_clock::time_point>();
    window->Bind(wxEVT_SHOW, [window, keepClear, settlingUntil](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown()) return;
        *settlingUntil = std::chrono::steady_clock::now() + kSettleTime;
        window->CallAfter(keepClear);
    });
    window->Bind(wxEVT_SIZE, [window, keepClear, settlingUntil](wxSizeEvent& event) {
        event.Skip();
        if (std::chrono::steady_clock::now() < *settlingUntil) window->CallAfter(keepClear);
    });
}

void FitIntoWorkArea(wxTopLevelWindow* window) {
    if (window->IsMaximized() || window->IsFullScreen() || window->IsIconized()) return;
    const wxRect area = WorkAreaOf(window);
    const wxRect rect = PlaceOf(window);
    wxRect placed = PlaceInWorkArea(rect, area);
    if (placed == rect && window->IsShown() && !area.IsEmpty()) {
        // The frame the window manager put on is larger than the toolkit took it to be.
        const wxRect client = ClientOnScreen(window);
        placed.x = std::max(area.x, placed.x - std::max(0, client.GetRight() - area.GetRight()));
        placed.y = std::max(area.y, placed.y - std::max(0, client.GetBottom() - area.GetBottom()));
    }
    if (placed != rect) window->SetSize(placed);
}

wxSize ContentClientSize(wxTopLevelWindow* window) {
    wxSize need(0, 0);
    if (wxSizer* sizer = window->GetSizer()) need = sizer->GetMinSize();
    // A scroll area that scrolls asks for little of its own: what counts is what it holds.
    if (wxScrolledWindow* area = ScrollAreaOf(window))
        if (wxSizer* held = area->GetSizer()) need.IncTo(held->GetMinSize());
    if (auto* frame = dynamic_cast<wxFrame*>(window)) {
        if (wxToolBar* tools = frame->GetToolBar()) need.x = std::max(need.x, tools->GetBestSize().x);
        if (wxStatusBar* status = frame->GetStatusBar()) need.x = std::max(need.x, status->GetMinSize().x);
    }
    return need;
}

void KeepContentWhole(wxTopLevelWindow* window) {
    ApplyContentMinimum(window);
    FitIntoWorkArea(window);
    window->Unbind(wxEVT_SIZE, &KeepContentOnSize);
    window->Bind(wxEVT_SIZE, &KeepContentOnSize);
    window->Unbind(wxEVT_SHOW, &KeepInWorkAreaOnShow);
    window->Bind(wxEVT_SHOW, &KeepInWorkAreaOnShow);
    if (dynamic_cast<SeenSize*>(window->GetClientObject()) == nullptr) window->SetClientObject(new SeenSize);
    window->Unbind(wxEVT_IDLE, &KeepInWorkAreaOnIdle);
    window->Bind(wxEVT_IDLE, &KeepInWorkAreaOnIdle);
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
