#include "viewer/DialogKeyboard.h"

#include <wx/dialog.h>

namespace vl {
namespace {

// The first control in tab order that takes the keyboard; none when there is none.
wxWindow* FirstFocusable(wxWindow& parent) {
    for (wxWindow* child : parent.GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown() || !child->IsEnabled()) continue;
        if (child->AcceptsFocus()) return child;
        if (wxWindow* inner = FirstFocusable(*child)) return inner;
    }
    return nullptr;
}

}  // namespace

int DialogKeyboard::Enter(wxDialog* dialog) {
    if (dialog == nullptr) return wxID_NONE;
    // Once it shows, inside its loop; a dialog gone by then takes its queued call with it.
    dialog->CallAfter([dialog] {
        const wxWindow* focus = wxWindow::FindFocus();
        if (focus != nullptr && wxGetTopLevelParent(const_cast<wxWindow*>(focus)) == dialog) return;
        // Its default (else affirmative) button, where Return presses it as it would
        // anyway; else its first control.
        wxWindow* control = dialog->GetDefaultItem();
        if (control == nullptr) control = dialog->FindWindow(dialog->GetAffirmativeId());
        if (control == nullptr || !control->IsEnabled() || !control->IsShown()) control = FirstFocusable(*dialog);
        if (control != nullptr) control->SetFocus();
    });
    return wxID_NONE;
}

}  // namespace vl
