#pragma once
// Popup menus that GTK shows: wxWidgets ends them only when the user chooses or
// dismisses them. GUI thread only.

class wxMenu;

namespace vl::platform {

// Dismisses menu, shown as a popup, as Escape does: its loop ends once it runs again.
void CancelPopupMenu(wxMenu& menu);

// Dismisses every menu GTK shows in this process that runs no loop of the
// program's own (a menu bar's, a text field's or a choice's); false when none is shown.
bool CancelShownMenus();

}  // namespace vl::platform
