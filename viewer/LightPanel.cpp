/*
 * Keeps the floating lighting/image window and the renderer in step. Every slider or field change
 * is written into the renderer, stored through the host as a parameter, and then either re-toned
 * and redrawn (image rows) or rendered in full (light rows via CommitFactors). shownText_
 * remembers each field's last shown text, so that leaving a field without typing changes nothing.
 * Presets are held in the host's list: the combo box mirrors that list in order, and saving takes
 * the renderer's values rather than the controls'.
 */
#include "viewer/LightPanel.h"

#include "renderer/RaytraceImpl.h"
#include "viewer/MessageDialog.h"
#include "viewer/SliderValues.h"
#include "viewer/WindowLayout.h"

#include <wx/intl.h>

namespace vl {
namespace {

constexpr int kImageBrightness = 0;
constexpr int kImageContrast = 1;
constexpr int kImageGamma = 2;
// For example, the gamma row (image index 2) uses text slot 4 + 2 = 6.
constexpr size_t kImageTextSlot = 4;  // the image rows' fields follow the four light fields

// The factor order is sun, ambient, point, lem, the same order FactorOf uses.
const SliderScale& LightScale(int factor) {
    static constexpr SliderScale scales[] = {kSunSlider, kAmbientSlider, kPointSlider, kLemSlider};
    return scales[factor];
}

const SliderScale& ImageScale(int index) {
    static constexpr SliderScale scales[] = {kBrightnessSlider, kContrastSlider, kGammaSlider};
    return scales[index];
}

// Returns a reference, so callers can both read and write the chosen factor; any index other than
// 0..2 gives lem.
float& FactorOf(LightFactorsParameter& factors, int factor) {
    switch (factor) {
        case 0: return factors.sun;
        case 1: return factors.ambient;
        case 2: return factors.point;
        default: return factors.lem;
    }
}

}  // namespace

LightPanel::LightPanel(wxWindow* parent, LightPanelHost& host)
    : _LightPanel(parent, wxID_ANY, _("Lighting/Image settings")), host_(host) {
    // Never smaller than its rows need, whatever size was stored for it.
    KeepContentWhole(this);
}

// ------------------------------------------------------------- controls ----

bool LightPanel::IsLightRow(const LightPanelRow& row) const {
    // Image rows reuse the indices 0..2. Matching the field pointer at that index is what tells a
    // light row from an image row with the same index.
    return row.index < static_cast<int>(m_lightRows.size()) && m_lightRows[static_cast<size_t>(row.index)].field == row.field;
}

size_t LightPanel::TextSlot(const LightPanelRow& row) const {
    return (IsLightRow(row) ? 0 : kImageTextSlot) + static_cast<size_t>(row.index);
}

// Compares against the text ShowText last set, not against the renderer's value, so rounding in
// the field never counts as a change.
bool LightPanel::TextUnchanged(const LightPanelRow& row) const {
    return row.field->GetValue() == shownText_[TextSlot(row)];
}

void LightPanel::ShowText(const LightPanelRow& row, const std::string& text) {
    wxString& shown = shownText_[TextSlot(row)];
    shown = wxString::FromUTF8(text);
    // ChangeValue sets the text without sending a text event.
    row.field->ChangeValue(shown);
}

// Moves the slider and rewrites the text in the row's own format; the renderer is not touched.
void LightPanel::SetRow(const LightPanelRow& row, float value) {
    const SliderScale& scale = IsLightRow(row) ? LightScale(row.index) : ImageScale(row.index);
    row.slider->SetValue(SliderPosition(value, scale.scale));
    ShowText(row, FieldText(scale, value));
}

// Without a renderer, only the preset list is refilled and the rows keep their values.
void LightPanel::UpdateFromRenderer() {
    if (RaytraceImpl* renderer = host_.Renderer()) {
        for (const LightPanelRow& row : m_imageRows) SetRow(row, ImageValue(*renderer, row.index));
        LightFactorsParameter factors = CurrentFactors(*renderer);
        for (const LightPanelRow& row : m_lightRows) SetRow(row, FactorOf(factors, row.index));
        m_skyColorCheck->SetValue(factors.useSkyColorForAmbient);
    }
    RefillPresetList();
}

void LightPanel::RefillPresetList() {
    m_presetCombo->Clear();
    // Appended in list order, so a combo entry's position equals the preset's index in the host's
    // list.
    for (const LightImagePreset& preset : host_.Presets()) m_presetCombo->Append(preset.name);
}

int LightPanel::FindPreset(const wxString& name) const {
    const std::vector<LightImagePreset>& presets = host_.Presets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name) return static_cast<int>(i);
    return -1;
}

