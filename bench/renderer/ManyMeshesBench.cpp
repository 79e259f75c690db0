// A million small meshes into the renderer's scene, without IPC: the boxes of
// bench/importer (one 12-triangle box of 24 vertices per instance, each its own
// static mesh, as the importer sends them), against the same twelve million
// triangles as one mesh taken in batches of about 200,000 (as a direct stream
// sends them). The argument: 0 one mesh, 1 a mesh per box.
//
// Each run times the intake (StartStaticMesh / AppendFaces / EndStaticMesh), the
// scene build (bounding box and Rebuild: arrays and Embree geometry) and the
// release of the scene, with the CPU seconds of all threads and the page faults
// of each stage. The boxes are placed chunk by chunk outside the timed parts.
// The program runs with the viewer's heap settings (large pages), as the
// extension starts the viewer.

#include "renderer/RenderScene.h"
#include "BoxSides.h"
#include "ViewerHeapMain.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBoxes = 1000000;
constexpr int kBoxVertices = 24, kBoxTriangles = 12;
constexpr int kChunkBoxes = 16667;  // about 200,000 triangles

struct Batch {
    std::vector<float> vertices;           // 10 floats a vertex
    std::vector<std::int32_t> triangles;  // 4 ints a triangle
};

// Boxes first .. first + count - 1 (10 units wide, turned and placed on a grid),
// one after the other in one batch, each box's indices counted from its own first
// vertex (as a batch of its own) when `perBox`, else from the batch's.
void PlaceBoxes(int first, int count, bool perBox, Batch& batch) {
    batch.vertices.clear();
    batch.triangles.clear();
    for (int i = first; i < first + count; ++i) {
        const float a = static_cast<float>(i) * 0.37f, c = std::cos(a), s = std::sin(a);
        const float tx = static_cast<float>(i % 1000) * 150.0f, ty = static_cast<float>(i / 1000) * 150.0f;
        const auto base = perBox ? 0 : static_cast<std::int32_t>(batch.vertices.size() / 10);
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                const auto sideBase = base + static_cast<std::int32_t>((axis * 2 + side) * 4);
                for (int corner = 0; corner < 4; ++corner) {
                    const vl::bench::BoxCorner k = vl::bench::BoxSideCorner(axis, side, corner);
                    const float* p = k.position;
                    const float* n = k.normal;
                    batch.vertices.insert(batch.vertices.end(),
                                          {c * p[0] - s * p[1] + tx, s * p[0] + c * p[1] + ty, p[2],
                                           c * n[0] - s * n[1], s * n[0] + c * n[1], n[2], k.uv[0], k.uv[1],
                                           k.uv[0], k.uv[1]});
                }
                const std::int32_t word = (2 << 16) | 2;
                const int* t = vl::bench::kBoxSideTriangles[side];
                for (int k = 0; k < 6; k += 3)
                    batch.triangles.insert(batch.triangles.end(),
                                           {sideBase + t[k], sideBase + t[k + 1], sideBase + t[k + 2], word});
            }
    }
}

// The scene's three materials: the two defaults and the boxes' brick.
void AppendMaterials(vl::RenderScene& scene) {
    const float grey[3] = {0.5f, 0.5f, 0.5f}, brick[3] = {0.2f, 0.4f, 0.6f}, none[3] = {0, 0, 0};
    for (const float* colour : {grey, grey, brick})
        scene.AppendMaterial(colour, colour, none, 1.0f, 0.0f, 0.0f, 0, 1.0f, 0, 1.0f, 0, "", 0.0f);
}

// Wall and CPU seconds (all threads) and page faults since construction.
struct Stage {
    Clock::time_point wall = Clock::now();
    rusage usage = Now();
    static rusage Now() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u;
    }
    static double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }
    double WallSeconds() const { return std::chrono::duration<double>(Clock::now() - wall).count(); }
    double CpuSeconds() const {
        const rusage u = Now();
        return Seconds(u.ru_utime) + Seconds(u.ru_stime) - Seconds(usage.ru_utime) - Seconds(usage.ru_stime);
    }
    double Faults() const { return static_cast<double>(Now().ru_minflt - usage.ru_minflt); }
};

// Resident memory of the process in MB.
double ResidentMb() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

void BM_ManyMeshes(benchmark::State& state) {
    const bool perBox = state.range(0) == 1;
    double intake = 0, build = 0, release = 0, intakeCpu = 0, buildCpu = 0, intakeFaults = 0, buildFaults = 0;
    double intakeMb = 0, buildMb = 0;
    for (auto _ : state) {
        const double before = intake + build;
        auto scene = std::make_unique<vl::RenderScene>();
        AppendMaterials(*scene);
        Batch batch;
        if (!perBox) scene->StartStaticMesh();
        for (int first = 0; first < kBoxes; first += kChunkBoxes) {
            const int count = std::min(kChunkBoxes, kBoxes - first);
            PlaceBoxes(first, count, perBox, batch);
            const Stage stage;
            if (perBox) {
                for (int b = 0; b < count; ++b) {
                    scene->StartStaticMesh();
                    scene->AppendFaces(kBoxVertices, batch.vertices.data() + std::size_t(b) * kBoxVertices * 10,
                                       kBoxTriangles, batch.triangles.data() + std::size_t(b) * kBoxTriangles * 4);
                    scene->EndStaticMesh();
                }
            } else {
                scene->AppendFaces(count * kBoxVertices, batch.vertices.data(), count * kBoxTriangles,
                                   batch.triangles.data());
            }
            intake += stage.WallSeconds();
            intakeCpu += stage.CpuSeconds();
            intakeFaults += stage.Faults();
        }
        if (!perBox) scene->EndStaticMesh();
        intakeMb = std::max(intakeMb, ResidentMb());
        {
            const Stage stage;
            scene->ComputeBoundingBox();
            scene->Rebuild();
            build += stage.WallSeconds();
            buildCpu += stage.CpuSeconds();
            buildFaults += stage.Faults();
        }
        buildMb = std::max(buildMb, ResidentMb());
        if (scene->triangleTotal != kBoxes * kBoxTriangles) {
            state.SkipWithError("the scene dropped triangles");
            return;
        }
        const Stage stage;
        scene.reset();
        release += stage.WallSeconds();
        state.SetIterationTime(intake + build - before);
    }
    const double runs = static_cast<double>(state.iterations());
    const double meshes = perBox ? kBoxes : 1;
    state.counters["intake_s"] = intake / runs;
    state.counters["intake_cpu_s"] = intakeCpu / runs;
    state.counters["build_s"] = build / runs;
    state.counters["build_cpu_s"] = buildCpu / runs;
    state.counters["release_s"] = release / runs;
    state.counters["resident_mb_intake"] = intakeMb;
    state.counters["resident_mb_built"] = buildMb;
    state.counters["faults_per_mesh"] = (intakeFaults + buildFaults) / runs / meshes;
}
BENCHMARK(BM_ManyMeshes)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

VL_BENCHMARK_MAIN_WITH_VIEWER_HEAP()
