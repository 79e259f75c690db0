#pragma once
// A named set of light factors and image controls, and the list of them kept in
// the application's configuration, one group per preset under
// "/Presets/LightImageSettings".

#include <wx/string.h>

#include <vector>

class wxConfigBase;

namespace vl {

struct LightImagePreset {
    wxString name;
    float sun = 1.0f;
    float ambient = 1.0f;
    bool useSkyColorForAmbient = false;
    float point = 1.0f;
    float lem = 1.0f;
    float brightness = 0.0f;
    float contrast = 0.0f;
    float gamma = 1.0f;
};

inline constexpr const char* kLightImagePresetsGroup = "/Presets/LightImageSettings";

// The presets in the order the configuration lists its groups; absent values take
// the defaults above. The configuration's path is "/" afterwards.
std::vector<LightImagePreset> ReadLightImagePresets(wxConfigBase& config);
// Replaces the whole group with the list, in list order.
void WriteLightImagePresets(wxConfigBase& config, const std::vector<LightImagePreset>& presets);

// Why a name cannot be kept as a preset (the configuration treats it as a path or
// would merge it with another), or an empty text when it can. presets: the list it
// would join; a name equal to one of them is an overwrite, not a collision.
enum class PresetNameProblem { None, Empty, Slash, DiffersOnlyInCase };
PresetNameProblem CheckPresetName(const wxString& name, const std::vector<LightImagePreset>& presets);

}  // namespace vl
