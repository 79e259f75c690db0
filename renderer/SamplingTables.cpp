/*
 * Builds direction tables by rejection sampling from an Sfmt19937, and keeps two process-wide
 * tables, the cone samples and a log2 lookup, in function-local statics built on first call. Each
 * candidate takes x and y in (-1, 1) and z in (0, 1) and is then normalised, so every stored z is
 * positive.
 */
#include "renderer/SamplingTables.h"

#include "renderer/Sfmt19937.h"

#include <cmath>
#include <utility>

namespace vl {

void SamplingTables::BuildConeSamples(Sfmt19937& random) {
    // Reseeding here means two builds always give the same table, whatever the generator drew
    // before.
    random.Seed(1234);
    coneSamples.clear();
    coneSamples.reserve(3 * kConeSamples);
    // 0.20943947 radians is the 12-degree half-angle. A draw is kept when the cosine of its angle
    // to +z exceeds the cosine of this angle, whatever the draw's length.
    const double minCosine = std::cos(0.20943947);
    while (coneSamples.size() < 3u * kConeSamples) {
        const double x = random.RandomSigned();
        const double y = random.RandomSigned();
        const double z = random.RandomUnit();
        const double length = std::sqrt(x * x + y * y + z * z);
        if (z / length > minCosine) {
            coneSamples.push_back(static_cast<float>(x / length));
            coneSamples.push_back(static_cast<float>(y / length));
            coneSamples.push_back(static_cast<float>(z / length));
        }
    }
}

const std::vector<float>& SamplingTables::SharedConeSamples() {
    // The lambda runs once, on the first call, and C++ makes that initialisation thread-safe.
    static const std::vector<float> table = [] {
        Sfmt19937 random(1234);
        SamplingTables tables;
        tables.BuildConeSamples(random);
        return std::move(tables.coneSamples);
    }();
    return table;
}

void SamplingTables::BuildOcclusionDirections(Sfmt19937& random) {
    occlusionDirections.clear();
    occlusionDirections.reserve(3 * kOcclusionDirections);
    while (occlusionDirections.size() < 3u * kOcclusionDirections) {
        const double x = random.RandomSigned();
        const double y = random.RandomSigned();
        const double z = random.RandomUnit();
        const double length = std::sqrt(x * x + y * y + z * z);
        // Keeping only points inside the unit ball before normalising spreads the directions
        // evenly over the upper hemisphere instead of favouring the box's corners.
        if (length < 1.0) {
            occlusionDirections.push_back(static_cast<float>(x / length));
            occlusionDirections.push_back(static_cast<float>(y / length));
            occlusionDirections.push_back(static_cast<float>(z / length));
        }
    }
}

const float* BuildLog2Table() {
    // Shared by every renderer of the process; a renderer deleted while another lives
    // must not take it away.
    static const std::vector<float> table = [] {
        std::vector<float> t(kLog2TableSize);
        t[0] = 0.0f;
        // For example, i = 50 gives log2(0.5) = -1 and i = 100 gives 0. The last entry, i =
        // 102399, is log2(1023.99).
        for (int i = 1; i < kLog2TableSize; ++i) t[i] = static_cast<float>(std::log(0.01 * i) / std::log(2.0));
        return t;
    }();
    return table.data();
}

}  // namespace vl
