#include "platform/toolkit/WindowManagerClose.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>

// After GTK: the Xlib internals define names GTK's headers use.
#include <X11/Xlibint.h>

namespace vl::platform {

// GDK turns the request into its delete event before any filter of the program
// sees it, and GTK then drops that event under a grab. So the request is taken
// where Xlib converts it from the wire, before it joins the event queue. Xlib is
// reading events then: nothing of the toolkit may run, and the handler is called
// from an idle call on the GUI thread instead.
struct CloseRequestIntake {
    using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

    static WindowManagerClose* route;
    static Atom protocols;
    static Atom deleteWindow;

    static Bool Convert(Display* display, XEvent* event, xEvent* wire) {
        const auto previous = reinterpret_cast<WireToEvent>(route->previous_);
        const Bool queued = previous(display, event, wire);
        if (!queued || event->type != ClientMessage || event->xclient.format != 32 ||
            event->xclient.message_type != protocols || static_cast<Atom>(event->xclient.data.l[0]) != deleteWindow ||
            event->xclient.window != route->NativeWindow())
            return queued;
        if (route->pending_ == 0) route->pending_ = g_idle_add_full(G_PRIORITY_DEFAULT, &HandOver, route, nullptr);
        return False;
    }

    static gboolean HandOver(gpointer data) {
        auto* target = static_cast<WindowManagerClose*>(data);
        target->pending_ = 0;
        if (target->onClose_) target->onClose_();
        return G_SOURCE_REMOVE;
    }
};

WindowManagerClose* CloseRequestIntake::route = nullptr;
Atom CloseRequestIntake::protocols = None;
Atom CloseRequestIntake::deleteWindow = None;

WindowManagerClose::WindowManagerClose(wxTopLevelWindow& window, std::function<void()> onClose)
    : window_(window), onClose_(std::move(onClose)) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display) || CloseRequestIntake::route != nullptr) return;
    // Looked up now: no request may be made of the server while Xlib reads events.
    CloseRequestIntake::protocols = gdk_x11_get_xatom_by_name_for_display(display, "WM_PROTOCOLS");
    CloseRequestIntake::deleteWindow = gdk_x11_get_xatom_by_name_for_display(display, "WM_DELETE_WINDOW");
    Display* native = gdk_x11_display_get_xdisplay(display);
    display_ = native;
    CloseRequestIntake::route = this;
    previous_ = reinterpret_cast<void*>(XESetWireToEvent(native, ClientMessage, &CloseRequestIntake::Convert));
}

WindowManagerClose::~WindowManagerClose() {
    if (display_ == nullptr) return;
    XESetWireToEvent(static_cast<Display*>(display_), ClientMessage,
                     reinterpret_cast<CloseRequestIntake::WireToEvent>(previous_));
    if (pending_ != 0) g_source_remove(pending_);
    CloseRequestIntake::route = nullptr;
}

unsigned long WindowManagerClose::NativeWindow() const {
    // Plain reads of the toolkit's records: no request to the server.
    GtkWidget* widget = static_cast<GtkWidget*>(window_.GetHandle());
    GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    return gdkWindow != nullptr && GDK_IS_X11_WINDOW(gdkWindow) ? gdk_x11_window_get_xid(gdkWindow) : 0;
}

}  // namespace vl::platform