// -------------------------------------------------------- light factors ----

LightFactorsParameter LightPanel::CurrentFactors(const RaytraceImpl& renderer) const {
    // The renderer keeps the sky-colour switch as a number, and any non-zero value counts as on.
    return {renderer.sunFactor, renderer.ambientFactor, renderer.pointFactor, renderer.lemFactor,
            renderer.useSkyColorForAmbient != 0};
}

void LightPanel::CommitFactors(const LightFactorsParameter& factors) {
    RaytraceImpl* renderer = host_.Renderer();
    // Without a renderer nothing is stored or rendered.
    if (!renderer) return;
    renderer->sunFactor = factors.sun;
    renderer->ambientFactor = factors.ambient;
    renderer->pointFactor = factors.point;
    renderer->lemFactor = factors.lem;
    renderer->useSkyColorForAmbient = factors.useSkyColorForAmbient ? 1 : 0;
    host_.SaveParameter(kParamLightFactors, EncodeLightFactors(factors));
    host_.RenderFull();
}

void LightPanel::ShowFactorText(wxScrollEvent&, const LightPanelRow& row) {
    // Only the text follows the drag; the renderer changes in ApplyFactorFromSlider.
    ShowText(row, OneDecimalText(SliderValue(row.slider->GetValue(), row.scale)));
}

void LightPanel::ApplyFactorFromSlider(wxScrollEvent&, const LightPanelRow& row) {
    RaytraceImpl* renderer = host_.Renderer();
    if (!renderer) return;
    LightFactorsParameter factors = CurrentFactors(*renderer);
    const float value = SliderValue(row.slider->GetValue(), row.scale);
    // A slider let go at the factor's current value stores nothing and starts no render.
    if (value == FactorOf(factors, row.index)) return;
    FactorOf(factors, row.index) = value;
    ShowText(row, OneDecimalText(value));
    CommitFactors(factors);
}

void LightPanel::ApplyFactorFromText(wxEvent& event, const LightPanelRow& row) {
    RaytraceImpl* renderer = host_.Renderer();
    if (!renderer) return;
    // Passing through a field leaves the value alone, even where the field rounds it.
    if (event.GetEventType() == wxEVT_KILL_FOCUS && TextUnchanged(row)) return;
    LightFactorsParameter factors = CurrentFactors(*renderer);
    const SliderScale& scale = LightScale(row.index);
    const auto value = ParseFieldText(scale, row.field->GetValue().utf8_string());
    if (!value) {
        // Text that does not parse is replaced by the renderer's current factor.
        ShowText(row, OneDecimalText(FactorOf(factors, row.index)));
        return;
    }
    if (*value == FactorOf(factors, row.index)) return;
    // The slider follows typed text, so both controls show the new factor before the render.
    row.slider->SetValue(SliderPosition(*value, scale.scale));
    ShowText(row, OneDecimalText(*value));
    FactorOf(factors, row.index) = *value;
    CommitFactors(factors);
}

void LightPanel::OnUseSkyColor(wxCommandEvent&) {
    RaytraceImpl* renderer = host_.Renderer();
    if (!renderer) return;
    LightFactorsParameter factors = CurrentFactors(*renderer);
    factors.useSkyColorForAmbient = m_skyColorCheck->IsChecked();
    CommitFactors(factors);
}

void LightPanel::OnLemUpdateUI(wxUpdateUIEvent& event) {
    // The panel is disabled meanwhile; it looks again once the bake has ended.
    if (host_.BakingLightMaps()) return;
    const RaytraceImpl* renderer = host_.Renderer();
    // Baked light maps already hold the light-emitting materials' light.
    const bool baked = renderer && renderer->useLightMap && !renderer->scene.lightMapTextures.empty();
    event.Enable(!baked);
}

// -------------------------------------------------------- image controls ----

