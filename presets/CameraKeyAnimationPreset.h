#pragma once
// A keyframe animation built from key views: the camera flies a smooth curve
// through the views' positions. It keeps copies of the views (ids included) so
// that the panel can turn it back into views; its keyframes are computed when it
// is built and read back as stored, never recomputed.

#include "presets/CameraAnimationPreset.h"
#include "presets/ViewPreset.h"

#include <vector>

namespace vl {

class CameraKeyAnimationPreset : public CameraAnimationPreset {
public:
    // For reading: type KeyAnimation, no keyframes, no key views.
    CameraKeyAnimationPreset();

    // The CameraAnimationPreset record, the key-view count, the key views' whole
    // records (each opening with its own type, View).
    void Write(DataOutStream& out) const override;
    void Read(DataInStream& in) override;

    std::vector<ViewPreset> keyViews;

protected:
    explicit CameraKeyAnimationPreset(PresetType presetType);
};

}  // namespace vl
