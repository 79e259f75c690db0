// Importing a document of about a million triangles (a thousand instances of four
// definitions, each a grid of 1000 triangles in a material of its own) into a
// viewer process whose command interface does nothing, against streaming the same
// triangles, already transformed, through the IPC client directly: one
// StartStaticMesh / AppendFaces / EndStaticMesh triple per instance in both.
// The direct stream runs first; the program ends with the import's rate as a
// share of the direct stream's (goal: at least 0.7).

#include "extension/IpcInterface.h"
#include "extension/SkpImporter.h"
#include "platform/hostdoc/DocumentBuilder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kDefinitions = 4;
constexpr int kInstances = 1000;
constexpr int kColumns = 25, kRows = 20;  // quads per grid: 2 x 25 x 20 = 1000 triangles
constexpr std::int64_t kTrianglesPerGrid = 2 * kColumns * kRows;
constexpr std::int64_t kTriangles = kTrianglesPerGrid * kInstances;

vl::IpcInterface& Client() {
    static std::unique_ptr<vl::IpcInterface> client = [] {
        auto c = std::make_unique<vl::IpcInterface>();
        if (!c->Open(nullptr) || !c->StartViewer(VL_BENCH_IPC_VIEWER)) std::abort();
        return c;
    }();
    return *client;
}

// A wavy grid: points, 1-based triangles, normals and texture coordinates.
struct Grid {
    std::vector<double> points, normals, uvs;
    std::vector<int> triangles;
};

Grid MakeGrid(int definition) {
    Grid g;
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c <= kColumns; ++c) {
            const double z = std::sin(c * 0.3 + definition) * std::cos(r * 0.2);
            g.points.insert(g.points.end(), {c * 4.0, r * 4.0, z});
            g.normals.insert(g.normals.end(), {0, 0, 1});
            g.uvs.insert(g.uvs.end(), {c / 4.0, r / 4.0});
        }
    const auto at = [](int r, int c) { return r * (kColumns + 1) + c + 1; };
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            g.triangles.insert(g.triangles.end(), {at(r, c), at(r, c + 1), at(r + 1, c + 1)});
            g.triangles.insert(g.triangles.end(), {at(r, c), at(r + 1, c + 1), at(r + 1, c)});
        }
    return g;
}

std::vector<double> Placement(int i) {
    const double a = i * 0.37;
    return {std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0,
            (i % 40) * 150.0, (i / 40) * 150.0, 0, 1};
}

struct Fixture {
    std::shared_ptr<vl::hostdoc::MemDocument> document;
    // The same triangles as the viewer gets them: per instance, 10 floats per vertex and 4 ints per triangle.
    std::vector<std::vector<float>> vertices;
    std::vector<std::vector<std::int32_t>> triangles;
};

const Fixture& Scene() {
    static const Fixture fixture = [] {
        Fixture f;
        vl::hostdoc::DocumentBuilder builder;
        std::vector<Grid> grids;
        std::vector<int> definitions;
        for (int d = 0; d < kDefinitions; ++d) {
            grids.push_back(MakeGrid(d));
            const int material = builder.AddMaterial("m" + std::to_string(d));
            builder.SetMaterialColour(material, 0x204080 + d);
            definitions.push_back(builder.AddDefinition("grid" + std::to_string(d)));
            const Grid& g = grids.back();
            const int face = builder.AddFace(definitions.back(), g.points, g.triangles, g.normals, g.uvs, {});
            builder.SetFaceMaterials(face, material, material);
        }
        for (int i = 0; i < kInstances; ++i) {
            builder.AddInstance(0, definitions[static_cast<std::size_t>(i % kDefinitions)], Placement(i));
            const Grid& g = grids[static_cast<std::size_t>(i % kDefinitions)];
            const auto t = Placement(i);
            std::vector<float> v;
            for (std::size_t p = 0; p < g.points.size() / 3; ++p) {
                const double* q = &g.points[p * 3];
                v.insert(v.end(), {static_cast<float>(q[0] * t[0] + q[1] * t[4] + t[12]),
                                   static_cast<float>(q[0] * t[1] + q[1] * t[5] + t[13]), static_cast<float>(q[2]),
                                   0, 0, 1, static_cast<float>(g.uvs[p * 2]), static_cast<float>(g.uvs[p * 2 + 1]),
                                   static_cast<float>(g.uvs[p * 2]), static_cast<float>(g.uvs[p * 2 + 1])});
            }
            std::vector<std::int32_t> tri;
            for (std::size_t k = 0; k < g.triangles.size(); k += 3)
                tri.insert(tri.end(), {g.triangles[k] - 1, g.triangles[k + 1] - 1, g.triangles[k + 2] - 1,
                                       ((2 + i % kDefinitions) << 16) | (2 + i % kDefinitions)});
            f.vertices.push_back(std::move(v));
            f.triangles.push_back(std::move(tri));
        }
        f.document = builder.Document();
        return f;
    }();
    return fixture;
}


void BM_StreamDirect(benchmark::State& state) {
    vl::IpcInterface& client = Client();
    const Fixture& f = Scene();
    for (auto _ : state) {
        for (std::size_t i = 0; i < f.vertices.size(); ++i) {
            client.StartStaticMesh();
            client.AppendFaces(static_cast<std::int32_t>(f.vertices[i].size() / 10), f.vertices[i].data(),
                               static_cast<std::int32_t>(f.triangles[i].size() / 4), f.triangles[i].data());
            client.EndStaticMesh();
        }
    }
    if (!client.IsAlive()) state.SkipWithError("the viewer is gone");
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

void BM_Import(benchmark::State& state) {
    vl::IpcInterface& client = Client();
    const Fixture& f = Scene();
    int built = 0;
    for (auto _ : state) {
        vl::SkpImporter importer;
        importer.Import(*f.document, &client, "/tmp", "bench");
        built = importer.BatchesBuilt();
    }
    if (!client.IsAlive()) state.SkipWithError("the viewer is gone");
    state.SetItemsProcessed(state.iterations() * kTriangles);
    state.counters["batches_built"] = built;
}

}  // namespace

BENCHMARK(BM_StreamDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Runs both, then prints the import's rate as a share of the direct stream's.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    struct Rates : benchmark::ConsoleReporter {
        void ReportRuns(const std::vector<Run>& runs) override {
            ConsoleReporter::ReportRuns(runs);
            for (const Run& r : runs) {
                const double seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
                const double rate = static_cast<double>(kTriangles) / seconds;
                if (r.benchmark_name().find("StreamDirect") != std::string::npos) direct = rate;
                if (r.benchmark_name().find("Import") != std::string::npos) import = rate;
            }
        }
        double direct = 0, import = 0;
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.direct > 0 && reporter.import > 0)
        std::printf("import / direct stream: %.2f (%.0f vs %.0f triangles per second)\n",
                    reporter.import / reporter.direct, reporter.import, reporter.direct);
    benchmark::Shutdown();
}
