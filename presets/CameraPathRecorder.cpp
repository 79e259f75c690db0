/*
 * Builds a camera animation preset from live camera samples. Start creates the preset with its
 * time-0 keyframe, RecordCameraSample appends filtered keyframes timed from the start reading, and
 * Stop hands the preset over. The naming and import helpers only set fields on finished presets.
 */
#include "presets/CameraPathRecorder.h"

#include "common/CameraOrientation.h"
#include "presets/KeyframeSampling.h"
#include "presets/PresetsStream.h"

namespace vl {
namespace {

CameraKeyframe SampleKeyframe(const ViewerCamera& camera, double time) {
    CameraKeyframe k;
    k.time = time;
    k.position = camera.eye;
    k.orientation = QuaternionFromDirection(camera.viewDirection);
    k.fieldOfView = camera.fieldOfView;
    k.dateTime = camera.julianDate;
    k.latitude = camera.latitude;
    k.longitude = camera.longitude;
    k.extraFloat = 0.0f;
    // Recorded keyframes carry -1 here, while keyframes imported from path files carry 0.
    k.extraInt = -1;
    return k;
}

}  // namespace

void CameraPathRecorder::Start(const ViewerCamera& camera, double seconds) {
    recording_ = std::make_shared<CameraAnimationPreset>("", camera.julianDate, camera.latitude, camera.longitude, 0.0f);
    recording_->keyframes.push_back(SampleKeyframe(camera, 0.0));
    start_ = seconds;
}

bool CameraPathRecorder::Full() const { return recording_ && recording_->keyframes.size() >= kMaxKeyframes; }

bool CameraPathRecorder::RecordCameraSample(const ViewerCamera& camera, double seconds) {
    // Samples are refused once the keyframe cap is reached or the elapsed time exceeds the stored
    // limit.
    if (!recording_ || Full() || seconds - start_ > kMaxKeyframeTime) return false;
    CameraKeyframe k = SampleKeyframe(camera, seconds - start_);
    // Comparison is with the last keyframe only, so returning to an earlier pose after some change
    // is still recorded.
    if (SamePose(SampleOf(k), SampleOf(recording_->keyframes.back()))) return false;
    recording_->keyframes.push_back(k);
    return true;
}

// Moving out leaves recording_ null, so IsRecording turns false and a second Stop returns null.
std::shared_ptr<CameraAnimationPreset> CameraPathRecorder::Stop() { return std::move(recording_); }

void NameRecordedPath(CameraAnimationPreset& path, std::string name, bool recordSun) {
    path.name = std::move(name);
    path.recordSun = recordSun;
}

std::shared_ptr<CameraAnimationPreset> MakeImportedPath(std::vector<CameraKeyframe> keyframes, std::string name) {
    auto path = std::make_shared<CameraAnimationPreset>("", 0.0, 0.0, 0.0, 0.0f);
    path->keyframes = std::move(keyframes);
    path->name = std::move(name);
    path->recordSun = false;
    return path;
}

}  // namespace vl
