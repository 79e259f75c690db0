#pragma once
// A camera animation as a timed list of keyframes: a recorded or imported camera
// path, and the base of the key and tour animations, whose keyframes are computed
// once when they are built and afterwards stored like a path's.

#include "presets/CameraKeyframe.h"
#include "presets/Preset.h"

#include <vector>

namespace vl {

class CameraAnimationPreset : public Preset {
public:
    // For reading: type CameraPath, no keyframes.
    CameraAnimationPreset();
    // A new path: no sun recorded, extraInt -1, no keyframes yet.
    CameraAnimationPreset(std::string name, double dateTime, double latitude, double longitude, float extraFloat);

    // The Preset record, the keyframe count, the keyframes.
    void Write(DataOutStream& out) const override;
    void Read(DataInStream& in) override;
    // Plays the animation under the busy cursor; nothing without keyframes. In
    // wall-clock time from the first keyframe to the last, a SunPreview frame per
    // step without waiting for it, then an Interactive frame at the last keyframe,
    // also when Escape stopped the playback.
    std::unique_ptr<PresetRun> Start(PlaybackHost& host) override;

    std::vector<CameraKeyframe> keyframes;

protected:
    explicit CameraAnimationPreset(PresetType presetType);
    CameraAnimationPreset(PresetType presetType, std::string name, double dateTime, double latitude,
                          double longitude, float extraFloat);
};

}  // namespace vl
