#include "viewer/LightImagePreset.h"

#include <wx/config.h>

namespace vl {

std::vector<LightImagePreset> ReadLightImagePresets(wxConfigBase& config) {
    std::vector<LightImagePreset> presets;
    config.SetPath(kLightImagePresetsGroup);
    std::vector<wxString> names;
    wxString name;
    long cookie = 0;
    for (bool more = config.GetFirstGroup(name, cookie); more; more = config.GetNextGroup(name, cookie))
        names.push_back(name);
    for (const wxString& group : names) {
        LightImagePreset preset;
        preset.name = group;
        config.SetPath(wxString(kLightImagePresetsGroup) + "/" + group);
        preset.sun = static_cast<float>(config.ReadDouble("Sun", 1.0));
        preset.ambient = static_cast<float>(config.ReadDouble("Ambient", 1.0));
        preset.useSkyColorForAmbient = config.ReadBool("UseSkyColorForAmbient", false);
        preset.point = static_cast<float>(config.ReadDouble("Point", 1.0));
        preset.lem = static_cast<float>(config.ReadDouble("Lem", 1.0));
        preset.brightness = static_cast<float>(config.ReadDouble("Brightness", 0.0));
        preset.contrast = static_cast<float>(config.ReadDouble("Contrast", 0.0));
        preset.gamma = static_cast<float>(config.ReadDouble("Gamma", 1.0));
        presets.push_back(preset);
    }
    config.SetPath("/");
    return presets;
}

void WriteLightImagePresets(wxConfigBase& config, const std::vector<LightImagePreset>& presets) {
    config.SetPath("/");
    config.DeleteGroup(kLightImagePresetsGroup);
    for (const LightImagePreset& preset : presets) {
        config.SetPath(wxString(kLightImagePresetsGroup) + "/" + preset.name);
        config.Write("Sun", static_cast<double>(preset.sun));
        config.Write("Ambient", static_cast<double>(preset.ambient));
        config.Write("Point", static_cast<double>(preset.point));
        config.Write("Lem", static_cast<double>(preset.lem));
        config.Write("Brightness", static_cast<double>(preset.brightness));
        config.Write("Contrast", static_cast<double>(preset.contrast));
        config.Write("Gamma", static_cast<double>(preset.gamma));
        config.Write("UseSkyColorForAmbient", preset.useSkyColorForAmbient);
    }
    config.SetPath("/");
}

PresetNameProblem CheckPresetName(const wxString& name, const std::vector<LightImagePreset>& presets) {
    if (name.empty()) return PresetNameProblem::Empty;
    if (name.Find('/') != wxNOT_FOUND) return PresetNameProblem::Slash;
    for (const LightImagePreset& preset : presets)
        if (preset.name != name && preset.name.IsSameAs(name, false)) return PresetNameProblem::DiffersOnlyInCase;
    return PresetNameProblem::None;
}

}  // namespace vl
