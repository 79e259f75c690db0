#pragma once
// The kinds of the viewer's long jobs and what sets them apart, as one table with
// a row per kind: whatever the viewer decides by a job's kind (what it does to the
// view and the windows, what a newer job or a new model of the host does to it,
// what the status bar says meanwhile) reads its row, so a new kind is one row.
//
// Threads: any (constants).

#include <array>
#include <cstddef>
#include <optional>

namespace vl {

enum class RendererJob { Capture, Movie, Playback, LightMaps };

struct RendererJobKind {
    RendererJob job;
    // It renders at a size and quality of its own: while it holds the renderer the
    // view keeps its picture and the windows refuse the user's commands. A preset
    // played shows its frames in the view and leaves the windows to the user.
    bool holdsView;
    // A newer job's start ends it at once; any other kind refuses the newer job.
    bool endedByNewerJob;
    // A new model of the host stops it: what it makes is of the model replaced.
    bool stoppedByNewModel;
    // What the status bar says while the job keeps the host's new model waiting
    // (untranslated: the catalogue's key).
    const char* keptModelText;
};

inline constexpr std::array<RendererJobKind, 4> kRendererJobKinds{{
    {RendererJob::Capture, true, false, false, "The updated model is shown once the image is saved."},
    {RendererJob::Movie, true, false, false, "The updated model is shown once the movie is finished."},
    {RendererJob::Playback, false, true, false, "The updated model is shown once the animation has ended."},
    {RendererJob::LightMaps, true, false, true, "The bake stops; the updated model is shown without it."},
}};

// Rows in the enum's order, so that a kind finds its row without a search.
constexpr bool RowsInOrder() {
    for (std::size_t i = 0; i < kRendererJobKinds.size(); ++i)
        if (static_cast<std::size_t>(kRendererJobKinds[i].job) != i) return false;
    return true;
}
static_assert(RowsInOrder(), "one row per kind, in the enum's order");

constexpr const RendererJobKind& KindOf(RendererJob job) {
    return kRendererJobKinds[static_cast<std::size_t>(job)];
}

// The view and the windows are the user's: no job runs, or a preset plays.
constexpr bool ViewIsTheUsers(std::optional<RendererJob> job) {
    return !job || !KindOf(*job).holdsView;
}

}  // namespace vl
