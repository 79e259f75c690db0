#pragma once
// A recording renderer and a scripted host for the transition and playback tests:
// the clock moves only between two steps of a run (as the viewer's timer and the
// toolkit's work take time), so every timing rule can be checked exactly.

#include "presets/PlaybackHost.h"
#include "presets/Preset.h"

#include <functional>
#include <memory>
#include <vector>

namespace vl::test {

struct RenderRequest {
    Eigen::Vector3f eye;
    Eigen::Vector3f view;
    Eigen::Vector3f up;
    float fieldOfView;
    RenderMode mode;
};

class FakeHost;

class FakeRenderer : public AnimationRenderer {
public:
    explicit FakeRenderer(FakeHost& host) : host_(host) {}
    CameraSnapshot Camera() const override { return camera; }
    bool RequestRender(const Eigen::Vector3f& eye, const Eigen::Vector3f& view, const Eigen::Vector3f& up, float fov,
                       const float pivot[3], RenderMode mode) override;
    bool IsIdle() const override;
    bool SetSunTime(double julianDate) override {
        sunTimes.push_back(julianDate);
        const bool moved = julianDate != sunTime;
        sunTime = julianDate;
        return moved;
    }

    void SetCamera(const Eigen::Vector3f& eye, const Eigen::Vector3f& view, float fov);
    int Count(RenderMode mode) const;

    CameraSnapshot camera;
    std::vector<RenderRequest> requests;
    std::vector<double> sunTimes;
    double sunTime = 0.0;  // the sky's
    double frameSeconds = 0.0;  // how long each frame takes on the host's clock
    bool neverIdle = false;

private:
    FakeHost& host_;
    double frameDone_ = 0.0;
};

class FakeHost : public PlaybackHost {
public:
    double Now() override { return clock; }
    // Between two steps: the timer's period, then the toolkit's work.
    void Yield() {
        ++yields;
        clock += tickSeconds + yieldSeconds;
        if (onYield) onYield(yields);
    }
    bool EscapeHeld() override { return escape && escape(); }
    AnimationRenderer* Renderer() override { return renderer; }
    void BeginBusy() override { ++busy; }
    void EndBusy() override { --busy; }

    double clock = 100.0;
    double yieldSeconds = 0.0;
    double tickSeconds = 0.0;
    int yields = 0;
    int busy = 0;
    std::function<void(int)> onYield;
    std::function<bool()> escape;
    AnimationRenderer* renderer = nullptr;
};

inline bool FakeRenderer::RequestRender(const Eigen::Vector3f& eye, const Eigen::Vector3f& view,
                                        const Eigen::Vector3f& up, float fov, const float pivot[3], RenderMode mode) {
    requests.push_back({eye, view, up, fov, mode});
    for (int i = 0; i < 3; ++i) {
        camera.eye[i] = eye[i];
        camera.viewDirection[i] = view[i];
        camera.up[i] = up[i];
        camera.pivot[i] = pivot[i];
    }
    camera.fieldOfView = fov;
    frameDone_ = host_.clock + frameSeconds;
    return true;
}

inline bool FakeRenderer::IsIdle() const { return !neverIdle && host_.clock >= frameDone_; }

inline void FakeRenderer::SetCamera(const Eigen::Vector3f& eye, const Eigen::Vector3f& view, float fov) {
    for (int i = 0; i < 3; ++i) {
        camera.eye[i] = eye[i];
        camera.viewDirection[i] = view[i];
    }
    camera.up[0] = camera.up[1] = 0.0f;
    camera.up[2] = 1.0f;
    camera.fieldOfView = fov;
}

inline int FakeRenderer::Count(RenderMode mode) const {
    int n = 0;
    for (const RenderRequest& r : requests) n += r.mode == mode;
    return n;
}

// Steps a run to its end as the viewer's timer does, the host yielding between steps.
inline void RunToEnd(std::unique_ptr<PresetRun> run, FakeHost& host) {
    while (run && run->Step()) host.Yield();
}

inline void Play(Preset& preset, FakeHost& host) { RunToEnd(preset.Start(host), host); }
inline void Play(Preset&& preset, FakeHost& host) { Play(preset, host); }

inline void ApplyPreset(std::shared_ptr<Preset> preset, FakeHost& host) {
    RunToEnd(StartPreset(std::move(preset), host), host);
}

}  // namespace vl::test
