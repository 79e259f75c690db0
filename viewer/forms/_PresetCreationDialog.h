#pragma once
// Window bases of the two "Create New Preset" dialogs: the name row, then either
// the record-sun box or the camera-speed row, then OK and Cancel. The init event
// goes to a virtual handler whose default lets it continue.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class _PresetCreationDialog : public wxDialog {
public:
    _PresetCreationDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                          const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                          long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    ~_PresetCreationDialog() override;

protected:
    wxStaticText* m_staticText = nullptr;
    wxTextCtrl* m_text = nullptr;
    wxCheckBox* m_check = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;

    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
};

class _PresetCreationDialog1 : public wxDialog {
public:
    _PresetCreationDialog1(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                           long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    ~_PresetCreationDialog1() override;

protected:
    wxStaticText* m_staticText = nullptr;
    wxTextCtrl* m_text = nullptr;
    wxStaticText* m_speedLabel = nullptr;
    wxTextCtrl* m_speedText = nullptr;
    wxStaticText* m_unitLabel = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;

    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
};
