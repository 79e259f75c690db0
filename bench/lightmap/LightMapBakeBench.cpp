// A whole light-map bake of the generated million-triangle model at a coarse
// mesh size, its time split into conversion (the model into the scene model),
// charts (triangle records, charts and their layout), packing (blocks, pages,
// coordinates) and solving (the light solver over every page, with the pages'
// rasterisation and finishing). Goal: conversion, charts and packing together at
// most a tenth of the solve (counter overhead_ratio).
//
// The conversion here builds the scene model straight from the generated model
// as the run's scene conversion does from the renderer's scene: chunks of 1000
// triangles converted side by side, one part per front material, one vertex per
// corner, the lamp shade's light-emitting triangles as a light. Materials carry no textures.
//
// BM_BakeCancelWait cancels the same bake at moments spread over its length, as
// the viewer's Cancel sets the run's latch, and measures the wait until the build
// has ended. Goal: under a second at every moment (counter max_wait_s).

#include "SceneGenerator.h"

#include "lightmap/builder/LightMapBuilder.h"
#include "lightmap/builder/ParallelFor.h"
#include "lightmap/kvz/DefaultMaterial.h"
#include "lightmap/kvz/LEMLight.h"
#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/Scene.h"
#include "ViewerHeapMain.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChunk = 1000;

