/*
 * Runs the capture's Image Settings dialog. OnInitDialog fills the format list from the shared
 * filters and restores the format, the size choice, the width and the height from the
 * configuration. GetSettings reads the controls back. OnOK checks them, stores them, and only then
 * skips the event so the dialog's default handling ends it with OK. An entry that fails shows an
 * error and returns without skipping, which keeps the dialog open.
 */
#include "viewer/CaptureImageDialog.h"

#include "renderer/RenderImage.h"
#include "viewer/CaptureFileFilters.h"
#include "viewer/MessageDialog.h"
#include "viewer/ViewerSettings.h"
#include "viewer/WindowLayout.h"
#include "viewer/forms/DialogEnd.h"

#include <wx/config.h>
#include <wx/intl.h>

namespace vl {
namespace {

// Configuration keys; Size holds 1 for a custom size and 0 for the view's size.
constexpr const char* kFormatKey = "/CaptureImageDialog/Format";
constexpr const char* kSizeKey = "/CaptureImageDialog/Size";
constexpr const char* kWidthKey = "/CaptureImageDialog/Width";
constexpr const char* kHeightKey = "/CaptureImageDialog/Height";

// Base 10, blanks around the number allowed; a number too large for a long is no number.
bool ParseWholeNumber(const wxString& text, long& value) {
    // Trim(true) strips the right end and Trim(false) the left, so an empty or all-blank field
    // fails before ToLong is tried.
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    return !trimmed.empty() && trimmed.ToLong(&value, 10);
}

}  // namespace

// None has no message and falls through to the empty string.
wxString CaptureSizeMessage(CaptureSizeProblem problem, long width, long height) {
    switch (problem) {
        case CaptureSizeProblem::None:
            break;
        case CaptureSizeProblem::TooSmall:
            return _("Width and Height must be larger than 2.");
        case CaptureSizeProblem::TooLarge:
            return wxString::Format(_("Width and Height must not be larger than %u."), kMaxImageSide);
        case CaptureSizeProblem::TooMuchMemory:
            return wxString::Format(_("An image of %ld x %ld pixels needs more memory than the renderer may use."),
                                    width, height);
    }
    return wxEmptyString;
}

CaptureImageDialog::CaptureImageDialog(wxWindow* parent, const wxSize& viewSize, std::size_t imageMemoryLimit)
    : _CaptureImageDialog(parent, wxID_ANY, _("Image Settings")),
      viewSize_(viewSize),
      imageMemoryLimit_(imageMemoryLimit) {
    m_buttonsOK->SetDefault();
    ScaleWindowForDpi(this, false);
    KeepContentWhole(this);
}

bool CaptureImageDialog::GetSettings(wxString& filter, long& width, long& height) const {
    const int format = m_formatList->GetSelection();
    // A selection of -1 (nothing chosen) or one out of range falls back to the first filter, JPEG.
    filter = CaptureFileFilters()[format >= 0 && format < kCaptureFormatCount ? format : 0];
    // With the view's size chosen, the width and height fields are never read, so this path cannot
    // fail.
    if (m_windowSize->GetValue()) {
        width = viewSize_.x;
        height = viewSize_.y;
        return true;
    }
    // Short-circuits: a bad width leaves height unparsed.
    return ParseWholeNumber(m_width->GetValue(), width) && ParseWholeNumber(m_height->GetValue(), height);
}

void CaptureImageDialog::OnClose(wxCloseEvent&) {
    // Ends the dialog here and only here: letting the close go on would end it a second time.
    EndDialogOnce(*this, wxID_CANCEL);
}

void CaptureImageDialog::OnInitDialog(wxInitDialogEvent& event) {
    m_formatList->Clear();
    for (const wxString& filter : CaptureFileFilters()) m_formatList->Append(CaptureFormatName(filter));
    m_formatList->SetSelection(static_cast<int>(ReadStoredLong(kFormatKey, 0, 0, kCaptureFormatCount - 1)));
    const bool custom = ReadStoredBool(kSizeKey, false);
    m_windowSize->SetValue(!custom);
    m_customSize->SetValue(custom);
    // ChangeValue, unlike SetValue, sends no text event while the fields are being filled.
    m_width->ChangeValue(wxString::Format("%ld", ReadStoredLong(kWidthKey, 640, 1, kMaxImageSide)));
    m_height->ChangeValue(wxString::Format("%ld", ReadStoredLong(kHeightKey, 480, 1, kMaxImageSide)));
    // Skipped so the default init-dialog handling still runs.
    event.Skip();
}

void CaptureImageDialog::OnOK(wxCommandEvent& event) {
    wxString filter;
    long width = 0, height = 0;
    if (!GetSettings(filter, width, height)) {
        ShowErrorMessage(nullptr, _("Invalid parameters."));
        return;
    }
    wxConfigBase* config = wxConfigBase::Get();
    // With the view's size chosen, only that choice is stored; the last custom width and height
    // stay for next time.
    if (m_windowSize->GetValue()) {
        config->Write(kSizeKey, 0L);
    } else {
        const CaptureSizeProblem problem = CheckCaptureSize(width, height, imageMemoryLimit_);
        if (problem != CaptureSizeProblem::None) {
            ShowErrorMessage(nullptr, CaptureSizeMessage(problem, width, height));
            return;
        }
        // Written only after the check passes, so a rejected size never replaces the stored one.
        config->Write(kWidthKey, width);
        config->Write(kHeightKey, height);
        config->Write(kSizeKey, 1L);
    }
    config->Write(kFormatKey, static_cast<long>(m_formatList->GetSelection()));
    event.Skip();
}

}  // namespace vl
