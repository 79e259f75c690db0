/*
 * Stores light and image presets in a wxConfigBase, one subgroup per preset under
 * kLightImagePresetsGroup, and checks a new preset's name before it becomes such a subgroup.
 * Reading gathers the subgroup names first and then visits each one. Writing deletes the whole
 * group and writes every preset again, so the vector it is given must be the full set. Both leave
 * the config's path at the root.
 */
#include "viewer/LightImagePreset.h"

#include "viewer/SliderValues.h"
#include "viewer/ViewerSettings.h"

#include <wx/config.h>

namespace vl {

std::vector<LightImagePreset> ReadLightImagePresets(wxConfigBase& config) {
    std::vector<LightImagePreset> presets;
    config.SetPath(kLightImagePresetsGroup);
    std::vector<wxString> names;
    wxString name;
    long cookie = 0;
    // Names are gathered before any SetPath, since the loop below moves the config's path and the
    // enumeration with its cookie runs on the current path.
    for (bool more = config.GetFirstGroup(name, cookie); more; more = config.GetNextGroup(name, cookie))
        names.push_back(name);
    for (const wxString& group : names) {
        LightImagePreset preset;
        preset.name = group;
        config.SetPath(wxString(kLightImagePresetsGroup) + "/" + group);
        // Each value within the range of its slider, else its default. The bounds in
        // double: a float written at the bound reads back a hair outside a float bound.
        const auto read = [&](const char* key, float fallback, const SliderScale& slider) {
            // For example, a slider with minimum 0, maximum 200 and scale 100 admits stored values
            // from 0 to 2.
            return static_cast<float>(ReadStoredDouble(key, fallback, double(slider.minimum) / slider.scale,
                                                       double(slider.maximum) / slider.scale, &config));
        };
        preset.sun = read("Sun", preset.sun, kSunSlider);
        preset.ambient = read("Ambient", preset.ambient, kAmbientSlider);
        // The flag falls back to false, not to the preset's own member default.
        preset.useSkyColorForAmbient = ReadStoredBool("UseSkyColorForAmbient", false, &config);
        preset.point = read("Point", preset.point, kPointSlider);
        preset.lem = read("Lem", preset.lem, kLemSlider);
        preset.brightness = read("Brightness", preset.brightness, kBrightnessSlider);
        preset.contrast = read("Contrast", preset.contrast, kContrastSlider);
        preset.gamma = read("Gamma", preset.gamma, kGammaSlider);
        presets.push_back(preset);
    }
    config.SetPath("/");
    return presets;
}

void WriteLightImagePresets(wxConfigBase& config, const std::vector<LightImagePreset>& presets) {
    config.SetPath("/");
    // Deleting first drops presets no longer in the list, renamed ones included.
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
    // A slash in the name would turn it into nested config groups.
    if (name.Find('/') != wxNOT_FOUND) return PresetNameProblem::Slash;
    for (const LightImagePreset& preset : presets)
        if (preset.name != name && preset.name.IsSameAs(name, false)) return PresetNameProblem::DiffersOnlyInCase;
    return PresetNameProblem::None;
}

}  // namespace vl
