// Frames of the generated million-triangle model at 1280 x 720: the time of each
// pass kind and the passes each render mode runs. Each mode is one benchmark; its
// counters give the mean seconds of the passes it ran. A last benchmark sets the
// Quick and Full passes against bare Embree casts of the same numbers of rays on
// the same scene and cores: the traversal limit that shading adds to.
#include "SceneGenerator.h"

#include "platform/thread/ThreadPlatform.h"
#include "renderer/RaytraceImpl.h"
#include "renderer/RayQueries.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr unsigned kWidth = 1280;
constexpr unsigned kHeight = 720;

struct PassTime {
    vl::RenderPass pass;
    double seconds;
    vl::RayCounts rays;
};

// Filled on the render thread by the done callback, read once the frame is idle.
std::mutex passesMutex;
std::vector<PassTime> passes;

void OnPassDone(vl::RaytraceImpl& renderer, double seconds) {
    std::lock_guard lock(passesMutex);
    passes.push_back({renderer.currentPass.load(), seconds, renderer.LastPassRays()});
}

vl::RaytraceImpl& Renderer() {
    static std::unique_ptr<vl::RaytraceImpl> renderer = [] {
        auto r = std::make_unique<vl::RaytraceImpl>();
        r->Resize(kWidth, kHeight, 0);
        r->renderDoneCallback = &OnPassDone;
        vl::bench::StreamModel(vl::bench::BenchmarkModel(), *r);
        r->FinishScene(nullptr);
        // No sky here to set the sun: an afternoon sun through the window.
        r->scene.lights[0].color = {0.9f, 0.85f, 0.75f};
        r->scene.lights[0].direction = {0.55f, 0.3f, -0.78f};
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

// ---- bare Embree: the same numbers of rays, cast without shading ----

// The renderer's occlusion filter acts only for queries whose context carries its
// own tag; a zeroed tail after the plain context carries none, so candidates stand.
struct PlainContext {
    RTCIntersectContext base;
    std::uint32_t tail[64] = {};
    explicit PlainContext(RTCIntersectContextFlags flags) {
        rtcInitIntersectContext(&base);
        base.flags = flags;
    }
};

struct Hit {
    float point[3];   // 0.1 before the surface, as the renderer keeps it
    float normal[3];  // unit, facing the ray
    float direction[3];
};

// CPU seconds of every thread of the process so far (ended threads included).
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs work() on a thread per core and waits, as the renderer runs its workers: a
// thread each, started for the cast, at the workers' lowered priority. On a busy
// machine a lower priority gets less of the cores, so both sides must share it.
template <class Work>
void OnAllCores(Work work) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < cores; ++i)
        threads.emplace_back([&work] {
            vl::platform::LowerCurrentThreadPriority();
            work();
        });
    for (std::thread& thread : threads) thread.join();
}

