#pragma once
// The modal dialogs the program shows at this moment, the toolkit's and the native
// ones (message boxes, file dialogs), innermost last: each runs an event loop of
// its own further down the GUI thread's stack. A close of the main window ends
// them as cancelled before it ends the window.
//
// GUI thread only. A dialog that a test answers without showing it is not listed.

#include <wx/modalhook.h>
#include <wx/timer.h>

#include <functional>
#include <vector>

namespace vl {

class OpenDialogs final : public wxModalDialogHook {
public:
    OpenDialogs();
    ~OpenDialogs() override { Unregister(); }

    bool Any() const { return !open_.empty(); }
    // The innermost open dialog ends as if its Cancel were pressed, once its loop
    // runs again; one already asked to end is left to it. A box the toolkit shows
    // over it ends first, the dialog at the next call. Called again from onExit, it
    // ends them all.
    void CancelInnermost();
    // Called as each dialog's loop has ended, and soon after toolkit boxes were ended
    // (the toolkit reports their end nowhere; their loops end once this thread
    // returns to them).
    std::function<void()> onExit;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    struct Open {
        wxDialog* dialog;
        bool cancelled;
    };
    std::vector<Open> open_;
    wxTimer boxesEnded_;
};

}  // namespace vl
