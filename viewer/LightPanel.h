#pragma once
// The floating "Lighting/Image settings" window: the renderer's light factors and
// sky-colour switch, its image controls (brightness, contrast, gamma), and the
// named light/image presets the main frame keeps.
//
// Every change goes into the renderer at once and into the host model as a stored
// parameter; image changes re-tone the image already rendered, light changes ask
// for a new Full render. The renderer's members are the truth: the controls are
// compared with them, never the other way round.
//
// Threads: GUI thread only. The renderer members it writes are atomics; a request
// copies them for the render thread under the renderer's lock, and a re-tone only
// runs while the renderer is idle.

#include "viewer/LightImagePreset.h"
#include "viewer/ModelParameters.h"
#include "viewer/forms/_LightPanel.h"

#include <array>
#include <vector>

namespace vl {

class RaytraceImpl;

// What the panel needs of the frame around it; the main frame's is in
// MainFrameLightPanel.cpp, tests give their own.
class LightPanelHost {
public:
    virtual ~LightPanelHost() = default;
    // The current renderer (a reload may have replaced it); null while there is none.
    virtual RaytraceImpl* Renderer() = 0;
    virtual void SaveParameter(const char* name, const ParameterBytes& bytes) = 0;
    // A Full render of the renderer's current camera, with progress.
    virtual void RenderFull() = 0;
    virtual void DrawImage() = 0;
    virtual std::vector<LightImagePreset>& Presets() = 0;
    // Runs the main frame's update-UI handlers once (its "Light" toggle).
    virtual void UpdateFrameUI() = 0;
    // While light maps bake, the bake thread replaces the scene's light maps.
    virtual bool BakingLightMaps() const = 0;
};

class LightPanel : public _LightPanel {
public:
    LightPanel(wxWindow* parent, LightPanelHost& host);

    // The controls from the renderer's values; stores nothing and renders nothing.
    void UpdateFromRenderer();
    // Puts the preset into the controls, the renderer and the host model, and renders.
    void ApplyPreset(const LightImagePreset& preset);
    // Index of the preset with exactly this name, or -1.
    int FindPreset(const wxString& name) const;
    void RefillPresetList();

    // The controls, for tests and for the window's users.
    wxComboBox* PresetCombo() const { return m_presetCombo; }
    wxBitmapButton* SaveButton() const { return m_saveButton; }
    wxBitmapButton* DeleteButton() const { return m_deleteButton; }
    wxCheckBox* SkyColorCheck() const { return m_skyColorCheck; }
    wxButton* ResetButton() const { return m_resetButton; }
    const LightPanelRow& LightRow(int factor) const { return m_lightRows[static_cast<size_t>(factor)]; }
    const LightPanelRow& ImageRow(int index) const { return m_imageRows[static_cast<size_t>(index)]; }
    wxFlexGridSizer* LightGrid() const { return m_lightGrid; }

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnPresetSelected(wxCommandEvent& event) override;
    void OnSavePreset(wxCommandEvent& event) override;
    void OnDeletePreset(wxCommandEvent& event) override;
    void OnResetAll(wxCommandEvent& event) override;
    void OnUseSkyColor(wxCommandEvent& event) override;
    void OnLemUpdateUI(wxUpdateUIEvent& event) override;
    void ShowFactorText(wxScrollEvent& event, const LightPanelRow& row) override;
    void ApplyFactorFromSlider(wxScrollEvent& event, const LightPanelRow& row) override;
    void ApplyFactorFromText(wxEvent& event, const LightPanelRow& row) override;
    void OnImageSliderScroll(wxScrollEvent& event, const LightPanelRow& row) override;
    void OnImageTextEnter(wxCommandEvent& event, const LightPanelRow& row) override;
    void OnImageTextKillFocus(wxFocusEvent& event, const LightPanelRow& row) override;

private:
    // The renderer's four factors and its sky-colour flag.
    LightFactorsParameter CurrentFactors(const RaytraceImpl& renderer) const;
    // Writes them into the renderer, stores "light_factors" and renders.
    void CommitFactors(const LightFactorsParameter& factors);
    float ImageValue(const RaytraceImpl& renderer, int index) const;
    void SetImageValue(RaytraceImpl& renderer, int index, float value) const;
    // Stores "brightness2" (both members as the renderer holds them) or "gamma".
    void SaveImageParameter(const RaytraceImpl& renderer, int index);
    // Rebuilds the output image with the new curve when no render is under way.
    static void Retone(RaytraceImpl& renderer);
    // Enter, or a focus loss on text the user changed.
    void ApplyImageText(const LightPanelRow& row);
    // Sets a field, remembering what it shows so that leaving it untouched changes nothing.
    void ShowText(const LightPanelRow& row, const std::string& text);
    bool TextUnchanged(const LightPanelRow& row) const;
    bool IsLightRow(const LightPanelRow& row) const;
    size_t TextSlot(const LightPanelRow& row) const;
    void SetRow(const LightPanelRow& row, float value);

    LightPanelHost& host_;
    // What each field was last set to: light rows 0..3, image rows 4..6.
    std::array<wxString, 7> shownText_;
};

}  // namespace vl
