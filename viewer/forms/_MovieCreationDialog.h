#pragma once
// Window base of the movie settings dialog: the export type, size, bit rate, frame
// rate, camera speed, preview and antialias mode, with OK and Cancel. Every handler's
// default lets the event continue; the dialog overrides them.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace vl {

enum MovieCreationControlId {
    kMovieTypeChoice = 1000,
    kMovieWidthField = 1001,
    kMovieHeightField = 1002,
    kMovieBitRateField = 1003,
    kMovieFrameRateField = 1004,
};

}  // namespace vl

class _MovieCreationDialog : public wxDialog {
public:
    _MovieCreationDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = _("Movie Settings"),
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                         long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    ~_MovieCreationDialog() override;

protected:
    wxChoice* m_typeChoice = nullptr;
    wxTextCtrl* m_widthField = nullptr;
    wxTextCtrl* m_heightField = nullptr;
    wxTextCtrl* m_bitRateField = nullptr;
    wxTextCtrl* m_frameRateField = nullptr;
    wxTextCtrl* m_cameraSpeedField = nullptr;
    wxCheckBox* m_previewBox = nullptr;
    wxChoice* m_antialiasChoice = nullptr;
    wxStdDialogButtonSizer* m_buttons = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;

    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnPresetChanged(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
};
