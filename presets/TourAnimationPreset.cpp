/*
 * Builds a tour's keyframe list from its key views: each view gets one keyframe on arrival and one
 * at the end of its stay, and consecutive views are a fixed move time apart.
 */
#include "presets/TourAnimationPreset.h"

namespace vl {

TourAnimationPreset::TourAnimationPreset() : CameraKeyAnimationPreset(PresetType::Tour) {}

TourAnimationPreset::TourAnimationPreset(const std::vector<ViewPreset>& views, std::string presetName,
                                         double julianDate, double lat, double lon, float storedFloat,
                                         float firstStay, float lastStay, float moveTime, float middleStay)
    : CameraKeyAnimationPreset(PresetType::Tour, views, std::move(presetName), julianDate, lat, lon, storedFloat) {
    double t = 0.0;
    for (std::size_t i = 0; i < keyViews.size(); ++i) {
        CameraKeyframe k = KeyframeOf(keyViews[i], t);
        // Example with three views, firstStay 1, middleStay 2, lastStay 3 and moveTime 4: the
        // keyframes fall at 0, 1, 5, 7, 11 and 14. A single view takes firstStay.
        const float stay = i == 0 ? firstStay : i + 1 == keyViews.size() ? lastStay : middleStay;
        keyframes.push_back(k);
        k.time = t + stay;
        keyframes.push_back(k);
        t += static_cast<double>(stay) + moveTime;
    }
}

}  // namespace vl
