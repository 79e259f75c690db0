// vl-uidriver: the user's hands for end-to-end tests under an X server without a
// window manager. It finds the top-level window of a process, closes it as a
// window manager would (WM_DELETE_WINDOW), moves the pointer and turns the wheel
// through XTest (so the toolkit sees real device events), holds keys, and
// captures the window as a binary PPM.
//
//   vl-uidriver window  <pid> [seconds]           prints the window id once mapped
//   vl-uidriver close   <pid>
//   vl-uidriver wheel   <pid> <fx> <fy> <notches>  fx, fy: 0..1 of the window; + is away from the user
//   vl-uidriver key     <pid> <keysym> <milliseconds>
//   vl-uidriver capture <pid> <file.ppm>
// Exit status 0 on success, 1 when the window is not there, 2 on bad arguments.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

long PropertyPid(Display* d, Window w, Atom pidAtom) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32) {
        pid = *reinterpret_cast<long*>(data);
    }
    if (data) XFree(data);
    return pid;
}

// The largest viewable top-level window of pid (its main frame rather than a tooltip).
Window FindWindow(Display* d, long pid) {
    Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned int count = 0;
    Window best = 0;
    long bestArea = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        if (PropertyPid(d, children[i], pidAtom) != pid) continue;
        long area = static_cast<long>(a.width) * a.height;
        if (area > bestArea) {
            best = children[i];
            bestArea = area;
        }
    }
    if (children) XFree(children);
    return best;
}

Window WaitWindow(Display* d, long pid, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        if (Window w = FindWindow(d, pid)) return w;
        if (std::chrono::steady_clock::now() >= until) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void Close(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

void PointAt(Display* d, Window w, double fx, double fy) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), static_cast<int>(a.width * fx), static_cast<int>(a.height * fy),
                          &x, &y, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XSync(d, False);
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void Wheel(Display* d, Window w, double fx, double fy, int notches) {
    PointAt(d, w, fx, fy);
    Pause(100);
    unsigned int button = notches >= 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
        XSync(d, False);
        Pause(60);
    }
}

bool Key(Display* d, Window w, const char* name, int ms) {
    KeySym sym = XStringToKeysym(name);
    if (sym == NoSymbol) return false;
    KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0) return false;
    PointAt(d, w, 0.5, 0.5);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    Pause(100);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XSync(d, False);
    Pause(ms);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    return true;
}

bool Capture(Display* d, Window w, const char* path) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return false;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(a.width) * a.height * 3);
    unsigned long rm = image->red_mask, gm = image->green_mask, bm = image->blue_mask;
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        unsigned long max = mask >> shift;
        return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
    };
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            unsigned char* o = &rgb[(static_cast<std::size_t>(y) * a.width + x) * 3];
            o[0] = static_cast<unsigned char>(channel(p, rm));
            o[1] = static_cast<unsigned char>(channel(p, gm));
            o[2] = static_cast<unsigned char>(channel(p, bm));
        }
    }
    XDestroyImage(image);
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
    bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return std::fclose(f) == 0 && ok;
}

int Usage() {
    std::fprintf(stderr, "usage: vl-uidriver window|close|wheel|key|capture <pid> ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    const long pid = std::strtol(argv[2], nullptr, 10);
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "vl-uidriver: no display\n");
        return 1;
    }
    int eventBase, errorBase, major, minor;
    if (!XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "vl-uidriver: the X server has no XTest\n");
        return 1;
    }
    const double seconds = command == "window" && argc > 3 ? std::atof(argv[3]) : 10.0;
    Window w = WaitWindow(d, pid, seconds);
    if (!w) {
        std::fprintf(stderr, "vl-uidriver: process %ld has no window\n", pid);
        return 1;
    }
    int status = 0;
    if (command == "window") {
        std::printf("%lu\n", static_cast<unsigned long>(w));
    } else if (command == "close") {
        Close(d, w);
    } else if (command == "wheel" && argc == 6) {
        Wheel(d, w, std::atof(argv[3]), std::atof(argv[4]), std::atoi(argv[5]));
    } else if (command == "key" && argc == 5) {
        status = Key(d, w, argv[3], std::atoi(argv[4])) ? 0 : 2;
    } else if (command == "capture" && argc == 4) {
        status = Capture(d, w, argv[3]) ? 0 : 1;
    } else {
        status = Usage();
    }
    XCloseDisplay(d);
    return status;
}
