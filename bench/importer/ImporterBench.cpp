// Importing a host document into a viewer process whose command interface does
// nothing, against streaming the same triangles, already transformed, through the
// IPC client directly. Two documents (the argument):
//   0 grids: a thousand instances of four definitions, each a grid of 1000
//            triangles in a material of its own (a million triangles, few batches);
//   1 boxes: a million instances of one 12-triangle box (a million small batches,
//            so the walk and the per-batch cost count).
// Two direct streams of each: BM_StreamPerMesh sends one StartStaticMesh /
// AppendFaces / EndStaticMesh triple per instance, as the import does (each
// command waits for the viewer); BM_StreamBatched sends the same triangles in
// batches of about 200,000 into one mesh, as bench/extension/stream_faces.rb does
// from Ruby: the fastest the triangles can reach the viewer. The program ends with
// the import's rate as a share of each direct stream's, from the median runs
// (goal for both documents: at least 0.5 of the batched stream). Each run streams
// into a viewer of its own. VL_BENCH_VIEWER names another viewer program (the
// renderer's intake: bench_intake_viewer).

#include "BoxSides.h"

#include "extension/IpcInterface.h"
#include "extension/SkpImporter.h"
#include "platform/hostdoc/DocumentBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kGrids = 0, kBoxes = 1;

// A viewer of its own for each run, started outside the timed part: a viewer that
// kept every run's model would hold gigabytes by the last run, and each run would
// then take fresh memory that the one before did not.
std::unique_ptr<vl::IpcInterface> FreshViewer() {
    auto c = std::make_unique<vl::IpcInterface>();
    const char* viewer = std::getenv("VL_BENCH_VIEWER");
    if (!c->Open(nullptr) || !c->StartViewer(viewer && *viewer ? viewer : VL_BENCH_IPC_VIEWER)) std::abort();
    return c;
}

// Ends the run's viewer, outside the timed part.
void EndViewer(benchmark::State& state, std::unique_ptr<vl::IpcInterface>& client) {
    if (!client->IsAlive()) state.SkipWithError("the viewer is gone");
    client->Quit();
    client->Close();
    client.reset();
}

// Points, 1-based triangles, normals and texture coordinates of one face.
struct Shape {
    std::vector<double> points, normals, uvs;
    std::vector<int> triangles;
};

// A wavy grid of 2 x 25 x 20 = 1000 triangles.
Shape MakeGrid(int definition) {
    constexpr int kColumns = 25, kRows = 20;
    Shape g;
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

// The six sides of a box, two triangles each, as six faces.
std::vector<Shape> MakeBox() {
    std::vector<Shape> sides;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            Shape s;
            for (int corner = 0; corner < 4; ++corner) {
                const vl::bench::BoxCorner k = vl::bench::BoxSideCorner(axis, side, corner);
                s.points.insert(s.points.end(), k.position, k.position + 3);
                s.normals.insert(s.normals.end(), k.normal, k.normal + 3);
                s.uvs.insert(s.uvs.end(), k.uv, k.uv + 2);
            }
            // The host counts corners from 1.
            for (const int corner : vl::bench::kBoxSideTriangles[side]) s.triangles.push_back(corner + 1);
            sides.push_back(std::move(s));
        }
    return sides;
}

std::vector<double> Placement(int i) {
    const double a = i * 0.37;
    return {std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0,
            (i % 1000) * 150.0, (i / 1000) * 150.0, 0, 1};
}

struct Batch {
    std::vector<float> vertices;           // 10 floats each, as the viewer gets them
    std::vector<std::int32_t> triangles;  // 4 ints each
};

// shapes as one batch placed by t, with material word `word`.
Batch Transformed(const std::vector<const Shape*>& shapes, const std::vector<double>& t, std::int32_t word) {
    Batch b;
    for (const Shape* s : shapes) {
        const auto base = static_cast<std::int32_t>(b.vertices.size() / 10);
        for (std::size_t p = 0; p < s->points.size() / 3; ++p) {
            const double* q = &s->points[p * 3];
            const double* n = &s->normals[p * 3];
            const auto x = [&](const double* r, int k, double w) {
                return static_cast<float>(r[0] * t[k] + r[1] * t[4 + k] + r[2] * t[8 + k] + w * t[12 + k]);
            };
            b.vertices.insert(b.vertices.end(), {x(q, 0, 1), x(q, 1, 1), x(q, 2, 1), x(n, 0, 0), x(n, 1, 0), x(n, 2, 0),
                                                 static_cast<float>(s->uvs[p * 2]), static_cast<float>(s->uvs[p * 2 + 1]),
                                                 static_cast<float>(s->uvs[p * 2]),
                                                 static_cast<float>(s->uvs[p * 2 + 1])});
        }
        for (std::size_t k = 0; k < s->triangles.size(); k += 3)
            b.triangles.insert(b.triangles.end(), {base + s->triangles[k] - 1, base + s->triangles[k + 1] - 1,
                                                   base + s->triangles[k + 2] - 1, word});
    }
    return b;
}

