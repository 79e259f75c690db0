#include "presets/MovieCreator.h"

#include "common/CameraOrientation.h"
#include "platform/media/MovieEncoder.h"
#include "presets/KeyframeSampling.h"
#include "presets/MovieRenderTarget.h"
#include "presets/StoppedMovieFiles.h"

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

std::int64_t MovieCreator::EncodeFrames(const MovieJob& job) {
    if (!job.keyframes || job.keyframes->empty() || !job.renderer || !job.encoder) return 0;
    const std::vector<CameraKeyframe> keys = *job.keyframes;
    const double step = job.frameInterval * job.cameraSpeed;
    if (!(step > 0.0) || !std::isfinite(step)) return 0;
    const double lastTime = keys.back().time;
    // A slow camera gives many frames; the count stays a number and the run cancellable.
    const double frames = std::trunc(lastTime / step);
    const std::int64_t frameCount = frames > 0.0 ? static_cast<std::int64_t>(std::min(frames, kMaxFrames)) : 0;

    CameraSample last = SampleOf(keys.front());
    const int width = job.renderer->ImageWidth();
    const int height = job.renderer->ImageHeight();
    double s = 0.0;
    std::size_t j = 0;
    std::int64_t i = 0;
    do {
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
    return i;
}

// What a run keeps from Begin to End.
struct MovieCreator::Run {
    std::filesystem::path path;
    MovieSettings settings;
    std::vector<CameraKeyframe> keyframes;
    MovieRenderTarget* renderer = nullptr;
    MovieRunHost* host = nullptr;
    CameraSnapshot savedCamera;
    int savedWidth = 0, savedHeight = 0, savedAntialias = 0;
    std::unique_ptr<MovieEncoder> encoder;
    MovieJob job;
    bool closed = false;

    void Failure(MovieRunFailure::Kind kind, std::string reason) const {
        host->ReportFailure({kind, path, settings.width, settings.height, std::move(reason)});
    }
};

MovieCreator::MovieCreator() = default;
MovieCreator::~MovieCreator() = default;

void MovieCreator::Restore() {
    run_->renderer->Resize(run_->savedWidth, run_->savedHeight, run_->savedAntialias);
    run_->renderer->RequestFullRender(run_->savedCamera);
}

bool MovieCreator::Begin(const std::filesystem::path& outputPath, const MovieSettings& settings, float cameraSpeed,
                         const std::vector<CameraKeyframe>& keyframes, bool recordSun, int antialiasLevel,
                         MovieRenderTarget& renderer, MovieRunHost& host) {
    stopRequested_ = false;
    run_ = std::make_unique<Run>();
    Run& run = *run_;
    run.path = outputPath;
    run.settings = settings;
    run.keyframes = keyframes;
    run.renderer = &renderer;
    run.host = &host;
    run.savedCamera = renderer.Camera();
    run.savedWidth = renderer.ImageWidth();
    run.savedHeight = renderer.ImageHeight();
    run.savedAntialias = renderer.AntialiasLevel();

    if (!renderer.Resize(settings.width, settings.height, antialiasLevel)) {
        run.Failure(MovieRunFailure::Kind::NoMemoryForFrames, {});
        Restore();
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
        Restore();
        run_.reset();
        return false;
    }
    renderer.SetSuppressCallbacks(true);

    MovieJob& job = run.job;
    job.keyframes = &run.keyframes;
    job.recordSun = recordSun;
    job.frameInterval = 1.0 / settings.frameRate;
    job.cameraSpeed = cameraSpeed;
    job.renderer = &renderer;
    job.encoder = run.encoder.get();
    job.preview = settings.preview != 0;
    job.stopRequested = &stopRequested_;
    return true;
}

void MovieCreator::Encode(MovieProgress* progress) {
    if (!run_) return;
    run_->job.progress = progress;
    EncodeFrames(run_->job);
    run_->job.progress = nullptr;
    if (stopRequested_ || (progress && progress->Cancelled())) {
        // Finished apart: the encoder's look-ahead takes seconds, which a stop does not wait for.
        MovieRunFailure failure{MovieRunFailure::Kind::CannotFinish, run_->path, run_->settings.width,
                                run_->settings.height, {}};
        StoppedMovieFiles::Finish(std::move(run_->encoder), std::move(failure));
        run_->closed = true;
        return;
    }
    run_->closed = run_->encoder->Close();
}

void MovieCreator::RequestStop() {
    stopRequested_ = true;
    if (run_) run_->renderer->StopFrame();
}

bool MovieCreator::End() {
    if (!run_) return false;
    run_->renderer->SetSuppressCallbacks(false);
    Restore();
    const bool closed = run_->closed;
    if (!closed) run_->Failure(MovieRunFailure::Kind::CannotFinish, run_->encoder->Error());
    run_.reset();
    return closed;
}

void MovieCreator::Abandon() {
    if (!run_) return;
    run_->renderer->SetSuppressCallbacks(false);
    Restore();
    run_.reset();
}

bool MovieCreator::CreateMovie(const std::filesystem::path& outputPath, const MovieSettings& settings,
                               float cameraSpeed, const std::vector<CameraKeyframe>& keyframes, bool recordSun,
                               int antialiasLevel, MovieRenderTarget& renderer, MovieRunHost& host,
                               MovieProgress* progress) {
    if (!Begin(outputPath, settings, cameraSpeed, keyframes, recordSun, antialiasLevel, renderer, host)) return false;
    std::thread worker([this, progress] { Encode(progress); });
    worker.join();
    return End();
}

}  // namespace vl
