// Import Scenes of the presets panel without its window: the host's scenes become
// views with names of their own, against appending the same views under the
// scenes' own names, unchecked (the bare cost of making them). The arguments are
// the number of scenes and whether they all share one name (1) or not (0).

#include "common/CameraOrientation.h"
#include "common/TextConversion.h"
#include "presets/PresetListModel.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<vl::SceneRecord> Scenes(std::int64_t count, bool oneName) {
    std::vector<vl::SceneRecord> scenes(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        vl::SceneRecord& s = scenes[i];
        const std::string name = oneName ? "Front" : "Scene " + std::to_string(i);
        s.name.assign(name.begin(), name.end());
        s.eye[0] = static_cast<float>(i);
        s.eye[2] = 60.0f;
        s.direction[0] = 1.0f;
        s.fieldOfView = 0.8f;
    }
    return scenes;
}

void Label(benchmark::State& state) {
    state.SetLabel(state.range(1) ? "one name" : "all unique");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ImportScenes(benchmark::State& state) {
    const std::vector<vl::SceneRecord> scenes = Scenes(state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        vl::PresetListModel model;
        benchmark::DoNotOptimize(model.ImportScenes(scenes, 66.0f));
        state.PauseTiming();
        model = {};
        state.ResumeTiming();
    }
    Label(state);
}

void BM_AppendViews(benchmark::State& state) {
    const std::vector<vl::SceneRecord> scenes = Scenes(state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        vl::PresetListModel model;
        for (const vl::SceneRecord& s : scenes) {
            const Eigen::Vector3f eye(s.eye[0], s.eye[1], s.eye[2]);
            const Eigen::Vector3f direction(s.direction[0], s.direction[1], s.direction[2]);
            model.Append(std::make_shared<vl::ViewPreset>(vl::Utf16ToUtf8(s.name), eye,
                                                          vl::QuaternionFromDirection(direction), s.fieldOfView, 0,
                                                          66.0f, false, 0.0, 0.0, 0.0, 0.0f, 0));
        }
        benchmark::DoNotOptimize(model.Count());
        state.PauseTiming();
        model = {};
        state.ResumeTiming();
    }
    Label(state);
}

void Counts(benchmark::internal::Benchmark* b) {
    for (std::int64_t oneName : {1, 0})
        for (std::int64_t count : {1000, 10000}) b->Args({count, oneName});
    b->ArgNames({"scenes", "one_name"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_ImportScenes)->Apply(Counts);
BENCHMARK(BM_AppendViews)->Apply(Counts);
BENCHMARK_MAIN();
