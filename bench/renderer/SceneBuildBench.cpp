// Scene build time of the generated million-triangle model: the intake of its
// commands, and the rebuild into meshes and Embree geometry, against a bare Embree
// build of the same triangles from ready arrays (no checks, no per-triangle work).
#include "SceneGenerator.h"

#include "renderer/AlignedArray.h"
#include "renderer/Mesh.h"
#include "renderer/RenderScene.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const vl::bench::GeneratedModel& Model() { return vl::bench::BenchmarkModel(); }

// The fastest of three bare Embree builds, in seconds.
double BareEmbreeSeconds() {
    // Built once, on the first call, and kept for the process, so BM_BareEmbreeBuild and the ratio
    // in BM_SceneRebuild share one result and pay for the array preparation and the three builds
    // only once.
    static const double seconds = [] {
        const auto& model = Model();
        std::vector<vl::AlignedArray<vl::Vec4f>> positions(model.batches.size());
        std::vector<vl::AlignedArray<std::uint32_t>> indices(model.batches.size());
        for (std::size_t b = 0; b < model.batches.size(); ++b) {
            const auto& batch = model.batches[b];
            // One spare element past the last vertex: the buffer is handed to Embree with Size() -
            // 1 vertices, so the spare is never counted as a vertex.
            positions[b].Resize(static_cast<std::size_t>(batch.VertexCount()) + 1);
            for (int i = 0; i < batch.VertexCount(); ++i) {
                const float* v = &batch.vertices[static_cast<std::size_t>(i) * vl::kFloatsPerVertex];
                // Only the first three floats of each vertex are kept; with the FLOAT3 format and
                // a 16-byte stride, Embree reads x, y and z and skips the fourth.
                positions[b][i] = {v[0], v[1], v[2], 0};
            }
            indices[b].Resize(3 * static_cast<std::size_t>(batch.TriangleCount()));
            for (int t = 0; t < batch.TriangleCount(); ++t)
                for (int k = 0; k < 3; ++k)
                    indices[b][3 * t + k] = static_cast<std::uint32_t>(batch.triangles[4 * static_cast<std::size_t>(t) + k]);
        }
        RTCDevice device = rtcNewDevice(nullptr);
        double best = 1e30;
        // The timed part is scene creation, geometry set-up and commit only; the arrays are ready
        // beforehand. The scene's release falls after the clock is read, so it is not counted
        // either.
        for (int run = 0; run < 3; ++run) {
            const auto start = Clock::now();
            RTCScene scene = rtcNewScene(device);
            rtcSetSceneFlags(scene, RTC_SCENE_FLAG_DYNAMIC);
            rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_MEDIUM);
            for (std::size_t b = 0; b < model.batches.size(); ++b) {
                RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
                rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, positions[b].Data(), 0,
                                           sizeof(vl::Vec4f), positions[b].Size() - 1);
                rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, indices[b].Data(), 0,
                                           12, indices[b].Size() / 3);
                rtcCommitGeometry(g);
                // Geometry IDs equal batch indices. Releasing right after the attach leaves the
                // scene's reference, so each geometry lives until rtcReleaseScene.
                rtcAttachGeometryByID(scene, g, static_cast<unsigned>(b));
                rtcReleaseGeometry(g);
            }
            rtcCommitScene(scene);
            best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
            rtcReleaseScene(scene);
        }
        rtcReleaseDevice(device);
        return best;
    }();
    return seconds;
}

void BM_BareEmbreeBuild(benchmark::State& state) {
    // Every iteration reports the same cached best time; no build runs here after the first call.
    for (auto _ : state) state.SetIterationTime(BareEmbreeSeconds());
    state.counters["triangles"] = static_cast<double>(Model().TriangleCount());
}

// Streaming the commands into an empty scene (textures and their levels included).
void BM_SceneIntake(benchmark::State& state) {
    const auto& model = Model();
    for (auto _ : state) {
        auto scene = std::make_unique<vl::RenderScene>();
        // Creating the empty scene happens before the start time is taken, so only StreamModel is
        // measured.
        const auto start = Clock::now();
        vl::bench::StreamModel(model, *scene);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(scene->meshes.size());
    }
    state.counters["triangles"] = static_cast<double>(model.TriangleCount());
}

// Bounding box and rebuild: per-triangle precomputation and the Embree build.
void BM_SceneRebuild(benchmark::State& state) {
    const auto& model = Model();
    double total = 0;
    for (auto _ : state) {
        auto scene = std::make_unique<vl::RenderScene>();
        // The intake runs outside the timed part; only the bounding box and Rebuild are measured.
        vl::bench::StreamModel(model, *scene);
        const auto start = Clock::now();
        scene->ComputeBoundingBox();
        scene->Rebuild();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        // The check comes after the time is recorded. On a mismatch the benchmark is skipped and
        // returns before any counter is set.
        if (scene->triangleTotal != model.TriangleCount()) {
            state.SkipWithError("the scene dropped triangles of the generated model");
            return;
        }
    }
    state.counters["triangles"] = static_cast<double>(model.TriangleCount());
    // Mean rebuild seconds over the bare best: for example, a 0.6 s mean against a 0.2 s bare
    // build gives 3.
    state.counters["x_bare_embree"] = total / static_cast<double>(state.iterations()) / BareEmbreeSeconds();
}

}  // namespace

BENCHMARK(BM_BareEmbreeBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SceneIntake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SceneRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
