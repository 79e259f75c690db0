// A million triangles streamed from the extension's client into a viewer process
// whose command interface does nothing, in batches as the host sends them
// (StartStaticMesh, AppendFaces, EndStaticMesh), against memcpy of the same bytes.
// The argument is the number of triangles per batch; each batch has as many
// vertices as triangles (10 floats each).

#include "extension/IpcInterface.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Each run streams a million triangles whatever the batch size, so 1000-triangle batches make 1000
// batches and 100000-triangle batches make 10; each argument divides it evenly.
constexpr std::int64_t kTriangles = 1000000;

struct Batch {
    std::vector<float> vertices;
    std::vector<std::int32_t> triangles;
    // Floats and ints are four bytes each: a 1000-triangle batch holds 10000 floats and 4000 ints,
    // 56000 bytes.
    std::int64_t Bytes() const { return static_cast<std::int64_t>(vertices.size() * 4 + triangles.size() * 4); }
};

Batch MakeBatch(std::int64_t triangles) {
    Batch b;
    b.vertices.resize(static_cast<std::size_t>(triangles) * 10);
    for (std::size_t i = 0; i < b.vertices.size(); ++i) b.vertices[i] = static_cast<float>(i % 1021) * 0.25f;
    b.triangles.resize(static_cast<std::size_t>(triangles) * 4);
    // Triangle t uses vertices t, t+1 and t+2, wrapped by the count, so with 1000 triangles the
    // last is 999, 0, 1 and no index reaches the vertex count that is sent.
    for (std::int64_t t = 0; t < triangles; ++t) {
        b.triangles[4 * t] = static_cast<std::int32_t>(t);
        b.triangles[4 * t + 1] = static_cast<std::int32_t>((t + 1) % triangles);
        b.triangles[4 * t + 2] = static_cast<std::int32_t>((t + 2) % triangles);
        // The fourth int is the material word, with 1 in both its upper and lower 16 bits.
        b.triangles[4 * t + 3] = (1 << 16) | 1;
    }
    return b;
}

// One client and viewer serve every run and argument of BM_StreamToViewer, started on first use;
// without a viewer nothing can be measured, so the program aborts.
vl::IpcInterface& Client() {
    static std::unique_ptr<vl::IpcInterface> client = [] {
        auto c = std::make_unique<vl::IpcInterface>();
        if (!c->Open(nullptr) || !c->StartViewer(VL_BENCH_IPC_VIEWER)) std::abort();
        return c;
    }();
    return *client;
}

void BM_Memcpy(benchmark::State& state) {
    const Batch batch = MakeBatch(state.range(0));
    // The largest batch, 100000 triangles, is 5600000 bytes, which fits past the 20-byte offset.
    std::vector<std::uint8_t> destination(0xA00000);
    const std::int64_t batches = kTriangles / state.range(0);
    for (auto _ : state) {
        for (std::int64_t i = 0; i < batches; ++i) {
            std::memcpy(destination.data() + 20, batch.vertices.data(), batch.vertices.size() * 4);
            std::memcpy(destination.data() + 20 + batch.vertices.size() * 4, batch.triangles.data(),
                        batch.triangles.size() * 4);
            // ClobberMemory stops the copies from being dropped as unused.
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * batches * batch.Bytes());
}

void BM_StreamToViewer(benchmark::State& state) {
    vl::IpcInterface& client = Client();
    const Batch batch = MakeBatch(state.range(0));
    const std::int64_t batches = kTriangles / state.range(0);
    // One count serves vertices and triangles alike, since MakeBatch makes as many of each.
    const auto count = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        for (std::int64_t i = 0; i < batches; ++i) {
            client.StartStaticMesh();
            client.AppendFaces(count, batch.vertices.data(), count, batch.triangles.data());
            client.EndStaticMesh();
        }
    }
    // A viewer that died mid-run would make the stream look fast, so the run is marked as an error
    // instead.
    if (!client.IsAlive()) state.SkipWithError("the viewer is gone");
    state.SetBytesProcessed(state.iterations() * batches * batch.Bytes());
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamToViewer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
