// Whole Quick frames of the generated million-triangle model against Embree's own
// tutorial viewer (Debian embree-tools) rendering the same model, exported with
// RenderScene::ExportEmbreeXml, at 1280 x 720 from the same camera: one primary ray
// a pixel and simple shading, the closest peer of the Quick pass.
//
//   build/bench/renderer/bench_embree_viewer [viewer program]
//
// The viewer program defaults to $VL_EMBREE_VIEWER, else /usr/bin/viewer; with
// VL_TEST_ISA=avx2 both sides take the AVX2 path (VectorPath.h). Each of
// three rounds runs the viewer in its benchmark mode (5 frames skipped, 20 timed;
// its mean frames per second), then 20 of our whole Quick frames (request to idle,
// after a warm-up frame); the two sides never run at once. The program ends with the
// ratio of our frame time to the viewer's (goal: at most 0.6). The viewer runs at the
// priority of our render workers.
#include "SceneGenerator.h"

#include "platform/fs/PrivateFolder.h"
#include "renderer/RaytraceImpl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kWidth = 1280;
constexpr unsigned kHeight = 720;
constexpr int kRounds = 3;
constexpr int kQuickFrames = 20;

// The renderer's z-up frame in the exported scene's y-up frame, as the export's
// Transform turns it: (x, y, z) becomes (-x, z, -y).
void ToExported(const float v[3], float out[3]) {
    out[0] = -v[0];
    out[1] = v[2];
    out[2] = -v[1];
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the viewer on the exported scene in its benchmark mode; its mean frame time
// in seconds, or nothing when it failed or printed no figure.
std::optional<double> ViewerFrameSeconds(const std::string& viewer, const std::string& scene,
                                         const vl::bench::GeneratedModel& model, const char* deviceConfig) {
    float from[3], at[3], up[3];
    const float target[3] = {model.eye[0] + model.viewDirection[0], model.eye[1] + model.viewDirection[1],
                             model.eye[2] + model.viewDirection[2]};
    ToExported(model.eye, from);
    ToExported(target, at);
    ToExported(model.up, up);
    char camera[512];
    std::snprintf(camera, sizeof camera, " --vp %.6f %.6f %.6f --vi %.6f %.6f %.6f --vu %.6f %.6f %.6f --fov %.6f",
                  from[0], from[1], from[2], at[0], at[1], at[2], up[0], up[1], up[2],
                  model.fieldOfView * 180.0 / 3.14159265358979);
    // At the priority of the renderer's workers (nice 2): on a busy machine a lower
    // priority gets less of the cores, so both sides must share it.
    // Embree's instruction set as the renderer's (VL_TEST_ISA).
    const std::string device = deviceConfig != nullptr ? std::string(" --rtcore ") + Quoted(deviceConfig) : "";
    const std::string command = "nice -n 2 " + Quoted(viewer) + " -i " + Quoted(scene) + camera + " --size " +
                                std::to_string(kWidth) + " " + std::to_string(kHeight) + device +
                                " --lefthanded --benchmark 5 20 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::optional<double> seconds;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        double fps = 0.0;
        if (std::sscanf(line, "BENCHMARK_RENDER_AVG %lf", &fps) == 1 && fps > 0.0) seconds = 1.0 / fps;
    }
    if (pclose(pipe) != 0) return std::nullopt;
    return seconds;
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct QuickFrames {
    double seconds = 0.0;     // mean whole frame, request to idle
    double cpuSeconds = 0.0;  // mean CPU seconds of all threads a frame
};

QuickFrames RenderQuickFrames(vl::RaytraceImpl& renderer, const vl::bench::GeneratedModel& model, int frames) {
    const float pivot[3] = {0, 0, 0};
    auto frame = [&] {
        renderer.RequestRender(model.eye, model.viewDirection, model.up, model.fieldOfView, pivot,
                               vl::RenderMode::Quick, 0);
        renderer.idleEvent.Wait();
    };
    frame();  // the packets and images come back into the caches
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {wall / frames, (CpuSeconds() - cpu) / frames};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const char* fromEnvironment = std::getenv("VL_EMBREE_VIEWER");
    const std::string viewer = argc > 1 ? argv[1] : fromEnvironment ? fromEnvironment : "/usr/bin/viewer";
    const auto& model = vl::bench::BenchmarkModel();

    vl::RaytraceImpl renderer;
    renderer.Resize(kWidth, kHeight, 0);
    vl::bench::StreamModel(model, renderer);
    renderer.FinishScene(nullptr);
    // No sky here to set the sun: an afternoon sun through the window, as in bench_render.
    renderer.scene.lights[0].color = {0.9f, 0.85f, 0.75f};
    renderer.scene.lights[0].direction = {0.55f, 0.3f, -0.78f};

    const vl::platform::PrivateFolder folder("bench-embree-viewer");
    if (!folder.Valid()) {
        std::fprintf(stderr, "no private temporary folder\n");
        return 1;
    }
    const std::filesystem::path xml = folder.Path() / "scene.xml";
    std::string error;
    if (!renderer.scene.ExportEmbreeXml(xml, folder.Path() / "scene.bin", folder.Path(), error)) {
        std::fprintf(stderr, "export failed: %s\n", error.c_str());
        return 1;
    }

    const vl::VectorPath path = renderer.scene.Path();
    const char* deviceConfig = vl::EmbreeDeviceConfig(path);
    std::printf("%u x %u, %lld triangles, %u cores, %s; viewer %s\n", kWidth, kHeight, model.TriangleCount(),
                std::max(1u, std::thread::hardware_concurrency()),
                path == vl::VectorPath::Avx512 ? "AVX-512" : path == vl::VectorPath::Avx2 ? "AVX2" : "baseline",
                viewer.c_str());
    std::vector<double> viewerSeconds, quickSeconds, ratios;
    for (int round = 0; round < kRounds; ++round) {
        const std::optional<double> theirs = ViewerFrameSeconds(viewer, xml.string(), model, deviceConfig);
        if (!theirs) {
            std::fprintf(stderr, "the viewer did not run or printed no frame rate: %s\n", viewer.c_str());
            return 1;
        }
        const QuickFrames ours = RenderQuickFrames(renderer, model, kQuickFrames);
        viewerSeconds.push_back(*theirs);
        quickSeconds.push_back(ours.seconds);
        ratios.push_back(ours.seconds / *theirs);
        double load = 0.0;
        getloadavg(&load, 1);
        std::printf("round %d: viewer %6.2f ms/frame (%5.1f frames/s), Quick frame %6.2f ms (%6.1f ms CPU), "
                    "ratio %.3f, load %.1f\n",
                    round + 1, 1e3 * *theirs, 1.0 / *theirs, 1e3 * ours.seconds, 1e3 * ours.cpuSeconds,
                    ours.seconds / *theirs, load);
    }
    std::printf("median: viewer %.2f ms, Quick frame %.2f ms, Quick_x_viewer %.3f (goal at most 0.6)\n",
                1e3 * Median(viewerSeconds), 1e3 * Median(quickSeconds), Median(ratios));
    return 0;
}
