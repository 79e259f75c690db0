/*
 * Loads the antialias choice and the statistics switch from the configuration when the dialog
 * initializes. On OK it keeps both in members for the caller and writes them back. Both handlers
 * call event.Skip() so the base dialog's handling goes on afterwards.
 */
#include "viewer/PreferencesDialog.h"

#include "renderer/RaytraceImpl.h"
#include "viewer/ImageDisplay.h"
#include "viewer/ViewerSettings.h"
#include "viewer/WindowLayout.h"

#include <wx/config.h>
#include <wx/intl.h>

#include <algorithm>

namespace vl {

namespace {

constexpr const char* kAntialiasKey = "/Defaults/Rendering/Antialias";
constexpr const char* kShowStatisticsKey = "/Defaults/Rendering/ShowStatistics";

}  // namespace

PreferencesDialog::PreferencesDialog(wxWindow* parent)
    : _PreferencesDialog(parent, wxID_ANY, _("Preferences"), wxDefaultPosition, wxSize(359, 252)) {
    ScaleWindowForDpi(this, false);
    KeepContentWhole(this);
}

void PreferencesDialog::OnInitDialog(wxInitDialogEvent& event) {
    m_antialiasChoice->Clear();
    // The items are filled in level order, so the selection index is the antialias level 0–2 that
    // AntialiasLevelFromText gives.
    for (const char* name : {"4x", "16x", "64x"}) m_antialiasChoice->Append(name);
    wxConfigBase* config = wxConfigBase::Get();
    const wxString antialias = config->Read(kAntialiasKey, wxEmptyString);
    m_antialiasChoice->SetSelection(AntialiasLevelFromText(antialias.utf8_string()));
    m_showStatistics->SetValue(ReadStoredBool(kShowStatisticsKey, true));
    event.Skip();
}

void PreferencesDialog::OnOK(wxCommandEvent& event) {
    // GetSelection returns −1 when nothing is selected, and that case is kept as level 0.
    antialiasLevel_ = std::max(m_antialiasChoice->GetSelection(), 0);
    showStatistics_ = m_showStatistics->GetValue();
    wxConfigBase* config = wxConfigBase::Get();
    config->Write(kAntialiasKey, wxString(RaytraceImpl::AntialiasName(antialiasLevel_)));
    config->Write(kShowStatisticsKey, showStatistics_);
    event.Skip();
}

}  // namespace vl
