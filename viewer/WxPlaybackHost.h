#pragma once
// The viewer's world for transitions and playback: the steady clock, the Escape
// key held down and the busy cursor. The renderer is asked of the owner each time,
// since Reload Data may replace it. GUI thread only.

#include "presets/PlaybackHost.h"

#include <functional>

namespace vl {

class WxPlaybackHost final : public PlaybackHost {
public:
    using RendererSource = std::function<AnimationRenderer*()>;
    explicit WxPlaybackHost(RendererSource renderer) : renderer_(std::move(renderer)) {}

    double Now() override;
    bool EscapeHeld() override;
    AnimationRenderer* Renderer() override { return renderer_ ? renderer_() : nullptr; }
    void BeginBusy() override;
    void EndBusy() override;

private:
    RendererSource renderer_;
};

}  // namespace vl
