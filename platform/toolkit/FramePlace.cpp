#include "platform/toolkit/FramePlace.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>

namespace vl::platform {
namespace {

constexpr char kNoticedPlace[] = "vl-noticed-place";

// The toolkit's copy of a window's place as the last notice from the display
// server left it. A copy that differs from it was asked for by the program since,
// and the window manager may not have carried that out yet.
struct NoticedPlace {
    const wxTopLevelWindow* window;
    wxPoint place;
};

gboolean RememberNoticedPlace(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* noticed = static_cast<NoticedPlace*>(data);
    noticed->place = noticed->window->GetPosition();
    return FALSE;
}

NoticedPlace* NoticedPlaceOf(GtkWidget* widget) {
    return static_cast<NoticedPlace*>(g_object_get_data(G_OBJECT(widget), kNoticedPlace));
}

}  // namespace

void FollowFramePlace(const wxTopLevelWindow& window) {
    auto* widget = static_cast<GtkWidget*>(window.GetHandle());
    if (widget == nullptr || NoticedPlaceOf(widget) != nullptr) return;
    auto* noticed = new NoticedPlace{&window, window.GetPosition()};
    g_object_set_data_full(G_OBJECT(widget), kNoticedPlace, noticed,
                           [](gpointer data) { delete static_cast<NoticedPlace*>(data); });
    // Runs after the toolkit's own handler, which updates its copy, connected as the
    // window was made; the window's class handler ends the signal, so not after that.
    g_signal_connect(widget, "configure-event", G_CALLBACK(RememberNoticedPlace), noticed);
}

std::optional<wxRect> FrameOnScreen(const wxTopLevelWindow& window) {
    FollowFramePlace(window);
    auto* widget = static_cast<GtkWidget*>(window.GetHandle());
    GdkWindow* native = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (native == nullptr || !gtk_widget_get_mapped(widget) || !GDK_IS_X11_WINDOW(native)) return std::nullopt;
    if (NoticedPlaceOf(widget)->place != window.GetPosition()) return std::nullopt;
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
