#pragma once
// Recording a camera path while the user navigates: a keyframe at the start, then
// one after each navigation step that changed the camera or the sky's time, timed
// from the start in seconds. The presets panel's record tool starts and stops it
// and names the result.

#include "presets/CameraAnimationPreset.h"

#include <Eigen/Core>

#include <memory>
#include <string>

namespace vl {

// What a recording reads of the viewer: the renderer's camera and sky.
struct ViewerCamera {
    Eigen::Vector3f eye = Eigen::Vector3f::Zero();
    Eigen::Vector3f viewDirection = Eigen::Vector3f(-1, 0, 0);
    float fieldOfView = 1.0f;
    double julianDate = 0.0;
    float latitude = 0.0f;
    float longitude = 0.0f;
};

class CameraPathRecorder {
public:
    // A new recording with its first keyframe at time 0; `seconds` is the steady
    // clock's reading now. Replaces a recording under way.
    void Start(const ViewerCamera& camera, double seconds);
    // After a navigation step: appends a keyframe unless the camera, its field of
    // view and the sky time all equal the last keyframe's (SamePose), the recording
    // holds the most keyframes a stored path may have (Full), or the sample comes
    // later than a stored path may last. False when dropped or not recording.
    bool RecordCameraSample(const ViewerCamera& camera, double seconds);
    bool Full() const;
    // Ends the recording and hands it over (null when none ran); the caller names it
    // or drops it. A recording without camera changes has its single keyframe.
    std::shared_ptr<CameraAnimationPreset> Stop();

    bool IsRecording() const { return recording_ != nullptr; }
    const CameraAnimationPreset* Recording() const { return recording_.get(); }

private:
    std::shared_ptr<CameraAnimationPreset> recording_;
    // Double: a float start loses sample times to rounding after days of uptime.
    double start_ = 0.0;
};

// The recorded path once the name dialog said OK.
void NameRecordedPath(CameraAnimationPreset& path, std::string name, bool recordSun);
// An imported path of at least two keyframes, named; the sun is not recorded.
std::shared_ptr<CameraAnimationPreset> MakeImportedPath(std::vector<CameraKeyframe> keyframes, std::string name);

}  // namespace vl
