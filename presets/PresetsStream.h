#pragma once
// The presets stream: the whole list of the presets panel as one byte block, kept
// in the host model as the parameter "presets". A uint32 count, then each preset's
// record (Preset::Write) in list order; the int32 type that opens a record picks
// the class that reads it.
//
// Records carry no length, so a bad one cannot be skipped: reading stops at the
// first short or bad record, or at an unknown type, keeps the presets before it and
// tells why.

#include "presets/Preset.h"
#include "viewer/ModelParameters.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vl {

using PresetList = std::vector<std::shared_ptr<Preset>>;

std::vector<std::uint8_t> WritePresets(const PresetList& presets);

struct PresetsReadResult {
    PresetList presets;   // every preset read whole, in stream order
    std::string problem;  // empty when the whole stream was read
    bool Complete() const { return problem.empty(); }
};
PresetsReadResult ReadPresets(std::span<const std::uint8_t> bytes);

// A default object of the class of a type id; null for an unknown one.
std::shared_ptr<Preset> MakePreset(std::int32_t type);

// The host model's side, stored under kParamPresets: the saver hands (name, bytes,
// count) to the host; the loader asks it for the stored block (PresetsParameter.h
// binds both to the IPC server).
using PresetsSaver = std::function<void(const char* name, const void* data, unsigned byteCount)>;

void SavePresets(const PresetList& presets, const PresetsSaver& save);
// No stored block gives an empty, complete list.
PresetsReadResult LoadPresets(const ParameterLoader& load);

}  // namespace vl
