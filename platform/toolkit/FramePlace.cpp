#include "platform/toolkit/FramePlace.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>

namespace vl::platform {

std::optional<wxRect> FrameOnScreen(const wxTopLevelWindow& window) {
    auto* widget = static_cast<GtkWidget*>(window.GetHandle());
    GdkWindow* native = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (native == nullptr || !gtk_widget_get_mapped(widget) || !GDK_IS_X11_WINDOW(native)) return std::nullopt;
    // The toolkit calls a window mapped once it has asked for it; until the window
    // manager has placed its frame and mapped it, the server's frame is not yet where
    // the window will stand.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(GDK_WINDOW_XDISPLAY(native), GDK_WINDOW_XID(native), &attributes) ||
        attributes.map_state != IsViewable)
        return std::nullopt;
    GdkRectangle frame{};
    // Asks the server for the window manager's frame around the window.
    gdk_window_get_frame_extents(native, &frame);
    if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
    return wxRect(frame.x, frame.y, frame.width, frame.height);
}

}  // namespace vl::platform
