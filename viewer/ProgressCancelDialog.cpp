#include "viewer/ProgressCancelDialog.h"

#include "viewer/WindowLayout.h"

#include <wx/intl.h>

#include <algorithm>
#include <cstdlib>

namespace vl {
namespace {

// Window decorations shift a window by a few pixels; farther is another place.
constexpr int kPlaceTolerance = 32;

}  // namespace

// A title of its own: under a window manager an empty one leaves a blank title bar.
ProgressCancelDialog::ProgressCancelDialog(wxWindow* parent)
    : _ProgressCancelDialog(parent, wxID_ANY, _("Progress"), wxDefaultPosition, wxSize(300, 133)) {
    ScaleWindowForDpi(this, false);
    // Only a click presses Cancel: the toolkit does not give it the keyboard either
    // (on a click, say). The panel takes the keyboard instead, which the toolkit
    // ruled out as the button was added.
    m_cancelButton->SetCanFocus(false);
    m_panel->SetCanFocus(true);
    timer_.SetOwner(this);
    Bind(wxEVT_TIMER, &ProgressCancelDialog::OnTimer, this, timer_.GetId());
    Bind(wxEVT_CLOSE_WINDOW, &ProgressCancelDialog::OnClose, this);
    Bind(wxEVT_SHOW, &ProgressCancelDialog::OnShow, this);
    Bind(wxEVT_MOVE, &ProgressCancelDialog::OnMove, this);
    Bind(wxEVT_CHAR_HOOK, &ProgressCancelDialog::OnCharHook, this);
}

ProgressCancelDialog::~ProgressCancelDialog() {
    timer_.Stop();
    Unbind(wxEVT_CHAR_HOOK, &ProgressCancelDialog::OnCharHook, this);
    Unbind(wxEVT_MOVE, &ProgressCancelDialog::OnMove, this);
    Unbind(wxEVT_SHOW, &ProgressCancelDialog::OnShow, this);
    Unbind(wxEVT_CLOSE_WINDOW, &ProgressCancelDialog::OnClose, this);
    Unbind(wxEVT_TIMER, &ProgressCancelDialog::OnTimer, this, timer_.GetId());
}

void ProgressCancelDialog::Reset(bool showCancel) {
    m_cancelButton->Show(showCancel);
    m_panel->Layout();
    m_gauge->SetValue(0);
    m_label->SetLabel(wxEmptyString);
    CentreOnParent();
    placedAt_ = GetPosition();
    placing_ = true;
}

void ProgressCancelDialog::Begin(bool showCancel) {
    Reset(showCancel);
    Show();
    // The keyboard comes with it: Escape cancels without a click into it first.
    Raise();
    m_panel->SetFocus();
    timer_.Start(kTimerPeriodMs, wxTIMER_CONTINUOUS);
}

void ProgressCancelDialog::Finish() {
    timer_.Stop();
    Hide();
}

void ProgressCancelDialog::SetPercent(int percent) {
    percent_ = std::clamp(percent, 0, 100);
}

void ProgressCancelDialog::SetText(const wxString& text) {
    wxString copy(text.wc_str());  // its own buffer, not one shared with the caller's string
    std::lock_guard guard(textLock_);
    text_.swap(copy);
}

wxString ProgressCancelDialog::Text() const {
    std::lock_guard guard(textLock_);
    return wxString(text_.wc_str());
}

void ProgressCancelDialog::ShowProgress() {
    if (percentSource) SetPercent(percentSource());
    m_gauge->SetValue(std::clamp(percent_.load(), 0, 100));
    const wxString text = Text();
    if (m_label->GetLabel() != text) m_label->SetLabel(text);
}

void ProgressCancelDialog::OnCancel(wxCommandEvent&) {
    RequestCancel();
}

void ProgressCancelDialog::RequestCancel() {
    // The job decides when to stop and hide the window.
    if (onCancel) onCancel();
}

void ProgressCancelDialog::OnCharHook(wxKeyEvent& event) {
    // Escape cancels; any other key stops here, short of the toolkit's handling
    // (Return and Space press a focused button, the arrows and Tab move the focus).
    if (event.GetKeyCode() == WXK_ESCAPE && Running() && m_cancelButton->IsShown()) RequestCancel();
}

void ProgressCancelDialog::OnTimer(wxTimerEvent&) {
    ShowProgress();
}

void ProgressCancelDialog::OnClose(wxCloseEvent& event) {
    // Its owner keeps it for its own life; a job may still be writing into it.
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    event.Veto();
    // While a job writes into it, the close asks the job to end, which then hides it.
    if (!Running())
        Hide();
    else if (m_cancelButton->IsShown())
        RequestCancel();
}

bool ProgressCancelDialog::Show(bool show) {
    wanted_ = show;
    return _ProgressCancelDialog::Show(show);
}

void ProgressCancelDialog::OnMove(wxMoveEvent& event) {
    event.Skip();
    if (!placing_ || !IsShown()) return;
    placing_ = false;
    // A window manager may place a new window by its own rule (openbox put the
    // movie's at the screen's corner): it goes back over the middle of its parent.
    const wxPoint at = GetPosition();
    if (std::abs(at.x - placedAt_.x) > kPlaceTolerance || std::abs(at.y - placedAt_.y) > kPlaceTolerance)
        CallAfter([this] { Move(placedAt_); });
}

void ProgressCancelDialog::OnShow(wxShowEvent& event) {
    event.Skip();
    if (event.IsShown() && !wanted_)
        CallAfter([this] {
            if (!wanted_ && IsShown()) Hide();
        });
}

}  // namespace vl
