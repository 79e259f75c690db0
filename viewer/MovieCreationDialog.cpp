/*
 * Dialog in which the user picks a movie export preset and adjusts its size, frame rate, bit rate,
 * camera speed, antialiasing and preview. OnInitDialog fills the choices from presets_ and from
 * the stored config values. UpdateFields copies the selected preset into the fields and enables
 * only those the preset allows. OnOK parses and checks the fields, stores the edited preset back
 * into presets_ through GetSettings, and writes the user's choices to the config. presets_ is a
 * reference to the caller's presets, so any edit kept there outlives the dialog.
 */
#include "viewer/MessageDialog.h"
#include "viewer/MovieCreationDialog.h"

#include "renderer/RaytraceImpl.h"
#include "viewer/MovieSettingsText.h"
#include "viewer/ViewerSettings.h"
#include "viewer/WindowLayout.h"

#include <wx/config.h>

#include <limits>

namespace vl {

namespace {

// The return code when OK is refused; the handler then returns without Skip, so the event goes no
// further.
constexpr int kReturnRefused = -3;
const char* const kAntialiasKey = "/Defaults/MovieCreation_Antialias";
const char* const kPresetIndexKey = "/Defaults/MovieCreation_PresetIndex";
const char* const kCameraSpeedKey = "/Defaults/MovieCreation_CameraSpeedFactor";
const char* const kPreviewKey = "/Defaults/MovieCreation_IsPreview";

// Accepts only a whole base-10 number within int32_t. For example, "3000000000" is refused where
// long is 64-bit, and an empty or partly numeric text is also refused.
bool ParseInt(const wxString& text, std::int32_t& value) {
    long parsed = 0;
    if (!text.ToLong(&parsed, 10) || parsed < std::numeric_limits<std::int32_t>::min() ||
        parsed > std::numeric_limits<std::int32_t>::max())
        return false;
    value = static_cast<std::int32_t>(parsed);
    return true;
}

}  // namespace

MovieCreationDialog::MovieCreationDialog(wxWindow* parent, MovieExportPresets& presets)
    : _MovieCreationDialog(parent), presets_(presets) {
    m_okButton->SetDefault();
    ScaleWindowForDpi(this, false);
}

int MovieCreationDialog::SelectedRow() const {
    const int row = m_typeChoice->GetSelection();
    // No selection (-1) or a row past the presets falls back to row 0.
    return row >= 0 && row < kMoviePresetCount ? row : 0;
}

void MovieCreationDialog::OnInitDialog(wxInitDialogEvent& event) {
    wxConfigBase* config = wxConfigBase::Get();
    m_antialiasChoice->Append("4x");
    m_antialiasChoice->Append("16x");
    m_antialiasChoice->Append("64x");
    const wxString antialias = config ? config->Read(kAntialiasKey, wxString()) : wxString();
    // Only "16x" and "64x" are recognised; a missing or other text selects 4x.
    m_antialiasChoice->SetSelection(antialias == "16x" ? 1 : antialias == "64x" ? 2 : 0);

    for (const MovieSettings& row : presets_) m_typeChoice->Append(MoviePresetName(row));
    m_typeChoice->SetSelection(
        static_cast<int>(ReadStoredLong(kPresetIndexKey, 0, 0, static_cast<long>(m_typeChoice->GetCount()) - 1)));

    // A speed the dialog would refuse, or one a float cannot hold, is not offered.
    const double speed = ReadStoredDouble(kCameraSpeedKey, 1.0, std::numeric_limits<float>::min(),
                                          std::numeric_limits<float>::max());
    m_cameraSpeedField->SetValue(FormatCameraSpeed(speed));
    m_previewBox->SetValue(ReadStoredBool(kPreviewKey, false));
    UpdateFields();
    // The type names came after the dialog was fitted: it grows to show them whole.
    KeepContentWhole(this);
    Centre(wxBOTH);
    event.Skip();
}

void MovieCreationDialog::UpdateFields() {
    const MovieSettings& row = presets_[SelectedRow()];
    m_widthField->SetValue(wxString::Format("%d", row.width));
    m_heightField->SetValue(wxString::Format("%d", row.height));
    m_bitRateField->SetValue(wxString::Format("%d", row.bitRateKbps));
    m_frameRateField->SetValue(FormatFrameRate(row.frameRate));
    // None disables all four fields. SizeAndFrameRate enables width, height and frame rate. All
    // also enables the bit rate. Disabled fields still show the preset's values.
    switch (row.editable) {
        case MovieFieldsEditable::None:
        case MovieFieldsEditable::SizeAndFrameRate:
        case MovieFieldsEditable::All: {
            const bool size = row.editable != MovieFieldsEditable::None;
            m_widthField->Enable(size);
            m_heightField->Enable(size);
            m_frameRateField->Enable(size);
            m_bitRateField->Enable(row.editable == MovieFieldsEditable::All);
            break;
        }
    }
}

void MovieCreationDialog::OnPresetChanged(wxCommandEvent& event) {
    UpdateFields();
    event.Skip();
}

bool MovieCreationDialog::ReadFields(wxString& filter, MovieSettings& settings, float& cameraSpeed,
                                     int& antialiasLevel) const {
    const MovieSettings& row = presets_[SelectedRow()];
    const int container = static_cast<int>(row.container);
    // Containers 0 to 3 index the filter list; any other value gets an empty filter.
    filter = container >= 0 && container < 4 ? MovieContainerFilters()[container] : wxString();
    settings = row;
    // For a None preset, every value comes from the row itself, and the text fields are not read.
    if (row.editable != MovieFieldsEditable::None) {
        if (!ParseInt(m_widthField->GetValue(), settings.width) ||
            !ParseInt(m_heightField->GetValue(), settings.height) ||
            !m_frameRateField->GetValue().ToCDouble(&settings.frameRate))
            return false;
        if (row.editable == MovieFieldsEditable::All && !ParseInt(m_bitRateField->GetValue(), settings.bitRateKbps))
            return false;
    }
    settings.preview = m_previewBox->GetValue() ? 1 : 0;
    double speed = 0.0;
    if (!m_cameraSpeedField->GetValue().ToCDouble(&speed)) return false;
    cameraSpeed = static_cast<float>(speed);
    // No antialias selection (-1) becomes level 0.
    antialiasLevel = std::max(0, m_antialiasChoice->GetSelection());
    return true;
}

bool MovieCreationDialog::GetSettings(wxString& filter, MovieSettings& settings, float& cameraSpeed,
                                      int& antialiasLevel) {
    // Repeats the checks OnOK makes, so it can also be called on its own. Only on success does
    // Keep store the edited settings for the selected row.
    if (!ReadFields(filter, settings, cameraSpeed, antialiasLevel)) return false;
    if (!MovieSettingsProblem(settings, cameraSpeed).empty()) return false;
    presets_.Keep(SelectedRow(), settings);
    return true;
}

void MovieCreationDialog::OnOK(wxCommandEvent& event) {
    wxString filter;
    MovieSettings settings;
    float speed = 0.0f;
    int antialias = 0;
    wxString problem;
    // A field that fails to parse gets a generic message; otherwise MovieSettingsProblem decides,
    // and empty text means acceptable.
    if (!ReadFields(filter, settings, speed, antialias)) problem = _("Invalid parameters.");
    else problem = MovieSettingsProblem(settings, speed);
    if (!problem.empty()) {
        ShowErrorMessage(this, problem);
        SetReturnCode(kReturnRefused);
        return;
    }
    // The same checks have just passed, so the result is not examined; this call stores the edited
    // preset.
    GetSettings(filter, settings, speed, antialias);
    if (wxConfigBase* config = wxConfigBase::Get()) {
        // Stored as a double; OnInitDialog reads it back limited to the float range.
        config->Write(kCameraSpeedKey, static_cast<double>(speed));
        config->Write(kPreviewKey, m_previewBox->GetValue());
        config->Write(kPresetIndexKey, static_cast<long>(SelectedRow()));
        // Written as the antialias level's name; OnInitDialog reads it back by matching "16x" and
        // "64x".
        config->Write(kAntialiasKey, wxString(RaytraceImpl::AntialiasName(antialias)));
    }
    // The code is set before Skip passes the event on.
    SetReturnCode(wxID_OK);
    event.Skip();
}

void MovieCreationDialog::OnClose(wxCloseEvent& event) {
    // Closing the window counts as a cancel.
    SetReturnCode(wxID_CANCEL);
    event.Skip();
}

}  // namespace vl
