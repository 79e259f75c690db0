#pragma once
// The modal "Background Settings" dialog: what the renderer draws behind the
// model, either one of the cube-map folders (texture mode) or one of the sky
// presets (simulation mode). It edits copies of the background id and the
// cube-map index; the caller reads them back after OK and applies them.

#include "renderer/Background.h"
#include "viewer/forms/_BackgroundSettingsDialog.h"

#include <map>
#include <string>
#include <vector>

namespace vl {

class BackgroundSettingsDialog : public _BackgroundSettingsDialog {
public:
    // sky may be null; its cube-map folders and sky presets are copied, as a model
    // the host sends while the dialog is open replaces the sky.
    BackgroundSettingsDialog(wxWindow* parent, const Background* sky, int backgroundId, int cubeMapIndex);

    // Fills the type list for the current mode and selects the current choice.
    void FillTypeList();

    int BackgroundIdChosen() const { return backgroundId_; }
    // -1 when no folder was chosen.
    int CubeMapIndexChosen() const { return cubeMapIndex_; }

    wxRadioButton* TextureRadio() const { return m_textureRadio; }
    wxRadioButton* SimulationRadio() const { return m_simulationRadio; }
    wxChoice* TypeList() const { return m_typeChoice; }

protected:
    void OnModeChanged(wxCommandEvent& event) override;
    void OnTypeChanged(wxCommandEvent& event) override;

private:
    bool TextureMode() const;
    void ShowTypeListWhole();

    bool hasSky_;
    std::vector<std::string> cubeMapFolders_;
    std::map<int, BackgroundPreset> skyPresets_;
    int backgroundId_;
    int cubeMapIndex_;
};

}  // namespace vl
