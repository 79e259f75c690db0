#pragma once
// Window positions, sizes and visibility kept in the application's configuration,
// windows kept whole and inside the screen's work area, font and size scaling for
// the screen's pixel density, and the working-directory switch used while files
// relative to the program are loaded. GUI thread only.

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <optional>

class wxTopLevelWindow;
class wxWindow;

namespace vl {

// No stored position or size beyond this many pixels reaches a window.
constexpr long kMaxLayoutExtent = 100000;

// Reads PosX, PosY, Width, Height and Visible under prefix (e.g. "/Layouts/MainView/");
// a value that is missing, malformed or out of range (a size larger than the
// displays together) keeps its default, and a place on no display gives the
// default rectangle (the stored visibility still holds). A window never gets smaller than its own
// minimum size, and a top-level window is mapped where it was asked to be, with
// the client size stored beside (MapWhereAsked).
void RestoreWindowLayout(const wxString& prefix, const wxRect& defaultRect, const wxSize& minSize, wxWindow* window,
                         bool defaultVisible);
// Also writes ClientWidth and ClientHeight: with the outer size they give the
// window manager's frame, which is known only once a window is shown.
void SaveWindowLayout(const wxString& prefix, wxWindow* window);
// Also writes Maximized, which RestoreWindowLayout leaves to the caller.
void SaveWindowLayoutMaximized(const wxString& prefix, wxWindow* window);

// Under a window manager the toolkit would hold a new top-level window back until
// the manager has told it the size of its frame, and then let the manager choose
// where to put it: the position asked for is lost, and menus and toolbars are
// first laid out into a window one pixel wide. This maps the window at once with
// the given client size (its current one when none is given), the frame growing
// around it, at the position asked for. Call it after the window's last size
// change before it is first shown.
void MapWhereAsked(wxTopLevelWindow* window, const wxSize& clientSize = wxDefaultSize);

// The work area (the display's client area: the screen less the desktop's panels
// and docks) of the display the window stands on, else of the one its parent
// stands on, else of the first display.
wxRect WorkAreaOf(const wxWindow* window);
// Where a window with that outer rectangle goes inside the area: no larger than
// the area, and moved in by as much as it stands out.
wxRect PlaceInWorkArea(const wxRect& window, const wxRect& area);
// Where a window of that outer size goes beside another window's rectangle so that
// the two do not overlap: below it, else right of it, else left of it, else above
// it, the first place inside the area; in line with the other's left or top edge,
// moved along that edge into the area where it stands out. None where the area
// has no room on any side.
std::optional<wxRect> PlaceBeside(const wxSize& size, const wxRect& other, const wxRect& area);
// Until the user has a place of their own for it (none is stored under prefix),
// window is moved beside other as it shows, where it would overlap other shown:
// two floating panels opened on a small screen stand side by side, not one over
// the other.
void KeepClearOf(wxTopLevelWindow* window, const wxString& prefix, wxTopLevelWindow* other);

// Moves the window into its work area, and shrinks it to the area where larger.
// A maximised, full-screen or minimised window is the window manager's.
void FitIntoWorkArea(wxTopLevelWindow* window);

// The client size a top-level window's content needs: its sizer's minimum (or,
// where a scroll area holds the content, what the area holds), and at least the
// width of its toolbar, so that no tool goes to the toolbar's overflow menu.
wxSize ContentClientSize(wxTopLevelWindow* window);
// Makes that the window's minimum size, and grows the window to it when smaller,
// but never beyond the work area: there a window's scroll area (a wxScrolledWindow
// child that holds all of its content, where it has one) scrolls what does not
// fit. The window stays inside its work area (FitIntoWorkArea) whenever it is shown
// and whenever it grows: as the toolkit measures its controls, as the window
// manager's frame around it becomes known, or as the user makes it larger. The
// minimum is kept in step with that frame. Call it again when the content changes.
void KeepContentWhole(wxTopLevelWindow* window);

void ScaleWindowForDpi(wxWindow* window, bool keepSize);
// The same for a given horizontal pixel density (ScaleWindowForDpi measures it).
void ScaleWindowForPixelDensity(wxWindow* window, bool keepSize, int ppi);
void ScaleChildFontsForDpi(wxWindow* window, double factor);
// Point size after scaling: whole points, a hair below the exact product.
int DpiScaledPointSize(int pointSize, double factor);

// The folder of the running program.
wxString ProgramFolder();
// Both return the working directory they replaced.
wxString SetWorkingDir(const wxString& folder);
wxString SetWorkingDirToExeDir();
void RestoreWorkingDir(const wxString& folder);

}  // namespace vl