float LightPanel::ImageValue(const RaytraceImpl& renderer, int index) const {
    switch (index) {
        case kImageBrightness: return renderer.brightness;
        case kImageContrast: return renderer.contrast;
        // Any index other than brightness or contrast gives gamma, matching SetImageValue.
        default: return renderer.gamma;
    }
}

void LightPanel::SetImageValue(RaytraceImpl& renderer, int index, float value) const {
    switch (index) {
        case kImageBrightness: renderer.brightness = value; break;
        case kImageContrast: renderer.contrast = value; break;
        default: renderer.gamma = value; break;
    }
}

void LightPanel::SaveImageParameter(const RaytraceImpl& renderer, int index) {
    if (index == kImageGamma) {
        host_.SaveParameter(kParamGamma, EncodeGamma(renderer.gamma));
        return;
    }
    // Both members exactly as the renderer holds them, whichever control changed.
    host_.SaveParameter(kParamBrightness, EncodeBrightness({renderer.brightness, renderer.contrast}));
}

void LightPanel::Retone(RaytraceImpl& renderer) {
    // During a render nothing is re-toned here; the caller's redraw shows the image as it is.
    if (renderer.renderState == RenderState::Idle) renderer.ToneMap(1);
}

void LightPanel::OnImageSliderScroll(wxScrollEvent&, const LightPanelRow& row) {
    RaytraceImpl* renderer = host_.Renderer();
    if (!renderer) return;
    const int position = row.slider->GetValue();
    // No equality check here: every scroll event re-tones, stores and redraws.
    const float value = SliderValue(position, row.scale);
    SetImageValue(*renderer, row.index, value);
    Retone(*renderer);
    // Gamma shows one decimal; brightness and contrast show the slider position itself, for
    // example 25.
    ShowText(row, row.index == kImageGamma ? OneDecimalText(value) : std::to_string(position));
    SaveImageParameter(*renderer, row.index);
    host_.DrawImage();
}

void LightPanel::OnImageTextEnter(wxCommandEvent&, const LightPanelRow& row) {
    ApplyImageText(row);
}

void LightPanel::OnImageTextKillFocus(wxFocusEvent& event, const LightPanelRow& row) {
    // Passing through a field leaves the value alone, even where the field rounds it.
    if (!TextUnchanged(row)) ApplyImageText(row);
    event.Skip();
}

void LightPanel::ApplyImageText(const LightPanelRow& row) {
    RaytraceImpl* renderer = host_.Renderer();
    if (!renderer) return;
    const SliderScale& scale = ImageScale(row.index);
    const float current = ImageValue(*renderer, row.index);
    const auto value = ParseFieldText(scale, row.field->GetValue().utf8_string());
    if (!value) {
        // Text that does not parse is replaced by the renderer's current value in the row's
        // format.
        ShowText(row, FieldText(scale, current));
        return;
    }
    if (*value == current) return;
    // SetRow also rewrites the field in the scale's format, so typed text is normalised.
    SetRow(row, *value);
    SetImageValue(*renderer, row.index, *value);
    Retone(*renderer);
    SaveImageParameter(*renderer, row.index);
    host_.DrawImage();
}

// --------------------------------------------------------------- presets ----

void LightPanel::ApplyPreset(const LightImagePreset& preset) {
    // The controls take the preset's values even with no renderer; only then does the method stop.
    m_presetCombo->SetValue(preset.name);
    SetRow(m_imageRows[kImageBrightness], preset.brightness);
    SetRow(m_imageRows[kImageContrast], preset.contrast);
    SetRow(m_imageRows[kImageGamma], preset.gamma);
    RaytraceImpl* renderer = host_.Renderer();
    if (!renderer) return;
    renderer->brightness = preset.brightness;
    renderer->contrast = preset.contrast;
    renderer->gamma = preset.gamma;
    // Image values are applied and re-toned before the factors, so CommitFactors' full render
    // already uses the new curve.
    Retone(*renderer);
    host_.SaveParameter(kParamBrightness, EncodeBrightness({preset.brightness, preset.contrast}));
    host_.SaveParameter(kParamGamma, EncodeGamma(preset.gamma));

    const LightFactorsParameter factors{preset.sun, preset.ambient, preset.point, preset.lem,
                                        preset.useSkyColorForAmbient};
    SetRow(m_lightRows[0], factors.sun);
    SetRow(m_lightRows[1], factors.ambient);
    m_skyColorCheck->SetValue(factors.useSkyColorForAmbient);
    SetRow(m_lightRows[2], factors.point);
    SetRow(m_lightRows[3], factors.lem);
    // Applying a preset always stores and renders, changed or not.
    CommitFactors(factors);
}

