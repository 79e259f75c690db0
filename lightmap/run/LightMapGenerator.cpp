// One light-map run: conversion and bake on the light-map thread, the hand-back
// where nothing renders.

#include "lightmap/run/LightMapGenerator.h"

#include "lightmap/builder/LightMapBuilder.h"
#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Scene.h"
#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"

#include <new>

namespace vl {

LightMapRunResult::Outcome LightMapGenerator::Bake(const LightMapRunSettings& settings) {
    RaytraceImpl& renderer = *settings.renderer;
    const ProgressCallback& progress = settings.progressCallback;
    if (settings.Stopped()) return LightMapRunResult::Outcome::Cancelled;
    const std::shared_ptr<kvz::Scene> baked = BuildScene(renderer);
    if (settings.Stopped()) return LightMapRunResult::Outcome::Cancelled;

    std::vector<Float3> environment;
    if (renderer.useSkyColorForAmbient) {
        if (const auto* sky = dynamic_cast<const Background*>(renderer.background.get()))
            sky->BuildEnvironmentTable(environment);
    }
    {
        // Owned here, so a failure anywhere in the bake frees it.
        const auto builder = std::make_unique<LightMapBuilder>();
        builder->cancelled = settings.stop;
        // A scene whose pages cannot fit in memory is refused before any work.
        builder->CheckMemory(LightMapBuilder::EstimateMemoryBytes(*baked, settings.meshSize, true));
        builder->Build(baked, settings.meshSize, 1, 1, 1, progress, environment.empty() ? nullptr : &environment);
    }
    if (settings.Stopped()) return LightMapRunResult::Outcome::Cancelled;
    if (progress) progress(0, kPreparingLightMapsText, 0);
    baked_ = baked;
    return LightMapRunResult::Outcome::Done;
}

void LightMapGenerator::HandBackInto(RaytraceImpl& renderer) {
    if (!baked_ || scene != &renderer.scene) return;
    // The light maps in use go only now that the new ones are complete.
    scene->ClearLightMaps();
    try {
        scene->lemInLightMaps = renderer.useLEM ? 1 : 0;
        const NodeList nodes = baked_->GetNodes();
        HandBack(nodes);
    } catch (...) {
        // No partial light maps stay switched on.
        scene->ClearLightMaps();
        throw;
    }
    baked_.reset();
}

LightMapRunResult LightMapThreadProc(const LightMapRunSettings& settings) {
    LightMapRunResult result;
    try {
        auto generator = std::make_shared<LightMapGenerator>();
        result.outcome = generator->Bake(settings);
        result.skippedTriangles = generator->skippedTriangles;
        if (result.outcome == LightMapRunResult::Outcome::Done) result.baked = std::move(generator);
    } catch (const std::bad_alloc&) {
        result.outcome = LightMapRunResult::Outcome::Failed;
        result.message = kLightMapMemoryText;
    } catch (const LightMapError& error) {
        result.outcome = LightMapRunResult::Outcome::Failed;
        const std::string what = error.what();
        result.message.assign(what.begin(), what.end());
    }
    return result;
}

}  // namespace vl