// The primary rays of a frame in 8x8 tiles, grouped as the renderer casts them;
// answers the seconds and fills the hits (unordered). Adds the CPU seconds of the
// cast alone to cpuSeconds when given.
template <int Width>
double CastPrimary(RTCScene scene, const vl::CameraFrame& frame, int width, int height, std::vector<Hit>& hits,
                   double* cpuSeconds) {
    using P = vl::WideRays<Width>;
    const int tilesX = (width + 7) / 8, tilesY = (height + 7) / 8;
    std::vector<Hit> found(static_cast<std::size_t>(tilesX) * tilesY * 64);
    std::vector<unsigned char> isHit(found.size(), 0);
    std::atomic<int> next{0};
    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    OnAllCores([&] {
        PlainContext context(RTC_INTERSECT_CONTEXT_FLAG_COHERENT);
        for (int tile = next++; tile < tilesX * tilesY; tile = next++) {
            const int column = tile % tilesX, row = tile / tilesX;
            for (int group = 0; group < 64 / Width; ++group) {
                alignas(64) int valid[Width];
                alignas(64) typename P::RayHit rayHit;
                for (int k = 0; k < Width; ++k) {
                    const int lane = P::Lane(group, k);
                    const float px = static_cast<float>(8 * column + lane % 8);
                    const float py = static_cast<float>(8 * row + lane / 8);
                    float d[3];
                    for (int i = 0; i < 3; ++i) d[i] = frame.planeOrigin[i] + px * frame.stepRight[i] + py * frame.stepUp[i];
                    const float inverse = 1.0f / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                    for (float& x : d) x *= inverse;
                    P::Fill(rayHit.ray, k, frame.origin, d, std::numeric_limits<float>::infinity(), static_cast<unsigned>(k));
                    rayHit.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
                    valid[k] = -1;
                }
                P::Intersect(valid, scene, &context.base, &rayHit);
                for (int k = 0; k < Width; ++k) {
                    if (rayHit.hit.geomID[k] == RTC_INVALID_GEOMETRY_ID) continue;
                    const std::size_t index = static_cast<std::size_t>(tile) * 64 + static_cast<std::size_t>(P::Lane(group, k));
                    Hit& h = found[index];
                    const float d[3] = {rayHit.ray.dir_x[k], rayHit.ray.dir_y[k], rayHit.ray.dir_z[k]};
                    float n[3] = {rayHit.hit.Ng_x[k], rayHit.hit.Ng_y[k], rayHit.hit.Ng_z[k]};
                    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                    const float side = (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) > 0.0f ? -1.0f : 1.0f;
                    for (int i = 0; i < 3; ++i) {
                        h.point[i] = frame.origin[i] + (rayHit.ray.tfar[k] - 0.1f) * d[i];
                        h.normal[i] = side * n[i] / length;
                        h.direction[i] = d[i];
                    }
                    isHit[index] = 1;
                }
            }
        }
    });
    const double seconds = Seconds(start);
    if (cpuSeconds != nullptr) *cpuSeconds += ProcessCpuSeconds() - cpuStart;
    hits.clear();
    for (std::size_t i = 0; i < found.size(); ++i)
        if (isHit[i]) hits.push_back(found[i]);
    return seconds;
}

double CastPrimary(const vl::RenderScene& scene, const vl::CameraFrame& frame, int width, int height,
                   std::vector<Hit>& hits, double* cpuSeconds = nullptr) {
    return scene.PacketWidth() == 16 ? CastPrimary<16>(scene.embreeScene, frame, width, height, hits, cpuSeconds)
                                     : CastPrimary<8>(scene.embreeScene, frame, width, height, hits, cpuSeconds);
}

// count rays in the renderer's pattern: blocks of 64 neighbouring hits, for each
// of `kinds` directions or lights in turn, a packet of hits at a time; on every core.
// make(hit index, kind, origin, direction, tfar) makes one ray. Occlusion rays when
// occluded is set, else intersections.
template <int Width, class Make>
double CastRays(RTCScene scene, std::uint64_t count, std::uint64_t hits, std::uint64_t kinds, bool occluded,
                Make make) {
    using P = vl::WideRays<Width>;
    const std::uint64_t perBlock = 64 * kinds;
    const std::uint64_t blocks = (count + perBlock - 1) / perBlock;
    std::atomic<std::uint64_t> next{0};
    const auto start = std::chrono::steady_clock::now();
    OnAllCores([&] {
        PlainContext context(RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT);
        for (std::uint64_t block = next++; block < blocks; block = next++) {
            std::uint64_t ray = block * perBlock;
            std::uint64_t firstHit = (block * 64) % hits;
            for (std::uint64_t kind = 0; kind < kinds; ++kind) {
                for (std::uint64_t group = 0; group < 64 / Width; ++group) {
                    alignas(64) int valid[Width];
                    alignas(64) typename P::RayHit rayHit;
                    for (int k = 0; k < Width; ++k, ++ray) {
                        float o[3] = {0, 0, 0}, d[3] = {0, 0, 1}, tfar = 0.0f;
                        valid[k] = ray < count ? -1 : 0;
                        std::uint64_t hit = firstHit + Width * group + static_cast<std::uint64_t>(k);
                        while (hit >= hits) hit -= hits;
                        if (valid[k]) make(hit, kind, o, d, tfar);
                        P::Fill(rayHit.ray, k, o, d, tfar, static_cast<unsigned>(k));
                        rayHit.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
                    }
                    if (occluded)
                        P::Occluded(valid, scene, &context.base, &rayHit.ray);
                    else
                        P::Intersect(valid, scene, &context.base, &rayHit);
                }
            }
        }
    });
    return Seconds(start);
}

