/*
 * Keeps three things under one mutex: the running job's kind, the host changes kept while a job
 * runs, and a flag for a scene being prepared. Begin and End bracket a job. Run makes a change at
 * once or keeps it. RunKept makes the kept changes in order while no job runs, and Make runs each
 * one, letting go of the lock only for a scene.
 */
#include "viewer/RendererJobs.h"

#include <algorithm>

namespace vl {

bool RendererJobs::Begin(RendererJob job) {
    std::lock_guard guard(lock_);
    if (preparingScene_ || running_) return false;
    running_ = job;
    return true;
}

bool RendererJobs::End(RendererJob job) {
    std::lock_guard guard(lock_);
    if (running_ == job) running_.reset();
    // Reports kept changes only when nothing runs after this call; an End for a kind that is not
    // running clears nothing but still reports.
    return !running_ && !kept_.empty();
}

bool RendererJobs::Running(RendererJob job) const {
    std::lock_guard guard(lock_);
    return running_ == job;
}

std::optional<RendererJob> RendererJobs::Current() const {
    std::lock_guard guard(lock_);
    return running_;
}

bool RendererJobs::ShowingScene() const {
    std::lock_guard guard(lock_);
    return preparingScene_;
}

bool RendererJobs::Run(HostChange kind, Change change) {
    RunKept();
    std::unique_lock guard(lock_);
    if (!running_) {
        Make(guard, kind, change);
        return true;
    }
    // Only the latest of a kind counts: each one replaces what the last one set.
    std::erase_if(kept_, [kind](const Kept& k) { return k.kind == kind; });
    const auto camera =
        std::find_if(kept_.begin(), kept_.end(), [](const Kept& k) { return k.kind == HostChange::Camera; });
    Kept kept{kind, std::move(change)};
    // With any older entry of the same kind already erased, a non-camera change goes before the
    // camera entry, so the camera stays last: kept [Sun, Camera] plus a Scene gives [Sun, Scene,
    // Camera].
    kept_.insert(kind == HostChange::Camera ? kept_.end() : camera, std::move(kept));
    return false;
}

void RendererJobs::RunKept() {
    std::unique_lock guard(lock_);
    while (!running_ && !kept_.empty()) {
        const Kept next = std::move(kept_.front());
        kept_.erase(kept_.begin());
        Make(guard, next.kind, next.change);
    }
}

void RendererJobs::Make(std::unique_lock<std::mutex>& lock, HostChange kind, const Change& change) {
    if (kind != HostChange::Scene) {
        change();
        return;
    }
    // A scene takes long and waits for the GUI thread, where jobs begin.
    preparingScene_ = true;
    lock.unlock();
    // Done's destructor locks again and clears the flag when Make's scope ends, even if change
    // throws, so Make always returns holding the lock its caller's unique_lock expects.
    struct Done {
        RendererJobs& jobs;
        std::unique_lock<std::mutex>& lock;
        ~Done() {
            lock.lock();
            jobs.preparingScene_ = false;
        }
    } done{*this, lock};
    change();
}

void RendererJobs::DropKept() {
    std::lock_guard guard(lock_);
    kept_.clear();
}

bool RendererJobs::HasKept() const {
    std::lock_guard guard(lock_);
    return !kept_.empty();
}

}  // namespace vl
