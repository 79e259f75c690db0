// CameraAnimationPreset::Start and its playback run.

#include "common/CameraOrientation.h"
#include "presets/CameraAnimationPreset.h"
#include "presets/KeyframeSampling.h"
#include "presets/PlaybackHost.h"

namespace vl {
namespace {

// The renderer's current pivot is passed back unchanged, so a keyframe sets position, direction,
// up and field of view but never the pivot; the sun time follows the sample only when the
// animation recorded it.
void Show(AnimationRenderer& renderer, const CameraSample& sample, bool withSun, RenderMode mode) {
    if (withSun) renderer.SetSunTime(sample.dateTime);
    const CameraSnapshot now = renderer.Camera();
    renderer.RequestRender(sample.position, ForwardFromOrientation(sample.orientation),
                           UpFromOrientation(sample.orientation), sample.fieldOfView, now.pivot, mode);
}

// Each step samples the wall clock's moment; each request replaces the one before,
// and the renderer shows what it finishes.
class Playback final : public PresetRun {
public:
    // Members are declared in the same order as this list, so busy_ holds the host busy for the
    // whole life of the run, and run_ is the ticket that Step later checks with IsCurrent.
    Playback(PlaybackHost& host, std::vector<CameraKeyframe> keyframes, bool withSun)
        : host_(host), busy_(host), keyframes_(std::move(keyframes)), withSun_(withSun), run_(host.BeginRun()) {}

    // The first keyframe as it is; false when there is no renderer.
    bool Begin() {
        AnimationRenderer* renderer = host_.Renderer();
        if (!renderer) return false;
        start_ = host_.Now();
        Show(*renderer, SampleOf(keyframes_.front()), withSun_, RenderMode::SunPreview);
        return true;
    }

    // Returns true to be stepped again. The first Step samples time 0, because elapsed_ is only
    // measured after each request, and next_ is handed to SampleKeyframes on every step.
    bool Step() override {
        AnimationRenderer* renderer = host_.Renderer();
        // A lost renderer or a newer run stops this one without the closing Interactive frame.
        if (!renderer || !host_.IsCurrent(run_)) return false;
        // With the last keyframe at 10 s and elapsed_ at 10.02 s, this shows the last keyframe
        // exactly rather than sampling past the end.
        if (elapsed_ > keyframes_.back().time) return End(*renderer);
        const std::optional<CameraSample> sample = SampleKeyframes(keyframes_, elapsed_, next_);
        if (!sample) return End(*renderer);
        Show(*renderer, *sample, withSun_, RenderMode::SunPreview);
        // Escape is checked after the request, so the End frame replaces the one just asked for.
        if (host_.EscapeHeld()) return End(*renderer);
        elapsed_ = host_.Now() - start_;
        return true;
    }

private:
    // Always false, so callers can finish with return End(...).
    bool End(AnimationRenderer& renderer) {
        Show(renderer, SampleOf(keyframes_.back()), withSun_, RenderMode::Interactive);
        return false;
    }

    PlaybackHost& host_;
    BusyScope busy_;
    const std::vector<CameraKeyframe> keyframes_;
    const bool withSun_;
    const std::uint64_t run_;
    double start_ = 0.0;
    double elapsed_ = 0.0;
    std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<PresetRun> CameraAnimationPreset::Start(PlaybackHost& host) {
    // Without keyframes, front() and back() would have nothing to read, so no run starts.
    if (keyframes.empty()) return nullptr;
    auto run = std::make_unique<Playback>(host, keyframes, recordSun);
    if (!run->Begin()) return nullptr;
    return run;
}

}  // namespace vl
