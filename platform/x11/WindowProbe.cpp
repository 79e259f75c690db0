#include "platform/x11/WindowProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

namespace vl::x11 {
namespace {

Display* AsDisplay(void* display) {
    return static_cast<Display*>(display);
}

// Errors of a window that went away between two calls are not fatal here.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

std::optional<long> ProcessOf(Display* display, Window window) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<long> pid;
    if (data != nullptr && type == XA_CARDINAL && format == 32 && count == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

std::string TitleOf(Display* display, Window window) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && format == 8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    if (!title.empty()) return title;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

}  // namespace

WindowProbe::WindowProbe() : display_(XOpenDisplay(nullptr)) {
    if (display_) XSetErrorHandler(&IgnoreErrors);
}

WindowProbe::~WindowProbe() {
    if (display_) XCloseDisplay(AsDisplay(display_));
}

unsigned long WindowProbe::FindWindow(int processId, const std::string& title) {
    if (!display_) return 0;
    Display* display = AsDisplay(display_);
    Window found = 0;
    std::function<void(Window, int)> visit = [&](Window window, int depth) {
        if (found || depth > 3) return;
        XWindowAttributes attributes;
        if (depth > 0 && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
            ProcessOf(display, window) == processId && TitleOf(display, window) == title) {
            found = window;
            return;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
        for (unsigned int i = 0; i < count && !found; ++i) visit(children[i], depth + 1);
        if (children) XFree(children);
    };
    visit(DefaultRootWindow(display), 0);
    return found;
}

std::optional<RgbImage> WindowProbe::Capture(unsigned long window) {
    if (!display_ || window == 0) return std::nullopt;
    Display* display = AsDisplay(display_);
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    RgbImage result;
    result.width = attributes.width;
    result.height = attributes.height;
    result.pixels.resize(static_cast<size_t>(result.width) * result.height * 3);
    auto channel = [](unsigned long pixel, unsigned long mask) -> std::uint8_t {
        if (mask == 0) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        const unsigned long value = (pixel & mask) >> shift;
        const unsigned long maximum = mask >> shift;
        return static_cast<std::uint8_t>(value * 255 / maximum);
    };
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            std::uint8_t* out = &result.pixels[(static_cast<size_t>(y) * result.width + x) * 3];
            out[0] = channel(pixel, image->red_mask);
            out[1] = channel(pixel, image->green_mask);
            out[2] = channel(pixel, image->blue_mask);
        }
    XDestroyImage(image);
    return result;
}

bool WindowProbe::RequestClose(unsigned long window) {
    if (!display_ || window == 0) return false;
    Display* display = AsDisplay(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}

}  // namespace vl::x11
