#include "viewer/BackgroundSettingsDialog.h"

#include "renderer/Background.h"
#include "viewer/WindowLayout.h"

#include <wx/intl.h>

namespace vl {

BackgroundSettingsDialog::BackgroundSettingsDialog(wxWindow* parent, const Background* sky, int backgroundId,
                                                   int cubeMapIndex)
    : _BackgroundSettingsDialog(parent, wxID_ANY, _("Background Settings")),
      hasSky_(sky != nullptr),
      cubeMapFolders_(sky ? sky->cubeMapFolders : std::vector<std::string>{}),
      skyPresets_(sky ? sky->backgroundPresets : std::map<int, BackgroundPreset>{}),
      backgroundId_(backgroundId),
      cubeMapIndex_(cubeMapIndex) {
    (TextureMode() ? m_textureRadio : m_simulationRadio)->SetValue(true);
    FillTypeList();
    ShowTypeListWhole();
    ScaleWindowForDpi(this, false);
}

void BackgroundSettingsDialog::ShowTypeListWhole() {
    // The names of the other mode may need a wider list than those it was laid out for.
    m_typeChoice->InvalidateBestSize();
    KeepContentWhole(this);
    Layout();
}

bool BackgroundSettingsDialog::TextureMode() const {
    return backgroundId_ == BackgroundId::Texture;
}

void BackgroundSettingsDialog::FillTypeList() {
    m_typeChoice->Clear();
    if (!hasSky_) return;
    if (TextureMode()) {
        for (const std::string& folder : cubeMapFolders_) m_typeChoice->Append(wxString::FromUTF8(folder));
        // A stored index may name a folder this machine lacks: nothing is selected then.
        if (cubeMapIndex_ >= 0 && cubeMapIndex_ < static_cast<int>(m_typeChoice->GetCount()))
            m_typeChoice->SetSelection(cubeMapIndex_);
        return;
    }
    for (const auto& [key, preset] : skyPresets_)
        if (key != BackgroundId::Texture) m_typeChoice->Append(wxString::FromUTF8(preset.displayName));
    // An unknown id selects nothing; looking it up never adds it.
    const auto current = skyPresets_.find(backgroundId_);
    if (current != skyPresets_.end())
        m_typeChoice->SetStringSelection(wxString::FromUTF8(current->second.displayName));
}

void BackgroundSettingsDialog::OnModeChanged(wxCommandEvent& event) {
    if (event.GetId() == kTextureMode) {
        if (TextureMode()) return;
        backgroundId_ = BackgroundId::Texture;
    } else {
        if (!TextureMode()) return;
        // The cube-map index stays: back in texture mode the folder shows again.
        backgroundId_ = BackgroundId::Fine1;
    }
    FillTypeList();
    ShowTypeListWhole();
}

void BackgroundSettingsDialog::OnTypeChanged(wxCommandEvent&) {
    const int position = m_typeChoice->GetSelection();
    if (position < 0) return;
    if (TextureMode()) {
        cubeMapIndex_ = position;
        return;
    }
    if (!hasSky_) return;
    // The list holds the presets in ascending key order without the texture key.
    int listed = 0;
    for (const auto& entry : skyPresets_) {
        if (entry.first == BackgroundId::Texture) continue;
        if (listed++ == position) {
            backgroundId_ = entry.first;
            return;
        }
    }
}

}  // namespace vl
