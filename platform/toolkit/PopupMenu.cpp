#include "platform/toolkit/PopupMenu.h"

#include <gtk/gtk.h>
#include <wx/menu.h>

#include <vector>

namespace vl::platform {

void CancelPopupMenu(wxMenu& menu) {
    if (menu.m_menu != nullptr && GTK_IS_MENU_SHELL(menu.m_menu)) gtk_menu_shell_cancel(GTK_MENU_SHELL(menu.m_menu));
}

bool CancelShownMenus() {
    std::vector<GtkMenuShell*> shown;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        // A shown menu stands in a popup window of its own.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
        if (child == nullptr || !GTK_IS_MENU(child) || !gtk_widget_get_visible(child)) continue;
        // Held: dismissing one may destroy another.
        g_object_ref(child);
        shown.push_back(GTK_MENU_SHELL(child));
    }
    g_list_free(toplevels);
    for (GtkMenuShell* menu : shown) {
        gtk_menu_shell_cancel(menu);
        g_object_unref(menu);
    }
    return !shown.empty();
}

}  // namespace vl::platform
