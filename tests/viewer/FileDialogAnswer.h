#pragma once
// The save file dialog answered with a path through the toolkit's modal hook
// (wxTEST_DIALOG). GTK takes the folder in the background: the answer waits,
// a little, until the dialog gives the path back.

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/testing.h>
#include <wx/utils.h>

namespace vl::test {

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

}  // namespace vl::test
