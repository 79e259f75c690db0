/*
 * Keeps a process-wide registry of movie encoders that are being closed on background threads.
 * Finish starts a thread that closes the encoder and records a renamed or failed file in the run's
 * end. That thread hands the end to the reporter, then marks itself done. FinishAll takes every
 * entry, gives each encoder the time limit and joins the threads. Pending counts the entries not
 * yet done. One mutex guards the list and the reporter, and a finishing thread takes it only to
 * copy the reporter.
 */
#include "presets/StoppedMovieFiles.h"

#include "platform/media/MovieEncoder.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vl {
namespace {

struct Finishing {
    std::shared_ptr<MovieEncoder> encoder;
    // Shared between the entry and its thread, so the thread can mark itself done without the lock
    // and Finish can tell which threads join at once.
    std::shared_ptr<std::atomic<bool>> done;
    std::thread thread;
};

struct Registry {
    std::mutex lock;
    std::vector<Finishing> files;  // guarded by lock
    StoppedMovieFiles::Reporter reporter;  // guarded by lock
};

// Never destroyed: a thread still finishing at exit must not meet a destroyed registry.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

void StoppedMovieFiles::SetReporter(Reporter reporter) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    registry.reporter = std::move(reporter);
}

void StoppedMovieFiles::Finish(std::unique_ptr<MovieEncoder> encoder, MovieRunEnd end) {
    if (!encoder) return;
    Registry& registry = TheRegistry();
    std::unique_lock guard(registry.lock);
    // The threads of files finished earlier are joined here rather than kept.
    for (auto file = registry.files.begin(); file != registry.files.end();) {
        if (!file->done->load()) {
            ++file;
            continue;
        }
        // The done mark is the thread's last step, so this join does not wait on encoding.
        file->thread.join();
        file = registry.files.erase(file);
    }
    Finishing file{std::shared_ptr<MovieEncoder>(std::move(encoder)), std::make_shared<std::atomic<bool>>(false), {}};
    // The encoder and the mark are captured as shared pointers, so they outlive the entry once
    // FinishAll has swapped the list out; end is a mutable copy, so keptAs and failure can be set
    // in it.
    auto finish = [&registry, encoder = file.encoder, done = file.done, end]() mutable {
        const bool closed = encoder->Close();
        const std::filesystem::path& named = encoder->FinalPath();
        // A final path that differs from the run's path means the file was kept beside that name.
        if (!named.empty() && named != end.path) end.keptAs = named;
        if (!closed) {
            MovieRunFailure failure{MovieRunFailure::Kind::CannotFinish, end.keptAs.empty() ? end.path : end.keptAs,
                                    0, 0, encoder->Error()};
            end.failure = failure;
        }
        if (!closed || !end.keptAs.empty()) {
            // The reporter is copied under the lock and called outside it, so a reporter that
            // calls back into this class does not deadlock.
            Reporter reporter;
            {
                std::lock_guard guard(registry.lock);
                reporter = registry.reporter;
            }
            if (reporter) reporter(end);
        }
        *done = true;
    };
    try {
        file.thread = std::thread(finish);
    } catch (const std::system_error&) {
        guard.unlock();
        finish();  // no thread to be had: finished here
        return;
    }
    // An entry is registered only once its thread exists, so every registered thread is joinable.
    registry.files.push_back(std::move(file));
}

void StoppedMovieFiles::FinishAll(std::chrono::steady_clock::time_point limit) {
    Registry& registry = TheRegistry();
    std::vector<Finishing> files;
    {
        std::lock_guard guard(registry.lock);
        // The list is emptied under the lock and worked on without it, so finishing threads can
        // still take the lock to read the reporter.
        files.swap(registry.files);
    }
    // Every encoder is given the limit before any join, so the files wind down side by side rather
    // than one after another.
    for (Finishing& file : files) file.encoder->FinishBy(limit);
    for (Finishing& file : files) file.thread.join();
}

std::size_t StoppedMovieFiles::Pending() {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    std::size_t pending = 0;
    for (const Finishing& file : registry.files) pending += file.done->load() ? 0 : 1;
    return pending;
}

}  // namespace vl
