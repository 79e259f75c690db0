#include "platform/x11/WindowProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace vl::x11 {
namespace {

Display* AsDisplay(void* display) {
    return static_cast<Display*>(display);
}

// Errors of a window that went away between two calls are not fatal here.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// A property of 32-bit items of the given type holding exactly count values; none otherwise.
std::optional<std::vector<unsigned long>> PropertyItems(Display* display, Window window, const char* name,
                                                        Atom itemType, unsigned long count) {
    const Atom property = XInternAtom(display, name, True);
    if (property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long found = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::vector<unsigned long>> values;
    if (XGetWindowProperty(display, window, property, 0, static_cast<long>(count), False, itemType, &type, &format,
                           &found, &after, &data) == Success &&
        data != nullptr && type == itemType && format == 32 && found == count) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values = std::vector<unsigned long>(items, items + count);
    }
    if (data) XFree(data);
    return values;
}

std::optional<std::vector<long>> Cardinals(Display* display, Window window, const char* name, unsigned long count) {
    const auto items = PropertyItems(display, window, name, XA_CARDINAL, count);
    if (!items) return std::nullopt;
    return std::vector<long>(items->begin(), items->end());
}

// A property holding one window id; none otherwise.
std::optional<Window> WindowProperty(Display* display, Window window, const char* name) {
    const auto items = PropertyItems(display, window, name, XA_WINDOW, 1);
    if (!items) return std::nullopt;
    return static_cast<Window>((*items)[0]);
}

std::optional<long> ProcessOf(Display* display, Window window) {
    const auto pid = Cardinals(display, window, "_NET_WM_PID", 1);
    return pid ? std::optional<long>((*pid)[0]) : std::nullopt;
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

// A test server busy with many clients turned a connection away once; a display
// that is there gets a few more tries.
Display* OpenDisplay() {
    using namespace std::chrono_literals;
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    const auto end = std::chrono::steady_clock::now() + 2s;
    for (;;) {
        if (Display* display = XOpenDisplay(nullptr)) return display;
        if (std::chrono::steady_clock::now() >= end) return nullptr;
        std::this_thread::sleep_for(50ms);
    }
}

// The window manager's frame around a window: left, right, top, bottom; none without one.
std::optional<std::vector<long>> FrameExtents(Display* display, Window window) {
    return Cardinals(display, window, "_NET_FRAME_EXTENTS", 4);
}

}  // namespace

WindowProbe::WindowProbe() : display_(OpenDisplay()) {
    if (display_) XSetErrorHandler(&IgnoreErrors);
}

WindowProbe::~WindowProbe() {
    if (display_) XCloseDisplay(AsDisplay(display_));
}

// Every mapped window of the process near the top of the tree, in tree order,
// until visit returns true.
static void VisitWindows(Display* display, int processId,
                  const std::function<bool(Window, const XWindowAttributes&)>& accept) {
    bool done = false;
    std::function<void(Window, int)> visit = [&](Window window, int depth) {
        if (done || depth > 3) return;
        XWindowAttributes attributes;
        if (depth > 0 && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
            ProcessOf(display, window) == processId && accept(window, attributes)) {
            done = true;
            return;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
        for (unsigned int i = 0; i < count && !done; ++i) visit(children[i], depth + 1);
        if (children) XFree(children);
    };
    visit(DefaultRootWindow(display), 0);
}

static void Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

unsigned long WindowProbe::FindWindow(int processId, const std::string& title) {
    if (!display_) return 0;
    Display* display = AsDisplay(display_);
    // The last in tree order lies on top: a dialog over a panel of the same title.
    Window found = 0;
    VisitWindows(display, processId, [&](Window window, const XWindowAttributes&) {
        if (TitleOf(display, window) == title) found = window;
        return false;
    });
    return found;
}

unsigned long WindowProbe::FindWindow(int processId) {
    if (!display_) return 0;
    Window best = 0;
    long bestArea = 0;
    VisitWindows(AsDisplay(display_), processId, [&](Window window, const XWindowAttributes& attributes) {
        const long area = static_cast<long>(attributes.width) * attributes.height;
        if (area > bestArea) {
            best = window;
            bestArea = area;
        }
        return false;
    });
    return best;
}

std::vector<std::string> WindowProbe::Popups(int processId) {
    std::vector<std::string> kinds;
    if (!display_) return kinds;
    Display* display = AsDisplay(display_);
    VisitWindows(display, processId, [&](Window window, const XWindowAttributes& attributes) {
        if (!attributes.override_redirect) return false;
        std::string kind;
        if (const auto type = PropertyItems(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM, 1)) {
            char* name = XGetAtomName(display, static_cast<Atom>((*type)[0]));
            const std::string prefix = "_NET_WM_WINDOW_TYPE_";
            if (name != nullptr && std::string(name).starts_with(prefix)) kind = name + prefix.size();
            if (name) XFree(name);
        }
        std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return std::tolower(c); });
        kinds.push_back(kind);
        return false;
    });
    return kinds;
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

std::optional<std::string> WindowProbe::WindowManager() {
    if (!display_) return std::nullopt;
    Display* display = AsDisplay(display_);
    // A manager names a window of its own on the root, which names itself back;
    // one left by a manager that has ended does not.
    const auto check = WindowProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
    if (!check) return std::nullopt;
    XErrorHandler previous = XSetErrorHandler(IgnoreErrors);
    const auto self = WindowProperty(display, *check, "_NET_SUPPORTING_WM_CHECK");
    std::optional<std::string> name;
    if (self == check) name = TitleOf(display, *check);
    XSync(display, False);
    XSetErrorHandler(previous);
    return name;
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

std::optional<ScreenRect> WindowProbe::Geometry(unsigned long window) {
    if (!display_ || window == 0) return std::nullopt;
    Display* display = AsDisplay(display_);
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    ScreenRect rect;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rect.x, &rect.y, &child))
        return std::nullopt;
    rect.width = attributes.width;
    rect.height = attributes.height;
    return rect;
}

