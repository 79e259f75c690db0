#pragma once
// A tour through key views: the camera stays at each view for a while and moves
// to the next in a fixed time. Stored exactly as a key animation.

#include "presets/CameraKeyAnimationPreset.h"

namespace vl {

class TourAnimationPreset : public CameraKeyAnimationPreset {
public:
    // For reading: type Tour, no keyframes, no key views.
    TourAnimationPreset();
};

}  // namespace vl
