#pragma once
// A view of the top-level windows on the display ($DISPLAY) from outside their
// process: find one by its process and title, read what it shows, ask it to close
// the way a window manager's close button does, and act on it as a user's hands
// would (pointer, wheel and keys through XTest, so the toolkit sees real input).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vl::x11 {

// A window's client area on the screen: root coordinates of its top-left pixel, and its size.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // R, G, B per pixel, top row first
    const std::uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
};

class WindowProbe {
public:
    WindowProbe();
    ~WindowProbe();
    WindowProbe(const WindowProbe&) = delete;
    WindowProbe& operator=(const WindowProbe&) = delete;

    bool Connected() const { return display_ != nullptr; }
    // The name of the window manager that manages the display; none on a bare server.
    std::optional<std::string> WindowManager();
    // A mapped top-level window of the process with exactly this title, the topmost
    // of several; 0 when none.
    unsigned long FindWindow(int processId, const std::string& title);
    // The largest mapped top-level window of the process (its main window); 0 when none.
    unsigned long FindWindow(int processId);
    // The kinds of the process's shown popups, the windows that stand beside the
    // window manager's (menus, a choice's list, tooltips): the end of each one's
    // _NET_WM_WINDOW_TYPE in lower case ("popup_menu", "dropdown_menu", "combo",
    // "tooltip"; empty when it names none).
    std::vector<std::string> Popups(int processId);
    // The window's pixels as the screen shows them.
    std::optional<RgbImage> Capture(unsigned long window);
    bool RequestClose(unsigned long window);
    // Where the window's client area stands on the screen.
    std::optional<ScreenRect> Geometry(unsigned long window);
    // Where the window stands on the screen with the window manager's frame around
    // it (title bar and borders); without a window manager, its client area.
    std::optional<ScreenRect> FrameGeometry(unsigned long window);
    // The part of the screen that windows are given: the window manager's work area
    // (the screen less its panels and docks), the whole screen without one.
    std::optional<ScreenRect> WorkArea();
    // Moves the window by (dx, dy) as a user does: by its title bar under a window
    // manager (the left button held on the bar), directly without one.
    bool MoveBy(unsigned long window, int dx, int dy);

    // The pointer to a point of the window given in fractions of its size.
    bool PointAt(unsigned long window, double fx, double fy);
    // Wheel notches at that point: positive away from the user.
    bool Scroll(unsigned long window, double fx, double fy, int notches);
    // A click of a button (1 left, 3 right; clicks > 1: a double or triple click) at a pixel of the window.
    bool Click(unsigned long window, int x, int y, int clicks = 1, unsigned int button = 1);
    // The left button pressed at one pixel of the window, moved in steps to another
    // (both as the window stood when the drag began), released there.
    bool Drag(unsigned long window, int x0, int y0, int x1, int y1);
    // Gives the window the keyboard and holds the key (a keysym name such as "w") for
    // milliseconds; "Shift_L+Down" holds the keys named before the last one around it.
    bool PressKey(unsigned long window, const std::string& keys, int milliseconds);
    // The title of the top-level window that has the keyboard; none when no window has it.
    std::optional<std::string> FocusedTitle();
    // Holds the key wherever the keyboard is, as a user's key goes to the window
    // that has it; no window is given the keyboard first.
    bool PressKeyAsIs(const std::string& keys, int milliseconds);
    // Gives the window the keyboard and types the text (printable ASCII), shifted where the keyboard needs it.
    bool TypeText(unsigned long window, const std::string& text);

private:
    bool MoveTo(unsigned long window, int x, int y);
    void* display_ = nullptr;
};

}  // namespace vl::x11