template <class Make>
double CastRays(const vl::RenderScene& scene, std::uint64_t count, std::uint64_t hits, std::uint64_t kinds,
                bool occluded, Make make) {
    return scene.PacketWidth() == 16 ? CastRays<16>(scene.embreeScene, count, hits, kinds, occluded, make)
                                     : CastRays<8>(scene.embreeScene, count, hits, kinds, occluded, make);
}

// d turned by the shortest arc from +z to the unit vector n.
void TurnToNormal(const float n[3], const float d[3], float out[3]) {
    const float c = n[2];
    if (c < -0.99999f) {
        out[0] = d[0], out[1] = -d[1], out[2] = -d[2];
        return;
    }
    const float k = 1.0f / (1.0f + c);
    out[0] = (c + k * n[1] * n[1]) * d[0] - k * n[0] * n[1] * d[1] + n[0] * d[2];
    out[1] = -k * n[0] * n[1] * d[0] + (c + k * n[0] * n[0]) * d[1] + n[1] * d[2];
    out[2] = -n[0] * d[0] - n[1] * d[1] + c * d[2];
}

struct BareTimes {
    double primary = 0, secondary = 0, occlusion = 0, shadow = 0;
    double Full() const { return primary + secondary + occlusion + shadow; }
};

// Bare casts of the frame's primary rays and of as many mirror, ambient-occlusion
// and shadow rays as the Full pass cast, spread over the primary hits.
BareTimes CastBare(vl::RaytraceImpl& renderer, const vl::RayCounts& full) {
    BareTimes times;
    const vl::RenderScene& scene = renderer.scene;
    std::vector<Hit> hits;
    times.primary = CastPrimary(scene, renderer.image.frame, renderer.image.width, renderer.image.height, hits);
    if (hits.empty()) return times;
    const std::uint64_t n = hits.size();

    times.secondary = CastRays(scene, full.secondary, n, 1, false, [&](std::uint64_t i, std::uint64_t, float o[3], float d[3], float& tfar) {
        const Hit& h = hits[i];
        const float twice = 2.0f * (h.direction[0] * h.normal[0] + h.direction[1] * h.normal[1] + h.direction[2] * h.normal[2]);
        for (int k = 0; k < 3; ++k) o[k] = h.point[k], d[k] = h.direction[k] - twice * h.normal[k];
        tfar = std::numeric_limits<float>::infinity();
    });

    const std::vector<float>& directions = renderer.samplingTables.occlusionDirections;
    times.occlusion = CastRays(scene, full.ambientOcclusion, n, directions.size() / 3, true,
                               [&](std::uint64_t i, std::uint64_t j, float o[3], float d[3], float& tfar) {
        const Hit& h = hits[i];
        TurnToNormal(h.normal, &directions[3 * j], d);
        for (int k = 0; k < 3; ++k) o[k] = h.point[k];
        tfar = 20.0f;
    });

    // Shadow rays go to the lights and, when light-emitting materials are on, to
    // their sample points, in turn.
    struct Source {
        bool directional;
        vl::Float3 at;
    };
    std::vector<Source> sources;
    for (const vl::RenderLight& light : renderer.scene.lights) {
        if (light.kind == vl::LightKind::Directional)
            sources.push_back({true, {-light.direction[0], -light.direction[1], -light.direction[2]}});
        else
            sources.push_back({false, light.position});
    }
    if (renderer.useLEM)
        for (const vl::RenderLEMLight& light : renderer.scene.lemLights)
            for (std::size_t k = 0; k < std::min<std::size_t>(64, light.samplePoints.size()); ++k)
                sources.push_back({false, light.samplePoints[k]});
    times.shadow = CastRays(scene, full.shadow, n, sources.size(), true,
                            [&](std::uint64_t i, std::uint64_t j, float o[3], float d[3], float& tfar) {
        const Hit& h = hits[i];
        const Source& s = sources[j];
        for (int k = 0; k < 3; ++k) {
            o[k] = s.directional ? h.point[k] : s.at[k];
            d[k] = s.directional ? s.at[k] : h.point[k] - s.at[k];
        }
        tfar = s.directional ? std::numeric_limits<float>::infinity() : 0.99999f;
    });
    return times;
}

// Quick frames and bare primary casts alternate, so that a change of load on a
// shared machine falls on both sides alike.
constexpr int kQuickPairs = 8;

