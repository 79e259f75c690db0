#pragma once
// The arithmetic of the eye-height pop-up: the limits a new walk-mode eye height
// is held to, and the steps of its spin arrows. Heights are in inches.

namespace vl {

inline constexpr float kMinEyeHeight = 0.5f;

// Ten times the vertical (z) extent of the scene's bounding box (min x, y, z,
// max x, y, z); never below the minimum, so an empty scene (inverted box) or a
// flat one still allows the minimum and nothing undefined follows.
float EyeHeightLimit(const float boundingBox[6]);

// A typed height held to the limits: above the limit gives the limit, below the
// minimum the minimum.
float ClampEyeHeight(double inches, float limit);

// The arrows move to the multiple of 4 inches next to the rounded quarter of the
// current height: from 70 up 76, down 68; down never below the minimum, up
// never above the limit.
float EyeHeightStepUp(float current, float limit);
float EyeHeightStepDown(float current);

}  // namespace vl
