#pragma once
// What view transitions and animation playback drive, and the world they run in,
// both injected so that their timing rules can be tested exactly: the viewer's are
// RaytraceAnimationRenderer and viewer/WxPlaybackHost.
//
// A run (PresetRun) is stepped on the GUI thread by its owner's timer, and the
// toolkit works between two steps. Anything may happen there: another preset is
// activated, the playing preset is deleted, Reload Data replaces the renderer. So
// a step asks the host for the renderer again, and the run ends at once, without
// a last frame, when the host has none or when a newer run has begun (BeginRun)
// or every run was ended (EndRuns: the owner calls it before it deletes a preset
// or replaces the renderer). StartPreset's run keeps its preset alive.

#include "renderer/RenderImage.h"
#include "renderer/RenderMode.h"

#include <Eigen/Core>

#include <chrono>
#include <cstdint>

namespace vl {

class AnimationRenderer {
public:
    virtual ~AnimationRenderer() = default;
    // The camera last requested (eye, view direction, up, field of view, pivot).
    virtual CameraSnapshot Camera() const = 0;
    // False when the renderer refused the camera.
    virtual bool RequestRender(const Eigen::Vector3f& eye, const Eigen::Vector3f& viewDirection,
                               const Eigen::Vector3f& up, float fieldOfView, const float pivot[3],
                               RenderMode mode) = 0;
    // No frame requested or rendering.
    virtual bool IsIdle() const = 0;
    // The sky's Julian date-time; the next frame rebuilds the sky for it. True when
    // the sky had another one.
    virtual bool SetSunTime(double julianDate) = 0;
};

class PlaybackHost {
public:
    virtual ~PlaybackHost() = default;
    // Seconds of a steady clock.
    virtual double Now() = 0;
    virtual bool EscapeHeld() = 0;
    // The renderer now; null while there is none.
    virtual AnimationRenderer* Renderer() = 0;
    virtual void BeginBusy() {}
    virtual void EndBusy() {}

    // A new run ends every earlier one at its next step.
    std::uint64_t BeginRun() { return ++generation_; }
    void EndRuns() { ++generation_; }
    bool IsCurrent(std::uint64_t run) const { return run == generation_; }

private:
    std::uint64_t generation_ = 0;
};

// A transition or a playback under way.
class PresetRun {
public:
    virtual ~PresetRun() = default;
    // One step; false once the run has ended (nothing more is requested then).
    virtual bool Step() = 0;
};

// The busy cursor for one scope.
class BusyScope {
public:
    explicit BusyScope(PlaybackHost& host) : host_(host) { host_.BeginBusy(); }
    ~BusyScope() { host_.EndBusy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    PlaybackHost& host_;
};

}  // namespace vl