// Quick, Full and Antialias passes against the bare casts of their rays. Argument:
// light-emitting materials off (0) or on (1).
void BM_PassesAgainstBareEmbree(benchmark::State& state) {
    vl::RaytraceImpl& renderer = Renderer();
    const auto& model = vl::bench::BenchmarkModel();
    renderer.useLEM = static_cast<std::uint8_t>(state.range(0));
    const float pivot[3] = {0, 0, 0};
    double quick = 0, full = 0, antialias = 0;
    double quickCpu = 0, barePrimary = 0, barePrimaryCpu = 0;
    BareTimes bare;
    vl::RayCounts quickRays, fullRays, antialiasRays;
    int frames = 0;
    auto render = [&](vl::RenderMode mode) {
        {
            std::lock_guard lock(passesMutex);
            passes.clear();
        }
        renderer.RequestRender(model.eye, model.viewDirection, model.up, model.fieldOfView, pivot, mode, 0);
        renderer.idleEvent.Wait();
        std::lock_guard lock(passesMutex);
        return passes;
    };
    std::vector<Hit> hits;
    // The process's first frames pay the first touch of the packet pool and the
    // images: not what a frame costs.
    render(vl::RenderMode::Quick);
    render(vl::RenderMode::Full);
    for (auto _ : state) {
        for (int pair = 0; pair < kQuickPairs; ++pair) {
            const double cpu = ProcessCpuSeconds();
            for (const PassTime& p : render(vl::RenderMode::Quick)) quick += p.seconds, quickRays = p.rays;
            quickCpu += ProcessCpuSeconds() - cpu;
            barePrimary += CastPrimary(renderer.scene, renderer.image.frame, renderer.image.width,
                                       renderer.image.height, hits, &barePrimaryCpu);
        }
        for (const PassTime& p : render(vl::RenderMode::Full)) {
            if (p.pass == vl::RenderPass::Full) full += p.seconds, fullRays = p.rays;
            if (p.pass == vl::RenderPass::Antialias) antialias += p.seconds, antialiasRays = p.rays;
        }
        const BareTimes t = CastBare(renderer, fullRays);
        bare.primary += t.primary, bare.secondary += t.secondary, bare.occlusion += t.occlusion, bare.shadow += t.shadow;
        ++frames;
    }
    renderer.useLEM = 0;
    const double f = frames > 0 ? 1.0 / frames : 0.0;
    const double q = frames > 0 ? 1.0 / (frames * kQuickPairs) : 0.0;
    state.counters["Quick_s"] = quick * q;
    state.counters["Full_s"] = full * f;
    state.counters["Antialias_s"] = antialias * f;
    state.counters["bare_primary_s"] = barePrimary * q;
    state.counters["bare_full_s"] = bare.Full() * f;
    state.counters["bare_ao_s"] = bare.occlusion * f;
    state.counters["bare_shadow_s"] = bare.shadow * f;
    state.counters["Quick_x_bare"] = barePrimary > 0 ? quick / barePrimary : 0.0;
    // CPU seconds of all threads, the Quick frame's with its set-up (billboards turned,
    // scene committed): the cost of the code whatever else the machine runs.
    state.counters["Quick_cpu_x_bare"] = barePrimaryCpu > 0 ? quickCpu / barePrimaryCpu : 0.0;
    state.counters["Full_x_bare"] = bare.Full() > 0 ? full / bare.Full() : 0.0;
    state.counters["Quick_Mrays"] = static_cast<double>(quickRays.primary + quickRays.secondary) * 1e-6;
    state.counters["Full_Mrays"] =
        static_cast<double>(fullRays.primary + fullRays.secondary + fullRays.ambientOcclusion + fullRays.shadow) * 1e-6;
    state.counters["Full_ao_Mrays"] = static_cast<double>(fullRays.ambientOcclusion) * 1e-6;
    state.counters["Full_shadow_Mrays"] = static_cast<double>(fullRays.shadow) * 1e-6;
    state.counters["Antialias_Mrays"] = static_cast<double>(antialiasRays.primary + antialiasRays.secondary +
                                                           antialiasRays.ambientOcclusion + antialiasRays.shadow) * 1e-6;
    state.counters["cores"] = static_cast<double>(std::max(1u, std::thread::hardware_concurrency()));
    state.SetLabel(std::to_string(kWidth) + "x" + std::to_string(kHeight) + (state.range(0) ? ", LEM on" : ", LEM off"));
}

BENCHMARK(BM_PassesAgainstBareEmbree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