struct Fixture {
    std::shared_ptr<vl::hostdoc::MemDocument> document;
    int instances = 0;
    std::int64_t triangles = 0;
    // The direct stream sends batch i % batches.size() for instance i: the boxes'
    // million batches differ only in their numbers, and keeping them all would
    // take a gigabyte.
    std::vector<Batch> batches;
    // The batched stream: `big` sent bigCount times, then `rest`, together the
    // instances' batches in order.
    Batch big, rest;
    int bigCount = 0;
};

constexpr std::int64_t kBigBatchTriangles = 200000;

void Append(Batch& to, const Batch& from) {
    const auto base = static_cast<std::int32_t>(to.vertices.size() / 10);
    to.vertices.insert(to.vertices.end(), from.vertices.begin(), from.vertices.end());
    for (std::size_t k = 0; k < from.triangles.size(); ++k)
        to.triangles.push_back(k % 4 == 3 ? from.triangles[k] : from.triangles[k] + base);
}

// Joins the instances' batches into big ones of about kBigBatchTriangles.
void MakeBigBatches(Fixture& f) {
    const std::int64_t perInstance = f.triangles / f.instances;
    const int instancesPerBig = static_cast<int>(std::max<std::int64_t>(1, kBigBatchTriangles / perInstance));
    f.bigCount = f.instances / instancesPerBig;
    for (int i = 0; i < instancesPerBig; ++i) Append(f.big, f.batches[static_cast<std::size_t>(i) % f.batches.size()]);
    for (int i = f.bigCount * instancesPerBig; i < f.instances; ++i)
        Append(f.rest, f.batches[static_cast<std::size_t>(i) % f.batches.size()]);
}

Fixture MakeGrids() {
    constexpr int kDefinitions = 4;
    Fixture f;
    f.instances = 1000;
    vl::hostdoc::DocumentBuilder builder;
    std::vector<Shape> grids;
    std::vector<int> definitions;
    for (int d = 0; d < kDefinitions; ++d) {
        grids.push_back(MakeGrid(d));
        const int material = builder.AddMaterial("m" + std::to_string(d));
        builder.SetMaterialColour(material, 0x204080 + d);
        definitions.push_back(builder.AddDefinition("grid" + std::to_string(d)));
        const Shape& g = grids.back();
        const int face = builder.AddFace(definitions.back(), g.points, g.triangles, g.normals, g.uvs, {});
        builder.SetFaceMaterials(face, material, material);
    }
    for (int i = 0; i < f.instances; ++i) {
        const int d = i % kDefinitions;
        builder.AddInstance(0, definitions[static_cast<std::size_t>(d)], Placement(i));
        // The viewer's material ids: the two defaults first, then one per grid.
        f.batches.push_back(Transformed({&grids[static_cast<std::size_t>(d)]}, Placement(i), ((2 + d) << 16) | (2 + d)));
        f.triangles += static_cast<std::int64_t>(f.batches.back().triangles.size() / 4);
    }
    f.document = builder.Document();
    MakeBigBatches(f);
    return f;
}

Fixture MakeBoxes() {
    constexpr int kPool = 1000;
    Fixture f;
    f.instances = 1000000;
    vl::hostdoc::DocumentBuilder builder;
    const std::vector<Shape> sides = MakeBox();
    std::vector<const Shape*> shapes;
    const int material = builder.AddMaterial("brick");
    builder.SetMaterialColour(material, 0x3060a0);
    const int box = builder.AddDefinition("box");
    for (const Shape& s : sides) {
        builder.SetFaceMaterials(builder.AddFace(box, s.points, s.triangles, s.normals, s.uvs, {}), material, material);
        shapes.push_back(&s);
    }
    for (int i = 0; i < f.instances; ++i) builder.AddInstance(0, box, Placement(i));
    for (int i = 0; i < kPool; ++i) f.batches.push_back(Transformed(shapes, Placement(i), (2 << 16) | 2));
    f.triangles = static_cast<std::int64_t>(f.instances) * 12;
    f.document = builder.Document();
    MakeBigBatches(f);
    return f;
}

