#pragma once
// Direction tables that the shading reuses every frame, and the process-wide log2 table.

#include <vector>

namespace vl {

class Sfmt19937;

struct SamplingTables {
    static constexpr int kConeSamples = 100000;
    static constexpr int kOcclusionDirections = 64;

    std::vector<float> coneSamples;           // 3 floats each, unit, within 12 degrees of +z
    std::vector<float> occlusionDirections;   // 3 floats each, unit, z >= 0

    // Reseeds the generator with 1234 first, as the tables must not depend on earlier draws.
    // About 8 million draws (the cone holds 1% of the sampled box).
    void BuildConeSamples(Sfmt19937& random);
    // The same table, built once per process: every renderer's would be identical.
    static const std::vector<float>& SharedConeSamples();
    // Draws from the generator as it stands (the caller seeds it).
    void BuildOcclusionDirections(Sfmt19937& random);
};

constexpr int kLog2TableSize = 102400;
// Entry 0 is 0, entry i is log2(0.01 i). Built once per process, never freed or changed.
const float* BuildLog2Table();

}  // namespace vl
