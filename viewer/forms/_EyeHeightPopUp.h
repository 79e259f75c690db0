#pragma once
// Window base of the eye-height pop-up: a borderless frame holding a text field
// (Enter sends an event) and a spin button.

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

class _EyeHeightPopUp : public wxFrame {
public:
    _EyeHeightPopUp(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(136, 47),
                    long style = wxFRAME_NO_TASKBAR | wxTAB_TRAVERSAL);
    ~_EyeHeightPopUp() override;

protected:
    wxPanel* m_panel = nullptr;
    wxTextCtrl* m_text = nullptr;
    wxSpinButton* m_spin = nullptr;

    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnKillFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnTextEnter(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSpinDown(wxSpinEvent& event) { event.Skip(); }
    virtual void OnSpinUp(wxSpinEvent& event) { event.Skip(); }
};
