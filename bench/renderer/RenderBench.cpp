// Frames of the generated million-triangle model at 1280 x 720: the time of each
// pass kind and the passes each render mode runs. Each mode is one benchmark; its
// counters give the mean seconds of the passes it ran.
#include "SceneGenerator.h"

#include "renderer/RaytraceImpl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr unsigned kWidth = 1280;
constexpr unsigned kHeight = 720;

struct PassTime {
    vl::RenderPass pass;
    double seconds;
};

// Filled on the render thread by the done callback, read once the frame is idle.
std::mutex passesMutex;
std::vector<PassTime> passes;
vl::RaytraceImpl* activeRenderer = nullptr;

void OnPassDone(double seconds) {
    std::lock_guard lock(passesMutex);
    passes.push_back({activeRenderer->currentPass.load(), seconds});
}

vl::RaytraceImpl& Renderer() {
    static std::unique_ptr<vl::RaytraceImpl> renderer = [] {
        auto r = std::make_unique<vl::RaytraceImpl>();
        r->Resize(kWidth, kHeight, 0);
        r->renderDoneCallback = &OnPassDone;
        vl::bench::StreamModel(vl::bench::BenchmarkModel(), *r);
        r->FinishScene(nullptr);
        activeRenderer = r.get();
        return r;
    }();
    return *renderer;
}

const char* PassName(vl::RenderPass pass) {
    switch (pass) {
        case vl::RenderPass::Quick: return "Quick_s";
        case vl::RenderPass::SunOnly: return "SunOnly_s";
        case vl::RenderPass::Full: return "Full_s";
        case vl::RenderPass::Antialias: return "Antialias_s";
        default: return "other_s";
    }
}

void BM_RenderMode(benchmark::State& state) {
    const auto mode = static_cast<vl::RenderMode>(state.range(0));
    vl::RaytraceImpl& renderer = Renderer();
    const auto& model = vl::bench::BenchmarkModel();
    std::map<std::string, std::pair<double, int>> sums;
    int frames = 0;
    std::size_t passCount = 0;
    for (auto _ : state) {
        {
            std::lock_guard lock(passesMutex);
            passes.clear();
        }
        const float pivot[3] = {0, 0, 0};
        renderer.RequestRender(model.eye, model.viewDirection, model.up, model.fieldOfView, pivot, mode, 0);
        renderer.idleEvent.Wait();
        std::lock_guard lock(passesMutex);
        ++frames;
        passCount = passes.size();
        for (const PassTime& p : passes) {
            auto& sum = sums[PassName(p.pass)];
            sum.first += p.seconds;
            ++sum.second;
        }
    }
    for (const auto& [name, sum] : sums) state.counters[name] = sum.first / sum.second;
    state.counters["passes_reported"] = static_cast<double>(passCount);
    state.counters["triangles"] = static_cast<double>(model.TriangleCount());
    state.SetLabel(std::to_string(kWidth) + "x" + std::to_string(kHeight) + ", " + std::to_string(frames) + " frames");
}

// Quick, Interactive, SunPreviewThenFull, SunPreview, Full, Final. Final's first
// pass is silent, so it reports one pass of two.
BENCHMARK(BM_RenderMode)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
