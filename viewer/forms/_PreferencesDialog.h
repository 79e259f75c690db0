#pragma once
// Window base of the preferences dialog: a list book with one "Rendering" page
// (antialias mode and the statistics box) over the OK and Cancel buttons.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

class _PreferencesDialog : public wxDialog {
public:
    _PreferencesDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(359, 252),
                       long style = wxDEFAULT_DIALOG_STYLE);
    ~_PreferencesDialog() override;

protected:
    wxListbook* m_listbook = nullptr;
    wxPanel* m_renderingPage = nullptr;
    wxStaticText* m_antialiasLabel = nullptr;
    wxChoice* m_antialiasChoice = nullptr;
    wxCheckBox* m_showStatistics = nullptr;
    wxStdDialogButtonSizer* m_buttons = nullptr;
    wxButton* m_buttonsOK = nullptr;
    wxButton* m_buttonsCancel = nullptr;

    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

private:
    // The close box ends the dialog with Cancel, once.
    void OnCloseBox(wxCloseEvent& event);
};
