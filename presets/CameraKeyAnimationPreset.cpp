/*
 * Extends the camera animation record with key views, written after the keyframes as a 32-bit
 * count followed by ViewPreset records. Read expects each view to begin with the View preset type
 * and stops at the first one that does not. The count is limited by kMaxKeyViews and by CountFits
 * before any view is read.
 */
#include "presets/CameraKeyAnimationPreset.h"

#include "presets/PresetsStream.h"

namespace vl {

CameraKeyAnimationPreset::CameraKeyAnimationPreset() : CameraAnimationPreset(PresetType::KeyAnimation) {}

CameraKeyAnimationPreset::CameraKeyAnimationPreset(PresetType presetType) : CameraAnimationPreset(presetType) {}

void CameraKeyAnimationPreset::Write(DataOutStream& out) const {
    CameraAnimationPreset::Write(out);
    out.WriteUInt32(static_cast<std::uint32_t>(keyViews.size()));
    for (const ViewPreset& view : keyViews) view.Write(out);
}

void CameraKeyAnimationPreset::Read(DataInStream& in) {
    // The base record comes first because the key views follow its keyframes in the stream.
    CameraAnimationPreset::Read(in);
    keyViews.clear();
    const std::size_t countAt = in.Position();
    const std::uint32_t count = in.ReadUInt32();
    if (in.Ok() && count > kMaxKeyViews) {
        in.Fail(std::to_string(count) + " key views at byte " + std::to_string(countAt) + ", more than the " +
                std::to_string(kMaxKeyViews) + " an animation may hold");
        return;
    }
    // This check uses kViewPresetMinRecordBytes as the size of each view.
    if (!in.CountFits(count, kViewPresetMinRecordBytes, "key views")) return;
    // The loop stops as soon as the stream fails, so a truncated view ends the reading.
    for (std::uint32_t i = 0; i < count && in.Ok(); ++i) {
        const std::size_t at = in.Position();
        // The type tag is consumed here, so ViewPreset::Read starts at the view's own fields.
        if (in.ReadInt32() != static_cast<std::int32_t>(PresetType::View)) {
            in.Fail("key view " + std::to_string(i) + " at byte " + std::to_string(at) + " is not a view");
            return;
        }
        ViewPreset view;
        view.Read(in);
        keyViews.push_back(std::move(view));
    }
}

}  // namespace vl
