#pragma once
// Window base of the progress window: a caption-only frame floating on its parent
// with a gauge, a centred label and a Cancel button that only a click presses. The
// handler's default lets the event continue; the window overrides it.

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// A button pressed by a click only: it never takes the keyboard, so no Return or
// Space presses it.
class ClickOnlyButton : public wxButton {
public:
    using wxButton::wxButton;
    bool AcceptsFocus() const override { return false; }
};

class _ProgressCancelDialog : public wxFrame {
public:
    _ProgressCancelDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                          const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(300, 133),
                          long style = wxCAPTION | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR);
    ~_ProgressCancelDialog() override;

protected:
    wxPanel* m_panel = nullptr;
    wxGauge* m_gauge = nullptr;
    wxStaticText* m_label = nullptr;
    wxButton* m_cancelButton = nullptr;

    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }
};
