#include "viewer/EyeHeightStep.h"

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

// Quarters of the height, rounded; a height out of any sensible range (a stored
// value, not a typed one) is brought into it before the conversion to int.
int RoundedQuarters(float current) {
    const float quarters = std::isfinite(current) ? current * 0.25f + 0.5f : 0.0f;
    return static_cast<int>(std::clamp(quarters, -1.0e6f, 1.0e6f));
}

}  // namespace

float EyeHeightLimit(const float boundingBox[6]) {
    const float limit = 10.0f * (boundingBox[5] - boundingBox[2]);
    return std::isfinite(limit) ? std::max(limit, kMinEyeHeight) : kMinEyeHeight;
}

float ClampEyeHeight(double inches, float limit) {
    if (inches > limit) return limit;
    if (!(inches >= kMinEyeHeight)) return kMinEyeHeight;  // NaN too
    return static_cast<float>(inches);
}

float EyeHeightStepUp(float current, float limit) {
    const float next = static_cast<float>(RoundedQuarters(current) + 1) * 4.0f;
    return std::max(std::min(next, limit), kMinEyeHeight);
}

float EyeHeightStepDown(float current) {
    const float next = static_cast<float>(RoundedQuarters(current) - 1) * 4.0f;
    return std::max(next, kMinEyeHeight);
}

}  // namespace vl