std::shared_ptr<vl::kvz::Scene> ConvertModel(const vl::bench::GeneratedModel& model) {
    std::vector<std::shared_ptr<vl::kvz::Material>> materials;
    for (const auto& m : model.materials) {
        auto material = std::make_shared<vl::kvz::DefaultMaterial>();
        material->SetAmbient(Eigen::Vector3f(m.ambient[0], m.ambient[1], m.ambient[2]));
        material->SetDiffuse(Eigen::Vector4f(m.diffuseFactor * m.diffuse[0], m.diffuseFactor * m.diffuse[1],
                                             m.diffuseFactor * m.diffuse[2], m.opacity));
        materials.push_back(std::move(material));
    }
    auto scene = std::make_shared<vl::kvz::Scene>();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // As the run's conversion: chunks side by side, added in order.
    struct Chunk {
        const vl::bench::GeneratedModel::Batch* batch;
        int begin, end;
        std::shared_ptr<vl::kvz::Node> node;
    };
    std::vector<Chunk> chunks;
    for (const auto& batch : model.batches) {
        if (batch.billboard) continue;
        for (int begin = 0; begin < batch.TriangleCount(); begin += kChunk)
            chunks.push_back({&batch, begin, std::min(begin + kChunk, batch.TriangleCount()), nullptr});
    }
    vl::ParallelFor(chunks.size(), [&](std::size_t k) {
        Chunk& chunk = chunks[k];
        const auto& batch = *chunk.batch;
        thread_local std::vector<std::pair<int, int>> grouped;  // material, triangle
        grouped.clear();
        for (int t = chunk.begin; t < chunk.end; ++t)
            grouped.push_back({vl::FrontMaterialId(batch.triangles[std::size_t(t) * vl::kIntsPerTriangle + 3]), t});
        std::stable_sort(grouped.begin(), grouped.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        auto object = std::make_shared<vl::kvz::Object>();
        for (std::size_t begin = 0, end = 0; begin < grouped.size(); begin = end) {
            const int material = grouped[begin].first;
            while (end < grouped.size() && grouped[end].first == material) ++end;
            std::vector<vl::kvz::Vertex> vertices;
            std::vector<std::uint16_t> indices;
            vertices.reserve(3 * (end - begin));
            indices.reserve(3 * (end - begin));
            for (std::size_t k = begin; k < end; ++k) {
                const int t = grouped[k].second;
                for (int c = 0; c < 3; ++c) {
                    const float* v =
                        &batch.vertices[std::size_t(batch.triangles[std::size_t(t) * 4 + c]) * vl::kFloatsPerVertex];
                    vl::kvz::Vertex vertex;
                    vertex.position = {v[0], v[1], v[2]};
                    vertex.normal = {v[3], v[4], v[5]};
                    vertex.uv = {v[6], v[7]};
                    indices.push_back(static_cast<std::uint16_t>(vertices.size()));
                    vertices.push_back(vertex);
                }
            }
            object->AddPart(0, std::move(vertices), std::move(indices),
                            materials.at(std::size_t(material) % materials.size()));
        }
        chunk.node = std::make_shared<vl::kvz::Node>();
        chunk.node->SetObject(object, identity);
    });
    for (Chunk& chunk : chunks) scene->AddNode(std::move(chunk.node));
    for (const auto& lem : model.lemLights) {
        std::vector<Eigen::Vector3f> corners, normals;
        for (std::size_t i = 0; i + 8 < lem.corners.size(); i += 9) {
            const Eigen::Vector3f a(&lem.corners[i]), b(&lem.corners[i + 3]), c(&lem.corners[i + 6]);
            corners.insert(corners.end(), {a, b, c});
            normals.push_back((b - a).cross(c - a).normalized());
        }
        scene->AddLight(std::make_shared<vl::kvz::LEMLight>(
            Eigen::Vector3f(lem.color[2], lem.color[1], lem.color[0]), corners, normals));
    }
    return scene;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_BakeGeneratedModel(benchmark::State& state) {
    const float meshSize = static_cast<float>(state.range(0));
    const auto& model = vl::bench::BenchmarkModel();
    double conversion = 0, charts = 0, packing = 0, solve = 0, load[2] = {0, 0};
    std::size_t nodes = 0, pages = 0;
    for (auto _ : state) {
        getloadavg(&load[0], 1);
        const Clock::time_point start = Clock::now();
        auto scene = ConvertModel(model);
        conversion = Seconds(start, Clock::now());
        vl::LightMapBuilder builder;
        builder.Build(scene, meshSize, 1, 1, 1, nullptr, nullptr);
        charts = builder.stageTimes.charts;
        packing = builder.stageTimes.packing;
        solve = builder.stageTimes.bake;
        nodes = scene->GetNodes().size();
        pages = builder.stageTimes.pages;
        getloadavg(&load[1], 1);
    }
    state.counters["conversion_s"] = conversion;
    state.counters["charts_s"] = charts;
    state.counters["packing_s"] = packing;
    state.counters["solve_s"] = solve;
    state.counters["overhead_ratio"] = (conversion + charts + packing) / solve;
    state.counters["nodes"] = double(nodes);
    state.counters["pages"] = double(pages);
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.counters["load_avg"] = (load[0] + load[1]) / 2;
}
BENCHMARK(BM_BakeGeneratedModel)->Arg(16)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_BakeCancelWait(benchmark::State& state) {
    constexpr int kMoments = 12;
    const float meshSize = static_cast<float>(state.range(0));
    const auto& model = vl::bench::BenchmarkModel();
    // A whole bake first: the moments spread over its length.
    double whole = 0;
    {
        auto scene = ConvertModel(model);
        vl::LightMapBuilder builder;
        const Clock::time_point start = Clock::now();
        builder.Build(scene, meshSize, 1, 1, 1, nullptr, nullptr);
        whole = Seconds(start, Clock::now());
    }
    std::vector<double> waits;
    for (auto _ : state) {
        for (int k = 0; k < kMoments; ++k) {
            auto scene = ConvertModel(model);
            std::atomic<bool> cancelled{false};
            vl::LightMapBuilder builder;
            builder.cancelled = &cancelled;
            const auto moment = std::chrono::duration<double>(whole * (k + 0.5) / kMoments);
            Clock::time_point latched;
            std::thread cancel([&] {
                std::this_thread::sleep_for(moment);
                latched = Clock::now();
                cancelled = true;
            });
            builder.Build(scene, meshSize, 1, 1, 1, nullptr, nullptr);
            const Clock::time_point ended = Clock::now();
            cancel.join();
            // A bake that ended before its moment was not cancelled.
            if (latched < ended) waits.push_back(Seconds(latched, ended));
        }
    }
    std::sort(waits.begin(), waits.end());
    state.counters["whole_s"] = whole;
    state.counters["cancels"] = double(waits.size());
    state.counters["max_wait_s"] = waits.empty() ? 0.0 : waits.back();
    state.counters["median_wait_s"] = waits.empty() ? 0.0 : waits[waits.size() / 2];
    state.counters["cores"] = double(std::thread::hardware_concurrency());
}
BENCHMARK(BM_BakeCancelWait)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

VL_BENCHMARK_MAIN_WITH_VIEWER_HEAP()
