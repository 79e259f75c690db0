#pragma once
// Sample points spread evenly over a light-emitting surface, about one per square
// unit and about 64 at most, and the power the surface sends out. The renderer
// and the light solver place their samples with this one routine, so a baked
// light map and a live frame see the same emitter.

#include "renderer/SceneRecords.h"
#include "renderer/Sfmt19937.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace vl {

// Samples past this many take part in no shading pass.
inline constexpr std::size_t kMaxEmitterSamples = 64;

struct EmitterSamples {
    Float3 power{};  // area x colour per channel; 0 for a surface without area
    std::vector<Float3> points;
    std::vector<Float3> normals;  // unit, the emitting side of each point's triangle
};

// corners: three per triangle. Draws from `random` (the caller seeds it); a
// surface without area (or with corners that are not finite) gets no samples and
// no power, and draws nothing.
EmitterSamples SampleEmitter(const Float3& color, const std::vector<Float3>& corners, Sfmt19937& random);

// Fills a light record's power, sample points and normals from its colour and
// corners (the renderer's and the light solver's records share these names).
template <class EmitterRecord>
void PlaceEmitterSamples(EmitterRecord& light, Sfmt19937& random) {
    EmitterSamples samples = SampleEmitter(light.color, light.corners, random);
    light.power = samples.power;
    light.samplePoints = std::move(samples.points);
    light.sampleNormals = std::move(samples.normals);
}

// Sample k of the m = min(count, 64) that shading uses: spread evenly over the
// list, which runs in triangle order, so every part of a large emitter keeps its share.
inline std::size_t EmitterSamplePick(std::size_t k, std::size_t count) {
    const std::size_t m = count < kMaxEmitterSamples ? count : kMaxEmitterSamples;
    return k * count / m;
}

}  // namespace vl
