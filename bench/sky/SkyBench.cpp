// The six sky faces rebuilt after a change of time (clouds already seeded) and
// after a change of preset (clouds seeded anew), on all cores; beside them the
// cloudless sky and the texture mode's six JPEG faces, the cheapest ways to a
// background.
//
// Run from the build folder: bench/sky/bench_sky. "CPU" is the time of all
// threads together, so CPU / threads is what the rebuild costs on idle cores.

#include "renderer/Background.h"
#include "renderer/SunDateTime.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::filesystem::path ProgramFolder() {
    // The staged viewer folder holds the shipped cube map; without it the
    // texture case measures nothing.
    if (const char* stage = std::getenv("VL_STAGE_DIR")) return stage;
    return std::filesystem::current_path().parent_path().parent_path() / "stage";
}

void Prepare(vl::Background& background, int preset) {
    background.InitEnvironment(ProgramFolder());
    background.latitude = 48.1f;
    background.longitude = 11.6f;
    background.timeZone = 1.0f;
    background.julianDate = vl::JulianDayFromDate(2024, 6, 21, 15.0, 11.6);
    background.backgroundId = preset;
    background.cloudsDirty = 1;
    background.backgroundDirty = 1;
    background.UpdateEnvironment();
}

void TimeChange(benchmark::State& state, int preset) {
    vl::Background background;
    Prepare(background, preset);
    double minutes = 0.0;
    for (auto _ : state) {
        minutes += 1.0;
        background.julianDate = vl::JulianDayFromDate(2024, 6, 21, 15.0 + minutes / 60.0, 11.6);
        background.backgroundDirty = 1;
        benchmark::DoNotOptimize(background.UpdateEnvironment());
    }
    state.counters["threads"] = omp_get_max_threads();
}

void BM_ClearSkyAfterTimeChange(benchmark::State& state) { TimeChange(state, vl::BackgroundId::ClearSky); }
void BM_Fine2AfterTimeChange(benchmark::State& state) { TimeChange(state, vl::BackgroundId::Fine2); }
void BM_Cloudy2AfterTimeChange(benchmark::State& state) { TimeChange(state, vl::BackgroundId::Cloudy2); }

// Fine2 and Cloudy1 in turn: both have two cloud layers, so every change seeds both
// and draws the six faces (the sky keeps what it seeded and drew last, for a new
// renderer of the same sky).
void BM_Fine2AfterPresetChange(benchmark::State& state) {
    vl::Background background;
    Prepare(background, vl::BackgroundId::Fine2);
    int changes = 0;
    for (auto _ : state) {
        background.backgroundId = ++changes % 2 ? vl::BackgroundId::Cloudy1 : vl::BackgroundId::Fine2;
        background.cloudsDirty = 1;
        benchmark::DoNotOptimize(background.UpdateEnvironment());
    }
    state.counters["threads"] = omp_get_max_threads();
}

void BM_TextureFaces(benchmark::State& state) {
    vl::Background background;
    Prepare(background, vl::BackgroundId::Texture);
    for (auto _ : state) {
        background.backgroundDirty = 1;
        benchmark::DoNotOptimize(background.UpdateEnvironment());
    }
    state.counters["faces"] = background.cubeFaces[0] ? 6 : 0;
}

BENCHMARK(BM_ClearSkyAfterTimeChange)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Fine2AfterTimeChange)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Cloudy2AfterTimeChange)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Fine2AfterPresetChange)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_TextureFaces)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
