// CameraAnimationPreset::Apply and its playback loop.

#include "common/CameraOrientation.h"
#include "presets/CameraAnimationPreset.h"
#include "presets/KeyframeSampling.h"
#include "presets/PlaybackHost.h"

namespace vl {
namespace {

void Show(AnimationRenderer& renderer, const CameraSample& sample, bool withSun, RenderMode mode) {
    if (withSun) renderer.SetSunTime(sample.dateTime);
    const CameraSnapshot now = renderer.Camera();
    renderer.RequestRender(sample.position, ForwardFromOrientation(sample.orientation),
                           UpFromOrientation(sample.orientation), sample.fieldOfView, now.pivot, mode);
}

}  // namespace

void CameraAnimationPreset::Apply(PlaybackHost& host) {
    if (keyframes.empty()) return;
    BusyScope busy(host);
    Play(host);
}

void CameraAnimationPreset::Play(PlaybackHost& host) {
    if (keyframes.empty()) return;
    const std::uint64_t run = host.BeginRun();
    AnimationRenderer* renderer = host.Renderer();
    if (!renderer) return;

    const double start = host.Now();
    const double last = keyframes.back().time;
    Show(*renderer, SampleOf(keyframes.front()), recordSun, RenderMode::SunPreview);
    double elapsed = 0.0;
    std::size_t next = 0;
    // Each request replaces the one before: the renderer shows what it finishes.
    while (elapsed <= last) {
        const std::optional<CameraSample> sample = SampleKeyframes(keyframes, elapsed, next);
        if (!sample) break;
        Show(*renderer, *sample, recordSun, RenderMode::SunPreview);
        if (host.EscapeHeld()) break;
        elapsed = host.Now() - start;
        host.Yield();
        renderer = host.Renderer();
        if (!renderer || !host.IsCurrent(run)) return;
    }
    Show(*renderer, SampleOf(keyframes.back()), recordSun, RenderMode::Interactive);
}

}  // namespace vl
