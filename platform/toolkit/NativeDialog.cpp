#include "platform/toolkit/NativeDialog.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>

#include <algorithm>
#include <vector>

namespace vl::platform {

bool CancelNativeDialog(wxDialog& dialog) {
    GtkWidget* widget = static_cast<GtkWidget*>(dialog.GetHandle());
    if (widget == nullptr || !GTK_IS_DIALOG(widget)) return false;
    gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
    return true;
}

namespace {

// How many steps of transient parents lead from window to owner; 0 when none do.
int DepthOver(GtkWindow* window, GtkWindow* owner) {
    int depth = 1;
    // Bounded, should transient parents ever form a cycle.
    for (GtkWindow* parent = gtk_window_get_transient_for(window); parent != nullptr && depth < 64;
         parent = gtk_window_get_transient_for(parent), ++depth)
        if (parent == owner) return depth;
    return 0;
}

}  // namespace

bool CancelToolkitBoxesOver(wxDialog& dialog) {
    GtkWidget* widget = static_cast<GtkWidget*>(dialog.GetHandle());
    if (widget == nullptr || !GTK_IS_WINDOW(widget)) return false;
    struct Box {
        GtkDialog* box;
        int depth;
    };
    std::vector<Box> boxes;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        // Only shown dialogs: an entry's completion pop-up is transient for the dialog too.
        if (!GTK_IS_DIALOG(window) || !gtk_widget_get_visible(GTK_WIDGET(window))) continue;
        if (const int depth = DepthOver(window, GTK_WINDOW(widget)); depth > 0) {
            // Held: a box's answer may destroy the next one.
            g_object_ref(window);
            boxes.push_back({GTK_DIALOG(window), depth});
        }
    }
    g_list_free(toplevels);
    std::stable_sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.depth > b.depth; });
    for (const Box& box : boxes) {
        gtk_dialog_response(box.box, GTK_RESPONSE_CANCEL);
        g_object_unref(box.box);
    }
    return !boxes.empty();
}

}  // namespace vl::platform
