#include "presets/TourAnimationPreset.h"

namespace vl {

TourAnimationPreset::TourAnimationPreset() : CameraKeyAnimationPreset(PresetType::Tour) {}

}  // namespace vl
