#include "viewer/EyeHeightPopUp.h"

#include "common/LengthText.h"
#include "renderer/RaytraceImpl.h"
#include "viewer/EyeHeightStep.h"
#include "viewer/MainFrame.h"
#include "viewer/WindowLayout.h"

namespace vl {

EyeHeightPopUp::EyeHeightPopUp(MainFrame* frame)
    : _EyeHeightPopUp(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(136, 47)), frame_(frame) {
    // The arrows are read as steps; the button's own position never stops them.
    m_spin->SetRange(-100000, 100000);
    // The arrows belong to the field: a click on them leaves the focus in it.
    m_spin->SetCanFocus(false);
    // GTK's field and arrows are wider than the layout's size was made for.
    KeepContentWhole(this);
    // It opens where it is moved to, at the click, under a window manager too.
    MapWhereAsked(this);
    Bind(wxEVT_CHAR_HOOK, &EyeHeightPopUp::OnCharHook, this);
}

void EyeHeightPopUp::ShowCurrent() {
    shownText_ = wxString::FromUTF8(FormatInches(frame_->EyeHeight()));
    m_text->ChangeValue(shownText_);
}

void EyeHeightPopUp::ShowAt(const wxPoint& corner) {
    ShowCurrent();
    Move(corner.x, corner.y - GetSize().y);
    Show();
    Raise();
    m_text->SetFocus();
}

float EyeHeightPopUp::Limit() const {
    const RaytraceImpl* renderer = frame_->Renderer();
    if (renderer == nullptr) return kMinEyeHeight;
    return EyeHeightLimit(renderer->scene.boundingBox);
}

void EyeHeightPopUp::SetEyeHeight(float inches) {
    frame_->SetEyeHeight(inches);
    ShowCurrent();
}

void EyeHeightPopUp::ApplyText() {
    const wxString text = m_text->GetValue();
    // The field shows the height rounded to a tenth: read back unchanged, it
    // would round the height itself.
    if (text == shownText_) return;
    double inches = 0.0;
    if (!ParseLength(text.utf8_string(), inches)) return;
    SetEyeHeight(ClampEyeHeight(inches, Limit()));
}

void EyeHeightPopUp::OnClose(wxCloseEvent&) {
    // Lives as long as the main frame; closing only hides it.
    Hide();
}

void EyeHeightPopUp::OnKillFocus(wxFocusEvent& event) {
    ApplyText();
    // Closes when the focus leaves the pop-up, not when it moves inside it.
    wxWindow* next = event.GetWindow();
    while (next != nullptr && next != this) next = next->GetParent();
    if (next == nullptr) Close();
    event.Skip();
}

void EyeHeightPopUp::OnTextEnter(wxCommandEvent& event) {
    ApplyText();
    event.Skip();
    // Return ends the edit, as a click elsewhere does.
    Close();
}

void EyeHeightPopUp::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE) {
        event.Skip();
        return;
    }
    Dismiss();
}

void EyeHeightPopUp::Dismiss() {
    // The height stays as it was, whatever the field's focus does as the pop-up
    // hides: the typed text goes first.
    ShowCurrent();
    Close();
}

void EyeHeightPopUp::OnSpinDown(wxSpinEvent& event) {
    SetEyeHeight(EyeHeightStepDown(frame_->EyeHeight()));
    event.Skip();
}

void EyeHeightPopUp::OnSpinUp(wxSpinEvent& event) {
    SetEyeHeight(EyeHeightStepUp(frame_->EyeHeight(), Limit()));
    event.Skip();
}

}  // namespace vl
