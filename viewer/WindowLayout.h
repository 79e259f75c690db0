#pragma once
// Window positions, sizes and visibility kept in the application's configuration,
// font and size scaling for the screen's pixel density, and the working-directory
// switch used while files relative to the program are loaded.

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

namespace vl {

// No stored position or size beyond this many pixels reaches a window.
constexpr long kMaxLayoutExtent = 100000;

// Reads PosX, PosY, Width, Height and Visible under prefix (e.g. "/Layouts/MainView/");
// a value that is missing, malformed or out of range (a size larger than the
// displays together) keeps its default.
void RestoreWindowLayout(const wxString& prefix, const wxRect& defaultRect, const wxSize& minSize, wxWindow* window,
                         bool defaultVisible);
void SaveWindowLayout(const wxString& prefix, wxWindow* window);
// Also writes Maximized, which RestoreWindowLayout leaves to the caller.
void SaveWindowLayoutMaximized(const wxString& prefix, wxWindow* window);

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
