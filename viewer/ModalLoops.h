#pragma once
// The loops the GUI thread runs for the user at this moment, innermost last: the
// modal dialogs, the toolkit's and the native ones (message boxes, file dialogs),
// and the popup menus. Each runs an event loop of its own further down the
// thread's stack than the handler that opened it, and that handler, its window
// and what it uses must outlive the loop. A close of the main window ends them as
// cancelled, innermost first, before it ends the window.
//
// GUI thread only. A dialog that a test answers without showing it is not listed.

#include <wx/modalhook.h>
#include <wx/timer.h>

#include <functional>
#include <vector>

class wxMenu;
class wxWindow;

namespace vl {

class ModalLoops final : public wxModalDialogHook {
public:
    ModalLoops();
    ~ModalLoops() override;

    // Shows menu over window, at a point of its client area (wxDefaultPosition: at
    // the pointer), until the user chooses or dismisses it: the id chosen, or
    // wxID_NONE. Every ModalLoops lists it meanwhile. The only way the program
    // shows a popup menu.
    static int PopupMenu(wxWindow& window, wxMenu& menu, const wxPoint& at);

    bool Any() const { return !open_.empty(); }
    // The innermost open loop ends as if its Cancel were pressed (a menu as if
    // Escape were), once its loop runs again; one already asked to end is left to
    // it. A box the toolkit shows over a dialog ends first, the dialog at the next
    // call. Called again from onExit, it ends them all.
    void CancelInnermost();
    // Called as each loop has ended, and soon after toolkit boxes were ended
    // (the toolkit reports their end nowhere; their loops end once this thread
    // returns to them).
    std::function<void()> onExit;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    // One of dialog and menu.
    struct Open {
        wxDialog* dialog = nullptr;
        wxMenu* menu = nullptr;
        bool cancelled = false;
    };
    void Entered(const Open& open);
    void Left(const void* loop);
    static std::vector<ModalLoops*>& Instances();

    std::vector<Open> open_;
    wxTimer boxesEnded_;
};

}  // namespace vl