const Fixture& Scene(int which) {
    static std::map<int, Fixture> fixtures;
    auto it = fixtures.find(which);
    if (it == fixtures.end()) it = fixtures.emplace(which, which == kGrids ? MakeGrids() : MakeBoxes()).first;
    return it->second;
}

void Send(vl::IpcInterface& client, const Batch& b) {
    client.AppendFaces(static_cast<std::int32_t>(b.vertices.size() / 10), b.vertices.data(),
                       static_cast<std::int32_t>(b.triangles.size() / 4), b.triangles.data());
}

void BM_StreamPerMesh(benchmark::State& state) {
    const Fixture& f = Scene(static_cast<int>(state.range(0)));
    auto viewer = FreshViewer();
    vl::IpcInterface& client = *viewer;
    for (auto _ : state) {
        for (int i = 0; i < f.instances; ++i) {
            client.StartStaticMesh();
            Send(client, f.batches[static_cast<std::size_t>(i) % f.batches.size()]);
            client.EndStaticMesh();
        }
    }
    EndViewer(state, viewer);
    state.SetItemsProcessed(state.iterations() * f.triangles);
}

void BM_StreamBatched(benchmark::State& state) {
    const Fixture& f = Scene(static_cast<int>(state.range(0)));
    auto viewer = FreshViewer();
    vl::IpcInterface& client = *viewer;
    for (auto _ : state) {
        client.StartStaticMesh();
        for (int i = 0; i < f.bigCount; ++i) Send(client, f.big);
        if (!f.rest.triangles.empty()) Send(client, f.rest);
        client.EndStaticMesh();
    }
    EndViewer(state, viewer);
    state.SetItemsProcessed(state.iterations() * f.triangles);
}

void BM_Import(benchmark::State& state) {
    const Fixture& f = Scene(static_cast<int>(state.range(0)));
    auto viewer = FreshViewer();
    vl::IpcInterface& client = *viewer;
    int built = 0;
    for (auto _ : state) {
        vl::SkpImporter importer;
        importer.Import(*f.document, &client, "/tmp", "bench");
        built = importer.BatchesBuilt();
    }
    EndViewer(state, viewer);
    state.SetItemsProcessed(state.iterations() * f.triangles);
    state.counters["batches_built"] = built;
}

}  // namespace

// Each run takes about a second or more: a few runs each, and the medians compared.
BENCHMARK(BM_StreamBatched)->Arg(kGrids)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_StreamPerMesh)->Arg(kGrids)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Import)->Arg(kGrids)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_StreamBatched)->Arg(kBoxes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Import)->Arg(kBoxes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
// Three commands waiting for the viewer per box: tens of seconds a run.
BENCHMARK(BM_StreamPerMesh)->Arg(kBoxes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);

// Runs the benchmarks, then prints for each document the import's rate as a share
// of each direct stream's, from the median run of each.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    struct Rates : benchmark::ConsoleReporter {
        void ReportRuns(const std::vector<Run>& runs) override {
            ConsoleReporter::ReportRuns(runs);
            for (const Run& r : runs) {
                if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
                const std::string name = r.benchmark_name();
                const int which = name.find('/' + std::to_string(kBoxes)) != std::string::npos ? kBoxes : kGrids;
                const std::string kind = name.substr(0, name.find('/'));
                seconds[{kind, which}].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
            }
        }
        double Median(const std::string& kind, int which) {
            std::vector<double> v = seconds[{kind, which}];
            std::sort(v.begin(), v.end());
            return v.empty() ? 0 : v[v.size() / 2];
        }
        std::map<std::pair<std::string, int>, std::vector<double>> seconds;
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int which : {kGrids, kBoxes}) {
        const double import = reporter.Median("BM_Import", which);
        if (import <= 0) continue;
        std::printf("%s: import %.3f s", which == kGrids ? "grids" : "boxes", import);
        for (const char* kind : {"BM_StreamBatched", "BM_StreamPerMesh"}) {
            const double direct = reporter.Median(kind, which);
            if (direct > 0) std::printf("; against %s %.3f s: %.2f", kind + 3, direct, direct / import);
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
}
