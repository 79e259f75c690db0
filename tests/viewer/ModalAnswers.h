#pragma once
// Answers to modal dialogs shown by the code under test, through the toolkit's
// modal hook (wxTEST_DIALOG), for the tests and the test driver.

#include "viewer/MessageDialog.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/testing.h>
#include <wx/utils.h>

#include <functional>

namespace vl::test {

// The save file dialog answered with a path. GTK takes the folder in the
// background: the answer waits, a little, until the dialog gives the path back.
class ExpectFileDialog : public wxExpectModalBase<wxFileDialog, ExpectFileDialog> {
public:
    explicit ExpectFileDialog(const wxString& path, int code = wxID_OK) : path_(path), code_(code) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        dialog->SetPath(path_);
        for (int i = 0; i < 300 && dialog->GetPath() != path_; ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        return code_;
    }

private:
    wxString path_;
    int code_;
};

// A message box of the viewer answered with a button's id (wxID_OK or wxOK, ...).
using ExpectMessageBox = wxExpectDismissableModal<MessageDialog>;

// A dialog of type T shown by other code: `act` plays the user and returns the code
// ShowModal answers with.
template <typename T>
class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>> {
public:
    explicit ExpectDialog(std::function<int(T&)> act) : act_(std::move(act)) {}

protected:
    int OnInvoked(T* dialog) const override { return act_(*dialog); }

private:
    std::function<int(T&)> act_;
};

}  // namespace vl::test
