// A whole preview movie run of the generated model (YouTube HD preset: 1280 x 720,
// H.264 main, 30 fps, Quick renders): two seconds of a camera walking into the room.
// The encoding_share counter is the part of the run's time that is not rendering
// (encoding, interpolation, hand-over); the goal is at most 0.1.

#include "SceneGenerator.h"
#include "common/CameraOrientation.h"
#include "platform/media/MovieEncoder.h"
#include "presets/MovieCreator.h"
#include "presets/MovieSettings.h"
#include "presets/RaytraceMovieTarget.h"
#include "renderer/RaytraceImpl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace {

// The renderer, with the time spent in its frames counted.
class TimedTarget : public vl::RaytraceMovieTarget {
public:
    using RaytraceMovieTarget::RaytraceMovieTarget;
    // Adds the wall time of every render call, failed ones included, to renderSeconds.
    bool RenderFrame(const vl::CameraSnapshot& camera, bool preview) override {
        const auto start = std::chrono::steady_clock::now();
        const bool rendered = RaytraceMovieTarget::RenderFrame(camera, preview);
        renderSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return rendered;
    }
    // Starts at zero for each new target; a new target is made every iteration.
    double renderSeconds = 0.0;
};

void BM_PreviewMovieRun(benchmark::State& state) {
    const auto& model = vl::bench::BenchmarkModel();
    // The second entry of the preset defaults.
    const vl::MovieSettings settings = vl::MovieExportPresetDefaults()[1];
    vl::RaytraceImpl renderer;
    // The renderer and its scene are built once, outside the timed loop.
    renderer.Resize(settings.width, settings.height, 0);
    vl::bench::StreamModel(model, renderer);
    renderer.FinishScene(nullptr);

    const Eigen::Vector3f eye(model.eye[0], model.eye[1], model.eye[2]);
    const Eigen::Vector3f view(model.viewDirection[0], model.viewDirection[1], model.viewDirection[2]);
    // Two keys with the same orientation and field of view, two seconds apart.
    std::vector<vl::CameraKeyframe> keys(2);
    keys[0].position = eye;
    keys[0].orientation = vl::QuaternionFromDirection(view);
    keys[0].fieldOfView = model.fieldOfView;
    keys[1] = keys[0];
    keys[1].time = 2.0;
    // Normalised so the camera moves exactly 60 units whatever the view vector's length.
    keys[1].position = eye + view.normalized() * 60.0f;

    const auto path = std::filesystem::temp_directory_path() / "vl_bench_movie_run.mp4";
    double renderSeconds = 0.0;
    double runSeconds = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        TimedTarget target(renderer);
        vl::MovieEncoder encoder;
        if (!encoder.Open(path, settings.width, settings.height, settings.container, settings.codec,
                          settings.bitRateKbps, settings.frameRate, true, settings.h264Profile, nullptr)) {
            state.SkipWithError(encoder.Error().c_str());
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        vl::MovieJob job;
        job.keyframes = &keys;
        job.frameInterval = 1.0 / settings.frameRate;
        job.renderer = &target;
        job.encoder = &encoder;
        job.preview = true;
        // Returns the number of frames produced for the 2-second span at the preset's frame rate.
        frames = vl::MovieCreator::EncodeFrames(job);
        encoder.Close();
        // Measured after Close, so finishing the file counts toward the time that is not
        // rendering.
        runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        renderSeconds = target.renderSeconds;
    }
    renderer.Shutdown();
    std::filesystem::remove(path);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["render_seconds"] = renderSeconds;
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    // The max keeps a run with no frames from dividing by zero.
    state.counters["render_seconds_per_frame"] = renderSeconds / std::max<std::int64_t>(frames, 1);
    // For example, a 10 s run with 9.2 s of rendering gives 0.08. With no measured run time the
    // share is 0.
    state.counters["encoding_share"] = runSeconds > 0.0 ? 1.0 - renderSeconds / runSeconds : 0.0;
}

BENCHMARK(BM_PreviewMovieRun)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
