#pragma once
// Window base of the background settings dialog: the mode (texture or sky
// simulation) as two radio buttons, the type list, OK and Cancel.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

class _BackgroundSettingsDialog : public wxDialog {
public:
    enum { kTextureMode = 1000, kSimulationMode = 1001, kTypeList = 1002 };

    _BackgroundSettingsDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                              long style = wxDEFAULT_DIALOG_STYLE);
    ~_BackgroundSettingsDialog() override;

protected:
    wxStaticText* m_modeLabel = nullptr;
    wxRadioButton* m_textureRadio = nullptr;
    wxRadioButton* m_simulationRadio = nullptr;
    wxStaticText* m_typeLabel = nullptr;
    wxChoice* m_typeChoice = nullptr;
    wxStdDialogButtonSizer* m_buttons = nullptr;
    wxButton* m_buttonsOK = nullptr;
    wxButton* m_buttonsCancel = nullptr;

    virtual void OnModeChanged(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTypeChanged(wxCommandEvent& event) { event.Skip(); }
};
