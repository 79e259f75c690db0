#pragma once
// Window base of the image settings dialog: the file format, and the window's size
// or a custom width and height. Each handler's default lets the event continue;
// the dialog overrides them.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace vl {

// Control ids of the image settings dialog.
enum CaptureImageDialogId {
    kCaptureFormatList = 1000,
    kCaptureWindowSize = 1001,
    kCaptureCustomSize = 1002,
    kCaptureWidth = 1003,
    kCaptureHeight = 1004,
};

}  // namespace vl

class _CaptureImageDialog : public wxDialog {
public:
    _CaptureImageDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                        long style = wxDEFAULT_DIALOG_STYLE);
    ~_CaptureImageDialog() override;

protected:
    wxStaticText* m_formatLabel = nullptr;
    wxChoice* m_formatList = nullptr;
    wxStaticText* m_sizeLabel = nullptr;
    wxRadioButton* m_windowSize = nullptr;
    wxRadioButton* m_customSize = nullptr;
    wxTextCtrl* m_width = nullptr;
    wxStaticText* m_timesLabel = nullptr;
    wxTextCtrl* m_height = nullptr;
    wxStdDialogButtonSizer* m_buttons = nullptr;
    wxButton* m_buttonsOK = nullptr;
    wxButton* m_buttonsCancel = nullptr;

    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
};