void LightPanel::OnPresetSelected(wxCommandEvent& event) {
    // The entry's text may still be the old one while the choice is reported.
    const int index = FindPreset(event.GetString());
    if (index >= 0) ApplyPreset(host_.Presets()[static_cast<size_t>(index)]);
}

void LightPanel::OnResetAll(wxCommandEvent&) {
    // The default preset has every light factor at 1, sky colour off, brightness and contrast 0,
    // gamma 1, and an empty name, so the entry text is cleared.
    ApplyPreset(LightImagePreset{});
}

void LightPanel::OnSavePreset(wxCommandEvent&) {
    const wxString name = m_presetCombo->GetValue();
    std::vector<LightImagePreset>& presets = host_.Presets();
    // Preset names are group names in the configuration, which would not give these back.
    switch (CheckPresetName(name, presets)) {
        case PresetNameProblem::Empty:
            ShowErrorMessage(this, _("Please type a name for the preset."));
            return;
        case PresetNameProblem::Slash:
            ShowErrorMessage(this, _("A preset name cannot contain \"/\"."));
            return;
        case PresetNameProblem::DiffersOnlyInCase:
            ShowErrorMessage(this, wxString::Format(_("A preset whose name differs from \"%s\" only in upper and "
                                                      "lower case exists already. Please choose another name."),
                                                    name));
            return;
        case PresetNameProblem::None:
            break;
    }
    const int index = FindPreset(name);
    // Overwriting an existing name asks first; Cancel leaves the list unchanged.
    if (index >= 0 && ShowMessageBox(_("The specified name already exists. Do you want to overwrite it?"),
                                     wxT("Message"), wxOK | wxCANCEL, this) != wxOK)
        return;
    RaytraceImpl* renderer = host_.Renderer();
    // Without a renderer nothing is saved, even after the overwrite was confirmed.
    if (!renderer) return;
    // The renderer's values, not the sliders': a typed 2.55 stays 2.55.
    LightImagePreset preset;
    preset.name = name;
    const LightFactorsParameter factors = CurrentFactors(*renderer);
    preset.sun = factors.sun;
    preset.ambient = factors.ambient;
    preset.useSkyColorForAmbient = factors.useSkyColorForAmbient;
    preset.point = factors.point;
    preset.lem = factors.lem;
    preset.brightness = renderer->brightness;
    preset.contrast = renderer->contrast;
    preset.gamma = renderer->gamma;
    if (index >= 0) {
        // Names are unchanged, so the combo box needs no refill.
        presets[static_cast<size_t>(index)] = preset;
        return;
    }
    presets.push_back(preset);
    // Refilling clears the entry text, so the new name is put back afterwards.
    RefillPresetList();
    m_presetCombo->SetValue(name);
}

void LightPanel::OnDeletePreset(wxCommandEvent&) {
    const wxString name = m_presetCombo->GetValue();
    const int index = FindPreset(name);
    // Only an exact name can be deleted; any other text does nothing, and no message is shown.
    if (index < 0) return;
    if (ShowMessageBox(wxString::Format(_("Are you sure you want to delete %s ?"), name), wxT("Message"),
                       wxOK | wxCANCEL, this) != wxOK)
        return;
    std::vector<LightImagePreset>& presets = host_.Presets();
    presets.erase(presets.begin() + index);
    // The refill leaves the entry empty, since the deleted name is gone.
    RefillPresetList();
}

// ---------------------------------------------------------------- window ----

void LightPanel::OnClose(wxCloseEvent&) {
    // The frame owns the panel for its whole life and deletes it itself; closing,
    // forced or not, only hides it (the event ends here, so nothing destroys it).
    Hide();
    // Lets the frame's update-UI handlers see the panel as hidden.
    host_.UpdateFrameUI();
}

}  // namespace vl
