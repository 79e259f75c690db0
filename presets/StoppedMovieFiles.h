#pragma once
// The files of stopped movie runs, finished on threads of their own. A stopped
// run's encoder still holds its look-ahead: dozens of frames of a large H.264
// movie, seconds of work on its one thread. A cancel does not wait for that, and
// the frames the run made still reach the file. Before the program ends,
// FinishAll gives the files still being finished until a time limit and leaves
// out what they have not encoded by then, so that each still plays.
//
// Each file is finished under its own temporary name and then takes the run's
// name, unless a movie the user began since to that name is under way or has
// taken it: then it is kept beside it, and the reporter tells the name
// (MovieEncoder.h). Nothing of a newer movie is ever replaced or mixed with it.
//
// Threads: any. The reporter runs on the finishing thread.

#include "presets/MovieRunHost.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace vl {

class MovieEncoder;

class StoppedMovieFiles {
public:
    using Reporter = std::function<void(const MovieRunEnd& end)>;

    // Where a file that could not be finished (its failure set, CannotFinish) or was
    // kept beside its name (keptAs set) is told; the viewer's posts a message to its
    // GUI thread. Set before the first run.
    static void SetReporter(Reporter reporter);
    // The encoder's file is finished apart; end describes the run as its End told it.
    static void Finish(std::unique_ptr<MovieEncoder> encoder, MovieRunEnd end);
    // Waits for every file still being finished, each given until limit.
    static void FinishAll(std::chrono::steady_clock::time_point limit);
    // Files still being finished.
    static std::size_t Pending();
};

}  // namespace vl
