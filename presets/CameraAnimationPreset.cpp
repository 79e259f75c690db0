/*
 * Builds camera animation presets and moves them through the presets stream as the base Preset
 * record, a 32-bit keyframe count, then the keyframe records. Reading checks the count against
 * kMaxKeyframes and, through CountFits, against kKeyframeRecordBytes per keyframe before
 * allocating. It then rejects times that KeyframeTimesProblem reports, failing the stream with the
 * byte offset of the count.
 */
#include "presets/CameraAnimationPreset.h"

#include "presets/PresetsStream.h"

namespace vl {

CameraAnimationPreset::CameraAnimationPreset() : Preset(PresetType::CameraPath) {}

CameraAnimationPreset::CameraAnimationPreset(PresetType presetType) : Preset(presetType) {}

CameraAnimationPreset::CameraAnimationPreset(std::string presetName, double julianDate, double lat, double lon,
                                             float storedFloat)
    : CameraAnimationPreset(PresetType::CameraPath, std::move(presetName), julianDate, lat, lon, storedFloat) {}

CameraAnimationPreset::CameraAnimationPreset(PresetType presetType, std::string presetName, double julianDate,
                                             double lat, double lon, float storedFloat)
    : Preset(presetType, std::move(presetName), false, julianDate, lat, lon, storedFloat, -1) {}

void CameraAnimationPreset::Write(DataOutStream& out) const {
    Preset::Write(out);
    out.WriteUInt32(static_cast<std::uint32_t>(keyframes.size()));
    for (const CameraKeyframe& k : keyframes) WriteKeyframe(k, out);
}

void CameraAnimationPreset::Read(DataInStream& in) {
    Preset::Read(in);
    // Cleared first so keyframes from an earlier Read never mix with this one.
    keyframes.clear();
    // Taken before the count is read, so each failure message points at the count itself.
    const std::size_t at = in.Position();
    const std::uint32_t count = in.ReadUInt32();
    // A count that failed to read is left to the stream's own failure instead of getting a second
    // message.
    if (in.Ok() && count > kMaxKeyframes) {
        in.Fail(std::to_string(count) + " keyframes at byte " + std::to_string(at) + ", more than the " +
                std::to_string(kMaxKeyframes) + " an animation may hold");
        return;
    }
    if (!in.CountFits(count, kKeyframeRecordBytes, "keyframes")) return;
    keyframes.resize(count);
    for (CameraKeyframe& k : keyframes) ReadKeyframe(k, in);
    // Times are only checked when every record was read.
    if (!in.Ok()) return;
    // Times that go down or never end would keep playback and a movie going.
    if (const std::string problem = KeyframeTimesProblem(keyframes); !problem.empty())
        in.Fail("the keyframes at byte " + std::to_string(at) + ": " + problem);
}

}  // namespace vl
