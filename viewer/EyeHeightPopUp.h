#pragma once
// The small borderless window in which the user edits the walk-mode eye height:
// opened by a click on the status bar's eye-height field, closed (hidden) when
// its text field loses the focus, on Return (the typed length applied) and on
// Escape (the height left as it was). It keeps no value of its own: the main frame
// holds the eye height, the field only shows it. GUI thread only.

#include "viewer/forms/_EyeHeightPopUp.h"

#include <wx/string.h>

namespace vl {

class MainFrame;

class EyeHeightPopUp : public _EyeHeightPopUp {
public:
    explicit EyeHeightPopUp(MainFrame* frame);

    // The field shows the frame's eye height.
    void ShowCurrent();
    // Shown with its lower left corner at `corner` (screen), the field focused.
    void ShowAt(const wxPoint& corner);
    // The typed length, held to the limits, becomes the eye height; text that is
    // no length, or the text the field was last given, changes nothing.
    void ApplyText();
    // Hidden with the height left as it was, as Escape does (the viewer closes).
    void Dismiss();

    wxTextCtrl* Field() const { return m_text; }
    wxSpinButton* Spin() const { return m_spin; }

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnKillFocus(wxFocusEvent& event) override;
    void OnTextEnter(wxCommandEvent& event) override;
    void OnSpinDown(wxSpinEvent& event) override;
    void OnSpinUp(wxSpinEvent& event) override;

private:
    void OnCharHook(wxKeyEvent& event);
    float Limit() const;
    void SetEyeHeight(float inches);

    MainFrame* frame_;
    // What ShowCurrent last wrote: leaving it as it is keeps the unrounded height.
    wxString shownText_;
};

}  // namespace vl