std::optional<ScreenRect> WindowProbe::FrameGeometry(unsigned long window) {
    auto rect = Geometry(window);
    if (!rect) return std::nullopt;
    if (const auto frame = FrameExtents(AsDisplay(display_), window)) {
        const long left = (*frame)[0], right = (*frame)[1], top = (*frame)[2], bottom = (*frame)[3];
        rect->x -= static_cast<int>(left);
        rect->y -= static_cast<int>(top);
        rect->width += static_cast<int>(left + right);
        rect->height += static_cast<int>(top + bottom);
    }
    return rect;
}

std::optional<ScreenRect> WindowProbe::WorkArea() {
    if (!display_) return std::nullopt;
    Display* display = AsDisplay(display_);
    const Window root = DefaultRootWindow(display);
    // One rectangle per desktop: the current one's.
    const auto desktop = Cardinals(display, root, "_NET_CURRENT_DESKTOP", 1);
    const auto desktops = Cardinals(display, root, "_NET_NUMBER_OF_DESKTOPS", 1);
    if (desktop && desktops && (*desktop)[0] >= 0 && (*desktop)[0] < (*desktops)[0]) {
        const auto count = static_cast<unsigned long>((*desktops)[0]);
        if (const auto areas = Cardinals(display, root, "_NET_WORKAREA", 4 * count)) {
            const auto* area = &(*areas)[static_cast<size_t>((*desktop)[0]) * 4];
            return ScreenRect{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                              static_cast<int>(area[3])};
        }
    }
    return ScreenRect{0, 0, DisplayWidth(display, DefaultScreen(display)),
                      DisplayHeight(display, DefaultScreen(display))};
}

bool WindowProbe::MoveBy(unsigned long window, int dx, int dy) {
    const auto at = Geometry(window);
    if (!at) return false;
    Display* display = AsDisplay(display_);
    const auto frame = FrameExtents(display, window);
    if (!frame || (*frame)[2] <= 0) {
        // No window manager's title bar to drag: the window moves itself.
        XMoveWindow(display, window, at->x + dx, at->y + dy);
        XSync(display, False);
        return true;
    }
    // From the middle of the title bar, above the client area.
    const int x = at->width / 2;
    const int y = -static_cast<int>((*frame)[2] / 2);
    return Drag(window, x, y, x + dx, y + dy);
}

bool WindowProbe::PointAt(unsigned long window, double fx, double fy) {
    if (!display_ || window == 0) return false;
    Display* display = AsDisplay(display_);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), static_cast<int>(attributes.width * fx),
                          static_cast<int>(attributes.height * fy), &x, &y, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
    return true;
}

bool WindowProbe::MoveTo(unsigned long window, int x, int y) {
    if (!display_ || window == 0) return false;
    Display* display = AsDisplay(display_);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) return false;
    int rootX = 0, rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child)) return false;
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
    return true;
}

