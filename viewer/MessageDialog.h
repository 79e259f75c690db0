#pragma once
// The viewer's message boxes. GTK's own message dialog has no title, and the
// toolkit gives it none when the caption is its default "Message": under a window
// manager the box came with an empty title bar. MessageDialog is the toolkit's
// generic message dialog instead, a dialog window whose title is the caption.
//
// GUI thread only.

#include <wx/msgdlg.h>  // wxMessageDialogBase
#include <wx/generic/msgdlgg.h>

namespace vl {

class MessageDialog : public wxGenericMessageDialog {
public:
    using wxGenericMessageDialog::wxGenericMessageDialog;
};

// What wxMessageBox does, in a MessageDialog: shows the text modally and returns
// wxOK, wxYES, wxNO or wxCANCEL. Without an icon in the style, a question (wxYES)
// gets the question icon and anything else the information icon.
int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent = nullptr);
// The text under the caption "Message", with an OK button: a note, with the
// information icon.
void ShowOkMessage(wxWindow* parent, const wxString& text);
// The same for an error, with the error icon: something failed or was refused,
// whether the user caused it (a value out of range) or met it (a file unreadable).
void ShowErrorMessage(wxWindow* parent, const wxString& text);

}  // namespace vl
