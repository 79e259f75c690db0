#pragma once
// The window manager's close of the program's main window (its title bar's close
// box), handed to the program in every state of the window. GTK drops the request
// while a modal dialog holds its grab, and wxWidgets while the window is disabled,
// so a program busy with a long job or a question would never hear it.
//
// GUI thread only: the route is made and ended there, and calls its handler there
// on the next turn of whichever event loop runs (a modal dialog's included).

#include <functional>

class wxTopLevelWindow;

namespace vl::platform {

class WindowManagerClose {
public:
    // From now until the route is destroyed, the window manager's close of window
    // calls onClose and goes no further. One route at a time; window must outlive it.
    WindowManagerClose(wxTopLevelWindow& window, std::function<void()> onClose);
    ~WindowManagerClose();
    WindowManagerClose(const WindowManagerClose&) = delete;
    WindowManagerClose& operator=(const WindowManagerClose&) = delete;

private:
    friend struct CloseRequestIntake;
    // The window's own X window, 0 until it is shown.
    unsigned long NativeWindow() const;

    wxTopLevelWindow& window_;
    std::function<void()> onClose_;
    void* display_ = nullptr;
    void* previous_ = nullptr;
    unsigned pending_ = 0;  // the idle call that hands a request over, 0 when none
};

}  // namespace vl::platform
