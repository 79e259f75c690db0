#include "presets/MovieCreator.h"

#include "common/CameraOrientation.h"
#include "platform/media/MovieEncoder.h"
#include "presets/KeyframeSampling.h"
#include "presets/MovieRenderTarget.h"
#include "presets/StoppedMovieFiles.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

namespace vl {

namespace {

// More frames than any run could make; keeps the count a number.
constexpr double kMaxFrames = 1e15;

CameraSnapshot CameraOf(const CameraSample& pose) {
    CameraSnapshot camera;
    const Eigen::Vector3f forward = ForwardFromOrientation(pose.orientation);
    const Eigen::Vector3f up = UpFromOrientation(pose.orientation);
    for (int i = 0; i < 3; ++i) {
        camera.eye[i] = pose.position[i];
        camera.viewDirection[i] = forward[i];
        camera.up[i] = up[i];
    }
    camera.fieldOfView = pose.fieldOfView;
    return camera;
}

}  // namespace

int MovieProgressPercent(std::int64_t frame, std::int64_t frameCount) {
    if (frameCount <= 0) return 100;
    const double percent = static_cast<double>(frame) / static_cast<double>(frameCount) * 100.0;
    return percent >= 100.0 ? 100 : percent <= 0.0 ? 0 : static_cast<int>(percent);
}

std::int64_t MovieCreator::FrameCount(double lastTime, double step) {
    if (!(step > 0.0) || !std::isfinite(step) || !(lastTime > 0.0)) return 0;
    // Frame i is made while i x step, as EncodeFrames computes it, is before the last
    // keyframe; the quotient's rounding is mended by that test itself.
    const double estimate = std::min(std::ceil(lastTime / step), kMaxFrames);
    std::int64_t count = static_cast<std::int64_t>(estimate);
    while (count > 0 && static_cast<double>(count - 1) * step >= lastTime) --count;
    while (static_cast<double>(count) < kMaxFrames && static_cast<double>(count) * step < lastTime) ++count;
    return count;
}

std::int64_t MovieCreator::EncodeFrames(const MovieJob& job) {
    if (!job.keyframes || job.keyframes->empty() || !job.renderer || !job.encoder) return 0;
    const std::vector<CameraKeyframe> keys = *job.keyframes;
    const double step = job.frameInterval * job.cameraSpeed;
    if (!(step > 0.0) || !std::isfinite(step)) return 0;
    const double lastTime = keys.back().time;
    // A slow camera gives many frames; the count stays a number and the run cancellable.
    const std::int64_t frameCount = FrameCount(lastTime, step);

    CameraSample last = SampleOf(keys.front());
    const int width = job.renderer->ImageWidth();
    const int height = job.renderer->ImageHeight();
    double s = 0.0;
    std::size_t j = 0;
    std::int64_t i = 0;
    do {
        // i frames are written; the next is under way.
        if (job.progress) {
            job.progress->Show(i, frameCount);
            if (job.progress->Cancelled()) break;
        }
        if (job.stopRequested && job.stopRequested->load()) break;
        // The played camera at s; none once s reaches the last keyframe, whose own
        // time is not a frame of its own.
        const std::optional<CameraSample> pose = SampleKeyframes(keys, s, j);
        if (!pose) break;
        const bool repeat = i > 0 && SamePose(*pose, last);
        if (!repeat) {
            last = *pose;
            if (job.recordSun) job.renderer->SetSunDate(pose->dateTime);
            // A frame the renderer did not finish is no frame of the movie: the run ends.
            if (!job.renderer->RenderFrame(CameraOf(*pose), job.preview)) break;
        }
        std::uint8_t endOfStream = 0;
        job.encoder->WriteFrame(job.renderer->OutputImage(), width, height, endOfStream, repeat);
        ++i;
        s = static_cast<double>(i) * step;
    } while (s <= lastTime);
    // Every frame written, as the window shows last.
    if (job.progress) job.progress->Show(i, frameCount);
    return i;
}

// What a run keeps from Begin to End.
struct MovieCreator::Run {
    std::filesystem::path path;
    MovieSettings settings;
    std::vector<CameraKeyframe> keyframes;
    MovieRunHost* host = nullptr;
    std::unique_ptr<MovieEncoder> encoder;
    MovieJob job;
    bool encoded = false;
    bool closed = false;
    std::int64_t framesWritten = 0;
    std::int64_t frameCount = 0;

