/*
 * Implements the two preset-name dialogs and the two questions that drive them. Each dialog fills
 * its fields in OnInitDialog from public members the caller sets, and TransferDataFromWindow
 * copies them back only when the input passes; returning false keeps the dialog open.
 * AskViewPresetName and AskAnimationPresetName propose a free name and show the dialog in a loop
 * until Cancel or a name the list lacks. Only then do they write the choice to the configuration.
 */
#include "viewer/MessageDialog.h"
#include "viewer/PresetCreationDialog.h"

#include "viewer/ViewerSettings.h"
#include "viewer/WindowLayout.h"
#include "viewer/forms/FieldFocus.h"

#include <wx/config.h>

#include <cmath>
#include <limits>

namespace vl {
namespace {

// The field counts characters; a stored name is counted in bytes.
wxString StoredName(const wxString& typed) { return wxString::FromUTF8(FitUtf8(typed.utf8_string())); }

}  // namespace

PresetCreationDialog::PresetCreationDialog(wxWindow* parent) : _PresetCreationDialog(parent) {
    SetTitle(_("Create New Preset"));
    m_okButton->SetDefault();
    ScaleWindowForDpi(this, false);
}

void PresetCreationDialog::OnInitDialog(wxInitDialogEvent& event) {
    m_text->SetMaxLength(kMaxPresetTextBytes);
    // The field shows the name member, so the caller must set it before ShowModal.
    m_text->ChangeValue(name);
    SelectForTyping(m_text);
    m_check->SetValue(recordSun);
    event.Skip();
}

bool PresetCreationDialog::TransferDataFromWindow() {
    // An empty name keeps the dialog open; there is nothing to explain.
    if (m_text->GetValue().empty()) return false;
    // Members change only on accepted input, so after Cancel they keep the values they had before.
    name = StoredName(m_text->GetValue());
    recordSun = m_check->GetValue();
    return true;
}

PresetCreationDialog1::PresetCreationDialog1(wxWindow* parent) : _PresetCreationDialog1(parent) {
    SetTitle(_("Create New Preset"));
    m_okButton->SetDefault();
    ScaleWindowForDpi(this, false);
    KeepContentWhole(this);
}

void PresetCreationDialog1::OnInitDialog(wxInitDialogEvent& event) {
    m_text->SetMaxLength(kMaxPresetTextBytes);
    m_text->ChangeValue(name);
    // A speed the dialog would refuse, or one a float cannot hold, is not offered.
    const double speed =
        ReadStoredDouble(kCameraSpeedKey, 50.0, std::numeric_limits<float>::min(), std::numeric_limits<float>::max());
    // Shown with one decimal in the "C" locale, so a stored 12.34 appears as "12.3".
    m_speedText->ChangeValue(wxString::FromCDouble(speed, 1));
    SelectForTyping(m_text);
    event.Skip();
}

bool PresetCreationDialog1::TransferDataFromWindow() {
    double speed = 0.0;
    // ToCDouble reads in the "C" locale, so only '.' is taken as the decimal mark; text that does
    // not parse, or an infinite value, gets this message first.
    if (!m_speedText->GetValue().ToCDouble(&speed) || !std::isfinite(speed)) {
        ShowErrorMessage(this, _("Invalid camera speed."));
        return false;
    }
    if (!(speed > 0.0)) {
        ShowErrorMessage(this, _("Camera Speed must be larger than 0."));
        return false;
    }
    if (m_text->GetValue().empty()) {
        ShowErrorMessage(this, _("Invalid preset name."));
        return false;
    }
    name = StoredName(m_text->GetValue());
    // speedText keeps the full double for the configuration, while cameraSpeed holds the float for
    // the preset.
    speedText = speed;
    cameraSpeed = static_cast<float>(speed);
    return true;
}

std::optional<ViewPresetName> AskViewPresetName(wxWindow* parent, const PresetListModel& list,
                                                const wxString& base, bool showRecordSunBox) {
    // With no free name no dialog opens, and the caller gets nullopt just as on Cancel.
    const auto proposal = list.MakeUniqueName(base.utf8_string(), false);
    if (!proposal) return std::nullopt;
    PresetCreationDialog dialog(parent);
    dialog.name = wxString::FromUTF8(*proposal);
    dialog.recordSun = ReadStoredBool(kRecordTimeKey, true);
    if (!showRecordSunBox) {
        wxCheckBox* box = dialog.RecordSunBox();
        const int height = box->GetSize().y;
        box->Hide();
        // The hidden box's height is taken off the dialog so that no empty gap remains.
        dialog.SetSize(dialog.GetSize().x, dialog.GetSize().y - height);
    }
    // After a refusal the dialog opens again with the name as typed, because
    // TransferDataFromWindow has already stored it in name.
    while (dialog.ShowModal() == wxID_OK) {
        if (list.HasName(dialog.name.utf8_string())) {
            ShowErrorMessage(parent, _("Specified name already exists."));
            continue;
        }
        // The record-sun choice is written only once a name is accepted.
        wxConfigBase::Get()->Write(kRecordTimeKey, dialog.recordSun);
        return ViewPresetName{dialog.name.utf8_string(), dialog.recordSun};
    }
    return std::nullopt;
}

std::optional<AnimationPresetName> AskAnimationPresetName(wxWindow* parent, const PresetListModel& list,
                                                          const wxString& base) {
    const auto proposal = list.MakeUniqueName(base.utf8_string(), false);
    if (!proposal) return std::nullopt;
    PresetCreationDialog1 dialog(parent);
    dialog.name = wxString::FromUTF8(*proposal);
    while (dialog.ShowModal() == wxID_OK) {
        if (list.HasName(dialog.name.utf8_string())) {
            ShowErrorMessage(parent, _("Specified name already exists."));
            continue;
        }
        // Kept only once the whole answer is accepted.
        wxConfigBase::Get()->Write(kCameraSpeedKey, dialog.speedText);
        return AnimationPresetName{dialog.name.utf8_string(), dialog.cameraSpeed};
    }
    return std::nullopt;
}

}  // namespace vl
