#pragma once
// Every modal dialog of the program opens with the keyboard in it: GTK hands a
// dialog's keys to the control that has the keyboard, and to nothing at all while
// none has it, so a dialog that opened without giving it to one took no Escape
// until the user clicked into it. As each dialog's loop begins, its default (else
// its OK) button, or else its first control that takes the keyboard, gets it,
// unless a control already has it (a field the dialog opens ready for typing). A natively run dialog (a file dialog) sees to
// its own. GUI thread only; registered while it lives.

#include <wx/modalhook.h>

namespace vl {

class DialogKeyboard final : public wxModalDialogHook {
public:
    DialogKeyboard() { Register(); }
    ~DialogKeyboard() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};

}  // namespace vl
