#pragma once
// The window's long jobs that hold the renderer (an image capture, a movie, a
// preset played or reached, a light-map run) against the host's commands that
// change what the renderer shows: a scene prepared again, the sun and place, a
// camera. A job that gave such a command its way would save a picture never
// rendered, take the host's frame as its own or bake a scene changed under it.
//
// While a job runs, the host's change is kept instead of made (a new scene waits
// ready, built beside the renderer the job holds), and the host gets its answer at
// once: it must not wait for a job that may last hours. What was kept is made once
// the last job has ended, on the command thread, in the order of arrival (the
// latest of each kind only), with the camera last, since its render reads
// everything else. A job does not begin while a scene of the host is being
// shown; the other changes are made under the lock, so that no job begins in
// their middle.
//
// A job holds the renderer from its first question to its end; one at a time (the
// job runner, JobRunner.h, is the only one to begin them), and this is the one
// record of which (its kind's row: RendererJobKinds.h).
// Threads: Begin and End on the GUI thread; Run and RunKept on the command thread;
// the rest on any.

#include "viewer/RendererJobKinds.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace vl {

enum class HostChange { Scene, Sun, Camera };

class RendererJobs {
public:
    using Change = std::function<void()>;

    // False while the host's scene is being shown, or while another job runs.
    bool Begin(RendererJob job);
    // True when changes were kept: RunKept makes them.
    bool End(RendererJob job);
    bool Running(RendererJob job) const;
    std::optional<RendererJob> Current() const;
    // The host's scene is on its way to the view: no job begins meanwhile.
    bool ShowingScene() const;

    // Makes what was kept (when no job runs), then this change; or, while a job runs,
    // keeps the change for the job's end. False when kept.
    bool Run(HostChange kind, Change change);
    void RunKept();
    // Forgets what was kept: the renderer they were meant for is gone.
    void DropKept();
    bool HasKept() const;

private:
    struct Kept {
        HostChange kind;
        Change change;
    };
    // Runs one change; a scene's outside the lock, with jobs held off meanwhile.
    void Make(std::unique_lock<std::mutex>& lock, HostChange kind, const Change& change);

    mutable std::mutex lock_;
    std::optional<RendererJob> running_;
    std::vector<Kept> kept_;  // scene and sun in arrival order, the camera last
    bool preparingScene_ = false;
};

}  // namespace vl