bool WindowProbe::Click(unsigned long window, int x, int y, int clicks, unsigned int button) {
    if (!MoveTo(window, x, y)) return false;
    Display* display = AsDisplay(display_);
    Pause(100);
    for (int i = 0; i < clicks; ++i) {
        // Well within the toolkit's double-click time.
        if (i > 0) Pause(60);
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XSync(display, False);
        Pause(60);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XSync(display, False);
    }
    return true;
}

bool WindowProbe::Drag(unsigned long window, int x0, int y0, int x1, int y1) {
    if (!display_ || window == 0) return false;
    Display* display = AsDisplay(display_);
    // The steps are counted on the screen: a window dragged by its title bar follows the pointer.
    int rootX = 0, rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), x0, y0, &rootX, &rootY, &child) ||
        !MoveTo(window, x0, y0))
        return false;
    Pause(100);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    constexpr int kSteps = 10;
    for (int step = 1; step <= kSteps; ++step) {
        Pause(40);
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX + (x1 - x0) * step / kSteps,
                             rootY + (y1 - y0) * step / kSteps, CurrentTime);
        XSync(display, False);
    }
    Pause(60);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    return true;
}

bool WindowProbe::Scroll(unsigned long window, double fx, double fy, int notches) {
    if (!PointAt(window, fx, fy)) return false;
    Display* display = AsDisplay(display_);
    Pause(100);
    const unsigned int button = notches >= 0 ? 4 : 5;
    for (int i = 0; i < (notches >= 0 ? notches : -notches); ++i) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XSync(display, False);
        Pause(60);
    }
    return true;
}

namespace {

// "Shift_L+Down" as key codes, in order; empty when a name is no key of the keyboard.
std::vector<KeyCode> KeyCodes(Display* display, const std::string& keys) {
    std::vector<KeyCode> codes;
    for (std::size_t start = 0; start <= keys.size();) {
        const std::size_t end = std::min(keys.find('+', start), keys.size());
        const KeySym sym = XStringToKeysym(keys.substr(start, end - start).c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (code == 0) return {};
        codes.push_back(code);
        start = end + 1;
    }
    return codes;
}

// The keys before the last are held around it, pressed in order.
void HoldKeys(Display* display, const std::vector<KeyCode>& codes, int milliseconds) {
    for (const KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
    XSync(display, False);
    Pause(milliseconds);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) XTestFakeKeyEvent(display, *code, False, CurrentTime);
    XSync(display, False);
}

}  // namespace

bool WindowProbe::PressKey(unsigned long window, const std::string& keys, int milliseconds) {
    if (!PointAt(window, 0.5, 0.5)) return false;
    Display* display = AsDisplay(display_);
    const std::vector<KeyCode> codes = KeyCodes(display, keys);
    if (codes.empty()) return false;
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    Pause(100);
    HoldKeys(display, codes, milliseconds);
    return true;
}

std::optional<std::string> WindowProbe::FocusedTitle() {
    if (!display_) return std::nullopt;
    Display* display = AsDisplay(display_);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // The toolkit may give the keyboard to a window inside the top-level one: the
    // first window up the tree that has a title names it.
    for (int depth = 0; focus != 0 && focus != PointerRoot && depth < 16; ++depth) {
        const std::string title = TitleOf(display, focus);
        if (!title.empty()) return title;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (parent == root) break;
        focus = parent;
    }
    return std::nullopt;
}

bool WindowProbe::PressKeyAsIs(const std::string& keys, int milliseconds) {
    if (!display_) return false;
    Display* display = AsDisplay(display_);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) return false;
    const std::vector<KeyCode> codes = KeyCodes(display, keys);
    if (codes.empty()) return false;
    HoldKeys(display, codes, milliseconds);
    return true;
}

bool WindowProbe::TypeText(unsigned long window, const std::string& text) {
    if (!PointAt(window, 0.5, 0.5)) return false;
    Display* display = AsDisplay(display_);
    const KeyCode shift = XKeysymToKeycode(display, XStringToKeysym("Shift_L"));
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    Pause(100);
    for (const char c : text) {
        // Printable ASCII keysyms equal their characters.
        const KeySym sym = static_cast<KeySym>(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(display, sym);
        if (code == 0) return false;
        int perCode = 0;
        KeySym* syms = XGetKeyboardMapping(display, code, 1, &perCode);
        const bool shifted = syms != nullptr && perCode > 1 && syms[0] != sym && syms[1] == sym;
        if (syms) XFree(syms);
        if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
        XSync(display, False);
        Pause(15);
    }
    return true;
}

}  // namespace vl::x11
