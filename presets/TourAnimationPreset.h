#pragma once
// A tour through key views: the camera stays at each view for a while and moves
// to the next in a fixed time. Stored exactly as a key animation.

#include "presets/CameraKeyAnimationPreset.h"

namespace vl {

class TourAnimationPreset : public CameraKeyAnimationPreset {
public:
    // For reading: type Tour, no keyframes, no key views.
    TourAnimationPreset();
    // Copies the views and computes the keyframes: at each view a keyframe on
    // arrival and one when the stay ends (firstStay at the first, lastStay at the
    // last, middleStay between), moveTime seconds from one view to the next.
    TourAnimationPreset(const std::vector<ViewPreset>& views, std::string name, double dateTime, double latitude,
                        double longitude, float extraFloat, float firstStay, float lastStay, float moveTime,
                        float middleStay);
};

}  // namespace vl
