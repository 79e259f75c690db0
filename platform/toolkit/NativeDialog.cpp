#include "platform/toolkit/NativeDialog.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>

namespace vl::platform {

bool CancelNativeDialog(wxDialog& dialog) {
    GtkWidget* widget = static_cast<GtkWidget*>(dialog.GetHandle());
    if (widget == nullptr || !GTK_IS_DIALOG(widget)) return false;
    gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
    return true;
}

}  // namespace vl::platform
