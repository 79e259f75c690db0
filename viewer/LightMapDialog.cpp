/*
 * Checks the typed light-map mesh size and records the dialog's answer for the frame to read after
 * it closes. The constructor takes the frame's current size, OnInitDialog shows it with two
 * decimals and selects it for typing, and OnOK parses the text. On a good size OnOK keeps it and,
 * only when light maps already exist, asks whether to update them. Closing the window sets the
 * cancel return code.
 */
#include "viewer/LightMapDialog.h"

#include "viewer/MessageDialog.h"
#include "viewer/WindowLayout.h"
#include "viewer/forms/FieldFocus.h"

#include <wx/intl.h>

namespace vl {
namespace {

// Widens both ends of the range slightly: 0.099995 still passes, because the lower bound becomes
// 0.1 - 0.00001 = 0.09999.
constexpr double kRangeTolerance = 0.00001;

}  // namespace

bool ParseLightMapMeshSize(const wxString& text, double& value) {
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    double parsed = 0.0;
    // The C locale: a comma never stands for the decimal point.
    if (trimmed.empty() || !trimmed.ToCDouble(&parsed)) return false;
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused too.
    if (!(parsed >= kMinLightMapMeshSize - kRangeTolerance && parsed <= kMaxLightMapMeshSize + kRangeTolerance))
        return false;
    value = parsed;
    return true;
}

LightMapDialog::LightMapDialog(wxWindow* parent, float meshSize, bool hasLightMaps)
    : _LightMapDialog(parent, wxID_ANY, _("Create Lightmap")), meshSize_(meshSize), hasLightMaps_(hasLightMaps) {
    m_buttonsOK->SetDefault();
    ScaleWindowForDpi(this, false);
    KeepContentWhole(this);
}

void LightMapDialog::OnInitDialog(wxInitDialogEvent& event) {
    // Two decimals, so a size of 12.5 shows as "12.50".
    m_meshSize->ChangeValue(wxString::Format(wxT("%.2f"), static_cast<double>(meshSize_)));
    SelectForTyping(m_meshSize);
    event.Skip();
}

void LightMapDialog::OnOK(wxCommandEvent& event) {
    double value = 0.0;
    if (!ParseLightMapMeshSize(m_meshSize->GetValue(), value)) {
        // Returning without event.Skip() leaves out the default OK handling, so the dialog stays
        // open for another try.
        ShowErrorMessage(nullptr, _("The mesh size must be 0.1 - 100000."));
        return;
    }
    meshSize_ = static_cast<float>(value);
    SetReturnCode(wxID_OK);
    event.Skip();
    // Cancel here keeps the light maps in use; the new size stays.
    startRun_ = !hasLightMaps_ || ShowMessageBox(_("Do you update the lightmap?"), wxT("Message"),
                                                 wxOK | wxCANCEL | wxCENTRE, nullptr) == wxOK;
}

void LightMapDialog::OnClose(wxCloseEvent& event) {
    SetReturnCode(wxID_CANCEL);
    event.Skip();
}

void LightMapDialog::OnUpdate(wxCommandEvent&) {}

}  // namespace vl
