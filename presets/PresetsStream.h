#pragma once
// The presets stream: the whole list of the presets panel as one byte block, kept
// in the host model as the parameter "presets". A uint32 count, then each preset's
// record (Preset::Write) in list order; the int32 type that opens a record picks
// the class that reads it.
//
// Bounds. The block comes from the host model, so it is read against upper bounds
// that every list the panel makes stays inside:
//  - at most 64 MiB in all (kMaxPresetsStreamBytes), checked before any record;
//  - at most 10000 presets (kMaxPresets; the names the panel proposes end at 9999),
//    and as many key views in one animation;
//  - a text (id, name, extra text) of at most 256 bytes of UTF-8 (kMaxPresetTextBytes):
//    a name is a label in a narrow list, and the list control measures every label
//    as it fills, so this bound is what keeps a reload of 10000 presets in seconds;
//  - at most 262144 keyframes in one animation (kMaxKeyframes, 35 MB): 72 minutes
//    of a path recorded at 60 steps a second, 36 hours of an imported one;
//  - keyframe times that do not go down and stay within a week (kMaxKeyframeTime),
//    so that playback and a movie end: no path or tour comes near it, and a key
//    animation that slow is refused when it is made. Only the second keyframe may
//    lie a little before the first, and no time below 0 by more than
//    kRecordingStartSlack: a recorder that kept its start in single precision put
//    its first samples up to half a step of its clock before the starting
//    keyframe (a second after a year of uptime);
//  - every number finite.
// A record past a bound is a bad record. The panel's name fields, recording and
// import stop at these bounds, and a list outside them is not stored.
//
// Records carry no length, so a bad one cannot be skipped: reading stops at the
// first short or bad record, or at an unknown type, keeps the presets before it and
// tells why. The panel then keeps the stored block until the user agrees to
// replace it.

#include "common/ParameterArray.h"
#include "presets/CameraKeyframe.h"
#include "presets/Preset.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vl {

using PresetList = std::vector<std::shared_ptr<Preset>>;

inline constexpr std::size_t kMaxPresetsStreamBytes = std::size_t{64} << 20;
inline constexpr std::uint32_t kMaxPresets = 10000;
inline constexpr std::uint32_t kMaxKeyViews = kMaxPresets;
inline constexpr std::size_t kMaxPresetTextBytes = 256;
inline constexpr std::uint32_t kMaxKeyframes = 262144;
inline constexpr double kMaxKeyframeTime = 7 * 24 * 3600.0;
inline constexpr double kRecordingStartSlack = 1.0;

std::vector<std::uint8_t> WritePresets(const PresetList& presets);

struct PresetsReadResult {
    PresetList presets;   // every preset read whole, in stream order
    std::string problem;  // empty when the whole stream was read
    // The count the stream opens with; none when it is missing or past kMaxPresets.
    std::optional<std::uint32_t> storedCount;
    // false: the host was asked and gave no answer in time, or none that could be read
    bool hostAnswered = true;
    bool Complete() const { return problem.empty(); }
    // Stored presets that were not read; none when their number is unknown.
    std::optional<std::uint32_t> Unread() const;
};
PresetsReadResult ReadPresets(std::span<const std::uint8_t> bytes);

// Why the times of a keyframe list are not an animation's (see the bounds above),
// naming the first keyframe at fault; empty when they are.
std::string KeyframeTimesProblem(const std::vector<CameraKeyframe>& keyframes);

// Why the list cannot be stored: the stream it makes would not read back whole
// (a bound passed, a number not finite). Empty when it can.
std::string PresetsStoreProblem(const PresetList& presets);
// The longest start of a UTF-8 text that fits in maxBytes, cut between characters.
std::string FitUtf8(std::string text, std::size_t maxBytes = kMaxPresetTextBytes);

// A default object of the class of a type id; null for an unknown one.
std::shared_ptr<Preset> MakePreset(std::int32_t type);

// The host model's side, stored under the parameter kParamPresets: the saver hands
// (name, bytes, count) to the host; the loader asks it for the stored block
// (viewer/PresetsParameter.h binds both to the IPC server).
inline constexpr const char* kParamPresets = "presets";
using PresetsSaver = std::function<void(const char* name, const void* data, unsigned byteCount)>;

void SavePresets(const PresetList& presets, const PresetsSaver& save);
// No stored block gives an empty, complete list; no answer an empty list whose
// stored presets are all unread.
PresetsReadResult LoadPresets(const StoredParameterLoader& load);

}  // namespace vl
