/*
 * Shows the viewer's message boxes through MessageDialog and maps the pressed button back to
 * wxMessageBox-style flags.
 */
#include "viewer/MessageDialog.h"

namespace vl {

int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
    // For example, wxYES | wxNO without an icon gets the question icon, and wxOK alone gets the
    // information icon.
    if ((style & wxICON_MASK) == 0) style |= (style & wxYES) != 0 ? wxICON_QUESTION : wxICON_INFORMATION;
    MessageDialog dialog(parent, text, caption, style);
    switch (dialog.ShowModal()) {
        case wxID_OK: return wxOK;
        case wxID_YES: return wxYES;
        case wxID_NO: return wxNO;
        // Any other result, such as closing the box, counts as cancel.
        default: return wxCANCEL;
    }
}

void ShowOkMessage(wxWindow* parent, const wxString& text) {
    ShowMessageBox(text, wxT("Message"), wxOK | wxCENTRE, parent);
}

void ShowErrorMessage(wxWindow* parent, const wxString& text) {
    ShowMessageBox(text, wxT("Message"), wxOK | wxCENTRE | wxICON_ERROR, parent);
}

}  // namespace vl
