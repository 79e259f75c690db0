#pragma once
// A keyframe animation built from key views: the camera flies a smooth curve
// through the views' positions. It keeps copies of the views (ids included) so
// that the panel can turn it back into views; its keyframes are computed when it
// is built and read back as stored, never recomputed.

//
// The stream record is in CameraKeyAnimationPreset.cpp, the keyframe building in
// KeyAnimationKeyframes.cpp.

#include "common/CameraOrientation.h"
#include "presets/CameraAnimationPreset.h"
#include "presets/PositionSpline.h"
#include "presets/ViewPreset.h"

#include <vector>

namespace vl {

// Fastest change of yaw and of pitch, radians per second.
inline constexpr float kTurningSpeed = 0.785398f;
inline constexpr int kKeyframesPerSegment = 10;

// The curve one segment of a key animation is sampled on: the main spline through
// all key positions, or a local one where the segment is much shorter than its
// neighbours (or than the camera covers in 0.005 s), so that it is not flown in a loop.
struct SegmentCurve {
    PositionSpline spline;
    std::size_t segment = 0;
};
SegmentCurve SegmentSpline(const PositionSpline& main, std::size_t i, float cameraSpeed);

// A keyframe at the view: its camera, date, place and extras.
CameraKeyframe KeyframeOf(const ViewPreset& view, double time);

class CameraKeyAnimationPreset : public CameraAnimationPreset {
public:
    // For reading: type KeyAnimation, no keyframes, no key views.
    CameraKeyAnimationPreset();
    // Copies the key views (at least two, each with a camera) and computes the
    // keyframes: a stay of startStay seconds at the first view, the flight at
    // cameraSpeed inches per second (slower where turning needs it), a stay of
    // endStay at the last. A camera speed that is not above 0 lets only turning
    // set the pace.
    CameraKeyAnimationPreset(const std::vector<ViewPreset>& views, float cameraSpeed, std::string name,
                             double dateTime, double latitude, double longitude, float extraFloat, float startStay,
                             float endStay);

    // Appends the ten keyframes of one segment of spline, turning evenly from
    // `start` to `end` (the yaw shifted by yawOffset and unwrapped so that it turns
    // the shorter way); stamp gives the keyframes' field of view, date and extras.
    // Returns the yaw offset for the next segment, so that segments join without a jump.
    float AppendSegmentKeyframes(const PositionSpline& spline, std::size_t segment, YawPitch start, YawPitch end,
                                 float cameraSpeed, const CameraKeyframe& stamp, double& runningTime,
                                 float yawOffset);

    // The CameraAnimationPreset record, the key-view count, the key views' whole
    // records (each opening with its own type, View).
    void Write(DataOutStream& out) const override;
    void Read(DataInStream& in) override;

    std::vector<ViewPreset> keyViews;

protected:
    explicit CameraKeyAnimationPreset(PresetType presetType);
    // Copies the views; the keyframes are the caller's to compute.
    CameraKeyAnimationPreset(PresetType presetType, const std::vector<ViewPreset>& views, std::string name,
                             double dateTime, double latitude, double longitude, float extraFloat);

private:
    void BuildTwoViewKeyframes(float cameraSpeed, float startStay, float endStay);
    void BuildSplineKeyframes(float cameraSpeed, float startStay, float endStay);
};

}  // namespace vl
