#include "platform/toolkit/KeyboardFocus.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace vl::platform {

void TakeKeyboardFocus(wxWindow& window) {
    if (!window.IsEnabled() || !window.IsShownOnScreen()) return;
    // The toolkit's own call first, for its record of the focus.
    window.SetFocus();
    auto* widget = static_cast<GtkWidget*>(window.GetHandle());
    if (widget != nullptr && gtk_widget_get_can_focus(widget) && !gtk_widget_is_focus(widget))
        gtk_widget_grab_focus(widget);
}

}  // namespace vl::platform