    void Failure(MovieRunFailure::Kind kind, std::string reason) const {
        host->ReportFailure({kind, path, settings.width, settings.height, std::move(reason)});
    }
    // How the run has ended so far: its frames and whether its file was finished.
    MovieRunEnd Told() const {
        MovieRunEnd end;
        end.path = path;
        end.frameRate = settings.frameRate;
        end.framesWritten = framesWritten;
        end.frameCount = frameCount;
        end.stoppedEarly = !encoded || framesWritten < frameCount;
        end.finished = closed;
        return end;
    }
};

MovieCreator::MovieCreator() = default;
MovieCreator::~MovieCreator() = default;

bool MovieCreator::Begin(const std::filesystem::path& outputPath, const MovieSettings& settings, float cameraSpeed,
                         const std::vector<CameraKeyframe>& keyframes, bool recordSun, int antialiasLevel,
                         MovieRenderTarget& renderer, MovieRunHost& host) {
    stopRequested_ = false;
    run_ = std::make_unique<Run>();
    Run& run = *run_;
    run.path = outputPath;
    run.settings = settings;
    run.keyframes = keyframes;
    run.host = &host;

    if (!renderer.Resize(settings.width, settings.height, antialiasLevel)) {
        run.Failure(MovieRunFailure::Kind::NoMemoryForFrames, {});
        run_.reset();
        return false;
    }
    run.encoder = std::make_unique<MovieEncoder>(
        [&host](void*, AviCompressorChoice& choice) { return host.ChooseAviCompressor(choice); });
    if (!run.encoder->Open(outputPath, settings.width, settings.height, settings.container, settings.codec,
                           settings.bitRateKbps, settings.frameRate, settings.mpeg2Vbr != 0, settings.h264Profile,
                           nullptr)) {
        // A cancelled compressor choice is the user's own decision.
        if (settings.container != MovieContainer::Avi || run.encoder->Error() != "no compressor was chosen")
            run.Failure(MovieRunFailure::Kind::CannotOpen, run.encoder->Error());
        run_.reset();
        return false;
    }

    MovieJob& job = run.job;
    job.keyframes = &run.keyframes;
    job.recordSun = recordSun;
    job.frameInterval = 1.0 / settings.frameRate;
    job.cameraSpeed = cameraSpeed;
    job.renderer = &renderer;
    job.encoder = run.encoder.get();
    job.preview = settings.preview != 0;
    job.stopRequested = &stopRequested_;
    run.frameCount = run.keyframes.empty() ? 0 : FrameCount(run.keyframes.back().time, job.frameInterval * cameraSpeed);
    return true;
}

void MovieCreator::Encode(MovieProgress* progress) {
    if (!run_) return;
    Run& run = *run_;
    run.job.progress = progress;
    run.framesWritten = EncodeFrames(run.job);
    run.job.progress = nullptr;
    run.encoded = true;
    // Ended before its first frame: no file, and whatever held the name stays.
    if (run.framesWritten == 0 && run.frameCount > 0) {
        run.encoder->Discard();
        return;
    }
    // Finished apart: the encoder's look-ahead takes seconds, which a stop does not wait for.
    if (stopRequested_ || (progress && progress->Cancelled())) {
        run.closed = true;
        StoppedMovieFiles::Finish(std::move(run.encoder), run.Told());
        return;
    }
    run.closed = run.encoder->Close();
}

void MovieCreator::RequestStop() {
    stopRequested_ = true;
    if (run_) run_->job.renderer->StopFrame();
}

MovieRunEnd MovieCreator::End() {
    if (!run_) return {};
    Run& run = *run_;
    // Stopped before its frames began: no file is made.
    if (!run.encoded) run.encoder->Discard();
    MovieRunEnd end = run.Told();
    // A stopped run's encoder is the finishing thread's now; it tells where its file went.
    if (run.encoder && run.closed) {
        const std::filesystem::path& named = run.encoder->FinalPath();
        if (!named.empty() && named != run.path) end.keptAs = named;
    }
    const bool made = !(end.stoppedEarly && end.framesWritten == 0);
    if (!run.closed && made)
        end.failure = MovieRunFailure{MovieRunFailure::Kind::CannotFinish, run.path, run.settings.width,
                                      run.settings.height, run.encoder->Error()};
    run_.reset();
    return end;
}

bool MovieCreator::CreateMovie(const std::filesystem::path& outputPath, const MovieSettings& settings,
                               float cameraSpeed, const std::vector<CameraKeyframe>& keyframes, bool recordSun,
                               int antialiasLevel, MovieRenderTarget& renderer, MovieRunHost& host,
                               MovieProgress* progress) {
    if (!Begin(outputPath, settings, cameraSpeed, keyframes, recordSun, antialiasLevel, renderer, host)) return false;
    std::thread worker([this, progress] { Encode(progress); });
    worker.join();
    const MovieRunEnd end = End();
    if (end.failure) host.ReportFailure(*end.failure);
    return end.finished;
}

}  // namespace vl
