/*
 * Builds a cloud layer's amount map and traces view rays through it. SeedClouds fills a 2048 x
 * 2048 map from fractal value noise shaped by the layer's type, thresholds it so the layer's
 * coverage is clouded, thins it at the edges, and marks the 8 x 8 blocks holding any cloud;
 * SeededMaps keeps the last two results keyed on everything that shapes them. Trace needs a seeded
 * map: until SeedClouds succeeds mapSize_ is zero and Trace returns an empty sample. It then finds
 * where the ray crosses the layer over a curved earth and either samples the map once at the base
 * (TraceFlat) or marches through domes whose height follows the map (TraceHeaps). SunDimming
 * estimates from coverage and shape how much sunlight the layer takes away.
 */
#include "platform/sky/CloudLayer.h"

#include "platform/sky/Atmosphere.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vl::sky {
namespace {

constexpr double kEarthRadius = 6371000.0;
// The map is square whatever the layer's length and width, so its cells are stretched by scaleU_
// and scaleV_.
constexpr int kMapSize = 2048;
constexpr int kCoarseShift = 3;  // occupancy cells are 8 x 8 map cells
constexpr int kCoarseCell = 1 << kCoarseShift;
// 2048 / 8 = 256 occupancy blocks per side.
constexpr int kCoarseSize = kMapSize / kCoarseCell;

struct Style {
    float featureSize;  // metres across one cloud or patch
    int octaves;
    float domeExponent;  // heaps: height profile over the cloud amount
    float extinction;    // heaps: per metre; sheets: optical depth at full amount
};

// A value outside the listed cases gets the final generic style.
Style StyleOf(CloudType type) {
    switch (type) {
        case CloudType::CirroCumulus: return {1500.0f, 6, 1.0f, 0.0f};
        case CloudType::Cirrus: return {9000.0f, 7, 1.0f, 0.0f};
        case CloudType::Stratus: return {9000.0f, 7, 1.0f, 2.5f};
        case CloudType::Stratocumulus: return {2500.0f, 6, 1.0f, 3.0f};
        case CloudType::CumulusMediocris: return {1200.0f, 6, 0.5f, 0.012f};
        case CloudType::CumulusCongestus: return {1800.0f, 6, 0.4f, 0.015f};
        case CloudType::Cumulonimbus: return {5000.0f, 6, 0.3f, 0.03f};
    }
    return {2000.0f, 6, 1.0f, 1.0f};
}

// Fractal value noise over the unit square: cellsU x cellsV lattice cells at
// the first octave, twice as many per side at each further one; octaves finer
// than the map can hold are left out. Lattice values are hashed once per
// lattice point rather than four times per map cell; the pattern wraps.
class FractalNoise {
public:
    // For example cellsU = 4 and 6 octaves give lattices 4, 8, 16, 32, 64 and 128 cells wide. With
    // gain 0.5 the amplitudes halve per octave, and scale_ divides by their sum so the weighted
    // sum keeps the lattice values' range.
    FractalNoise(int cellsU, int cellsV, int octaves, float gain, std::uint32_t seed) {
        float amplitude = 1.0f, norm = 0.0f;
        for (int o = 0; o < octaves; ++o) {
            const int cu = cellsU << o, cv = cellsV << o;
            // The o > 0 test keeps the first octave even when it is already finer than half the
            // map.
            if (o > 0 && std::max(cu, cv) > kMapSize / 2) break;
            Octave octave{cu, cv, amplitude, std::vector<float>(static_cast<std::size_t>(cu) * cv)};
            // Each octave gets its own seed so the octaves are not copies of one another.
            const std::uint32_t octaveSeed = seed + 977U * static_cast<std::uint32_t>(o);
            for (int y = 0; y < cv; ++y)
                for (int x = 0; x < cu; ++x) octave.lattice[static_cast<std::size_t>(y) * cu + x] = HashUnit(Hash(x, y, octaveSeed));
            octaves_.push_back(std::move(octave));
            norm += amplitude;
            amplitude *= gain;
        }
        scale_ = 1.0f / norm;
    }

    // u and v may be any real: with cu = 4 and u = 0.9, x = 3.6, x0 = 3 and x1 wraps to 0, so the
    // pattern tiles.
    float operator()(float u, float v) const {
        float sum = 0.0f;
        for (const Octave& o : octaves_) {
            const float x = u * o.cu, y = v * o.cv;
            const float fx = std::floor(x), fy = std::floor(y);
            const float tx = x - fx, ty = y - fy;
            const int x0 = Wrap(static_cast<int>(fx), o.cu), y0 = Wrap(static_cast<int>(fy), o.cv);
            const int x1 = x0 + 1 == o.cu ? 0 : x0 + 1, y1 = y0 + 1 == o.cv ? 0 : y0 + 1;
            const float* row0 = &o.lattice[static_cast<std::size_t>(y0) * o.cu];
            const float* row1 = &o.lattice[static_cast<std::size_t>(y1) * o.cu];
            // The 3t^2 - 2t^3 weight has zero slope at lattice points, so the interpolated value
            // has no creases along lattice lines.
            const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
            const float a = row0[x0] + (row0[x1] - row0[x0]) * sx;
            const float b = row1[x0] + (row1[x1] - row1[x0]) * sx;
            sum += o.amplitude * (a + (b - a) * sy);
        }
        return sum * scale_;
    }

private:
    struct Octave {
        int cu, cv;
        float amplitude;
        std::vector<float> lattice;
    };
    // C++ % keeps the sign of i, so -1 % 4 is -1, which this turns into 3.
    static int Wrap(int i, int n) {
        i %= n;
        return i < 0 ? i + n : i;
    }
    std::vector<Octave> octaves_;
    float scale_ = 1.0f;
};

// Henyey-Greenstein phase, 1 for isotropic scattering.
float Phase(float g, float cosAngle) {
    // Without the 1/(4 pi) factor: with g = 0.6 this gives 10 looking toward the light (cosAngle
    // 1) and about 0.156 looking away.
    const float denom = 1.0f + g * g - 2.0f * g * cosAngle;
    return (1.0f - g * g) / (denom * std::sqrt(denom));
}

// Distance along a ray from the ground to the altitude h over a curved earth;
// the ray leaves at elevation sine dy.
float ShellDistance(float dy, float h) {
    // Solves AltitudeAt(dy, t) = h for t in a form that stays finite at dy = 0: there t = sqrt(2 R
    // h), about 113 km for h = 1000 m, while straight up (dy = 1) t = h.
    const float k = (1.0f - dy * dy) / static_cast<float>(2.0 * kEarthRadius);
    return 2.0f * h / (dy + std::sqrt(dy * dy + 4.0f * k * h));
}

// Height above the ground at distance t along the ray, to second order in t.
float AltitudeAt(float dy, float t) {
    return t * dy + t * t * (1.0f - dy * dy) / static_cast<float>(2.0 * kEarthRadius);
}

// Rec. 709 weights for linear sRGB.
float Luminance(Vec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

// Layer for the types that have no class of their own; it only passes its type to CloudLayer.
class OtherCloudLayer final : public CloudLayer {
public:
    explicit OtherCloudLayer(CloudType type) : CloudLayer(type) {}
};

}  // namespace

// The shape picks the map pattern, the tracing method and the dimming rule.
CloudLayer::CloudLayer(CloudType type) : type_(type) {
    switch (type) {
        case CloudType::CirroCumulus:
        case CloudType::Cirrus: shape_ = Shape::Wisps; break;
        case CloudType::Stratus:
        case CloudType::Stratocumulus: shape_ = Shape::Sheet; break;
        default: shape_ = Shape::Heaps; break;
    }
}

// Codes 1 to 4 get their own classes, 0, 5 and 6 are cast straight to CloudType, and any other
// code gives nullptr.
std::unique_ptr<CloudLayer> CreateCloudLayer(int type) {
    switch (type) {
        case 1: return std::make_unique<CirrusCloudLayer>();
        case 2: return std::make_unique<StratusCloudLayer>();
        case 3: return std::make_unique<CumulusMediocrisCloudLayer>();
        case 4: return std::make_unique<CumulusCongestusCloudLayer>();
        case 0:
        case 5:
        case 6: return std::make_unique<OtherCloudLayer>(static_cast<CloudType>(type));
        default: return nullptr;
    }
}

namespace {

// The maps of the layers seeded last in this process: a new renderer for the same
// sky (Reload) seeds the same layers again, and a map takes a good part of a second.
class SeededMaps {
public:
    // Every input that shapes the map; the defaulted == compares all members, so even a small
    // coverage change misses the cache.
    struct Key {
        CloudType type;
        std::uint32_t seed;
        double length, width, coverage;
        bool operator==(const Key&) const = default;
    };
    struct Maps {
        std::vector<float> map;
        std::vector<std::uint8_t> occupied;
    };

    // A linear search over at most two entries; the vectors are copied out, so the caller owns its
    // map.
    bool Find(const Key& key, std::vector<float>& map, std::vector<std::uint8_t>& occupied) {
        std::lock_guard guard(lock_);
        for (const auto& [k, maps] : kept_) {
            if (!(k == key)) continue;
            map = maps.map;
            occupied = maps.occupied;
            return true;
        }
        return false;
    }

    void Keep(const Key& key, const std::vector<float>& map, const std::vector<std::uint8_t>& occupied) {
        std::lock_guard guard(lock_);
        // When full the oldest entry is dropped; Find does not reorder entries, so a hit does not
        // keep one longer.
        if (kept_.size() == kKept) kept_.erase(kept_.begin());
        kept_.push_back({key, Maps{map, occupied}});
    }

    static SeededMaps& Instance() {
        static SeededMaps* maps = new SeededMaps;  // never destroyed: layers may outlive statics
        return *maps;
    }

private:
    static constexpr std::size_t kKept = 2;  // the layers of one preset
    std::mutex lock_;
    std::vector<std::pair<Key, Maps>> kept_;
};

}  // namespace

bool CloudLayer::SeedClouds(const Atmosphere& atmosphere, const std::atomic<bool>* stop) {
    const auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
    const Style style = StyleOf(type_);
    // Mixing the layer type into the sky's seed gives two layers of one sky different patterns;
    // the + 1 lets type 0 change the seed too.
    const std::uint32_t seed = Hash(atmosphere.RandomSeed() ^ (0x9E3779B9U * (static_cast<std::uint32_t>(type_) + 1)));
    // The 1 m floor keeps the scales and cell counts finite and positive.
    const double length = std::max(length_, 1.0), width = std::max(width_, 1.0);
    // For example a 30000 m layer of CirroCumulus (1500 m features) has 20 cells across at the
    // first octave.
    const int cellsU = std::max(1, static_cast<int>(std::lround(length / style.featureSize)));
    const int cellsV = std::max(1, static_cast<int>(std::lround(width / style.featureSize)));
    cosRotation_ = static_cast<float>(std::cos(rotation_));
    sinRotation_ = static_cast<float>(std::sin(rotation_));

    const int n = kMapSize;
    // Maps metres onto cell positions 0 to n - 1: 30000 m gives 2047 / 30000, about 0.068 cells
    // per metre. These are set before the cache lookup because a hit needs them too.
    scaleU_ = static_cast<float>((n - 1) / length);
    scaleV_ = static_cast<float>((n - 1) / width);
    const SeededMaps::Key key{type_, seed, length, width, coverage_};
    if (SeededMaps::Instance().Find(key, map_, occupied_)) {
        mapSize_ = n;
        return true;
    }

    // Zero while the map is being built, so Trace returns nothing until it is complete.
    mapSize_ = 0;
    map_.assign(static_cast<std::size_t>(n) * n, 0.0f);
    // Rows are independent, so they are filled in parallel. A stopped run cannot break out of an
    // OpenMP loop, so it skips the remaining rows. Each value is taken at a cell centre.
    auto fill = [this, n, &stopped](const auto& valueAt) {
#pragma omp parallel for schedule(static)
        for (int row = 0; row < n; ++row) {
            if (stopped()) continue;
            for (int col = 0; col < n; ++col)
                map_[static_cast<std::size_t>(row) * n + col] = valueAt((col + 0.5f) / n, (row + 0.5f) / n);
        }
    };
    if (shape_ == Shape::Wisps) {
        // Long curved streaks: ridged noise stretched along the layer's east
        // axis, bent by a broader warp, gathered into patches.
        const FractalNoise warp(std::max(1, cellsU / 2), std::max(1, cellsV / 2), 4, 0.5f, seed + 1);
        // A quarter of the cells along u and three times as many along v stretch the streaks along
        // the u axis.
        const FractalNoise streaks(std::max(1, cellsU / 4), cellsV * 3, style.octaves - 2, 0.55f, seed + 2);
        const FractalNoise patches(std::max(1, cellsU / 6), std::max(1, cellsV / 6), 4, 0.5f, seed + 3);
        fill([&](float u, float v) {
            // 1 - |2n - 1| peaks where the noise crosses 0.5; the warp shifts v by up to 0.04 of
            // the layer's width, which bends the streaks.
            const float ridge = 1.0f - std::fabs(2.0f * streaks(u, v + 0.08f * (warp(u, v) - 0.5f)) - 1.0f);
            const float ridge2 = ridge * ridge;
            // The sixth power narrows each ridge to a thin line; the patch mask hides streaks
            // where the patch noise is below 0.45 and shows them fully above 0.75.
            return ridge2 * ridge2 * ridge2 * Smoothstep(0.45f, 0.75f, patches(u, v));
        });
    } else {
        // A higher gain for sheets keeps more fine detail in their texture.
        const FractalNoise body(cellsU, cellsV, style.octaves, shape_ == Shape::Sheet ? 0.55f : 0.5f, seed);
        fill([&](float u, float v) { return body(u, v); });
    }
    // A stopped run leaves an empty map, mapSize_ stays 0, and nothing is cached.
    if (stopped()) {
        map_ = {};
        return false;
    }

    // Threshold at the quantile that leaves `coverage` of the area clouded.
    const float lo = *std::min_element(map_.begin(), map_.end());
    const float hi = *std::max_element(map_.begin(), map_.end());
    // Wisps are seeded at 0.7 of the asked coverage, e.g. 0.5 becomes 0.35.
    const double wanted = std::clamp(shape_ == Shape::Wisps ? 0.7 * coverage_ : coverage_, 0.0, 1.0);
    float threshold = hi;
    // With no coverage or a flat map the threshold stays at hi, so every value clamps to zero
    // below.
    if (wanted > 0.0 && hi > lo) {
        constexpr int kBins = 4096;
        std::vector<std::size_t> histogram(kBins, 0);
        const float scale = (kBins - 1) / (hi - lo);
        // Bins run from 0 for lo to exactly 4095 for hi.
        for (float value : map_) ++histogram[static_cast<std::size_t>((value - lo) * scale)];
        const auto keep = static_cast<std::size_t>(wanted * map_.size());
        std::size_t above = 0;
        int bin = kBins - 1;
        while (bin > 0 && above + histogram[bin] <= keep) above += histogram[bin--];
        threshold = lo + bin / scale;
    }
    // Rescales so hi maps to 1; the 1e-6 floor avoids division by zero when threshold equals hi.
    const float range = std::max(hi - threshold, 1e-6f);
    // Zeroes the whole map when no coverage is wanted.
    const float keep = wanted > 0.0 ? 1.0f : 0.0f;
#pragma omp parallel for schedule(static)
    for (int row = 0; row < n; ++row) {
        // Clouds thin out toward the edges of the layer rather than stop.
        const float v = (row + 0.5f) / n;
        for (int col = 0; col < n; ++col) {
            const float u = (col + 0.5f) / n;
            // 0 at the border, rising to 1 at 8% of the map inward: u = 0.04 gives 0.5.
            const float edge = Smoothstep(0.0f, 0.08f, std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v)));
            float& value = map_[static_cast<std::size_t>(row) * n + col];
            value = std::clamp((value - threshold) / range, 0.0f, 1.0f) * edge * keep;
        }
    }

    // Which blocks of the map hold any cloud (with a one-cell margin, as the
    // interpolation reaches into the next cell): marching skips the rest.
    occupied_.assign(static_cast<std::size_t>(kCoarseSize) * kCoarseSize, 0);
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            if (map_[static_cast<std::size_t>(row) * n + col] <= 0.0f) continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Clamping keeps the margin inside the map; a block index is cell / 8, so
                    // column 17 falls in block 2.
                    const int r = std::clamp(row + dy, 0, n - 1) / kCoarseCell;
                    const int c = std::clamp(col + dx, 0, n - 1) / kCoarseCell;
                    occupied_[static_cast<std::size_t>(r) * kCoarseSize + c] = 1;
                }
        }
    // Set only after the map and the occupancy grid are both complete.
    mapSize_ = n;
    SeededMaps::Instance().Keep(key, map_, occupied_);
    return true;
}

// Offsets from the layer's centre (east_, south_) are rotated by rotation_ and scaled, so the
// centre lands at 1023.5. True only below n - 1, where Sample still has a next column and row to
// read.
inline bool CloudLayer::ToMap(float east, float south, float& fx, float& fy) const {
    const float x = east - static_cast<float>(east_), z = south - static_cast<float>(south_);
    fx = (cosRotation_ * x + sinRotation_ * z) * scaleU_ + 0.5f * (mapSize_ - 1);
    fy = (-sinRotation_ * x + cosRotation_ * z) * scaleV_ + 0.5f * (mapSize_ - 1);
    return fx >= 0.0f && fy >= 0.0f && fx < mapSize_ - 1.0f && fy < mapSize_ - 1.0f;
}

// Expects coordinates already inside the map, as ToMap and TraceHeaps check.
inline bool CloudLayer::Occupied(float fx, float fy) const {
    const int c = static_cast<int>(fx) >> kCoarseShift, r = static_cast<int>(fy) >> kCoarseShift;
    return occupied_[static_cast<std::size_t>(r) * kCoarseSize + c] != 0;
}

// Plain bilinear interpolation; it reads one cell right and one below, so fx and fy must be under
// mapSize_ - 1.
inline float CloudLayer::Sample(float fx, float fy) const {
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const float tx = fx - x0, ty = fy - y0;
    const float* p = &map_[static_cast<std::size_t>(y0) * mapSize_ + x0];
    const float a = p[0] + (p[1] - p[0]) * tx;
    const float b = p[mapSize_] + (p[mapSize_ + 1] - p[mapSize_]) * tx;
    return a + (b - a) * ty;
}

float CloudLayer::MapAt(float east, float south) const {
    float fx, fy;
    return ToMap(east, south, fx, fy) ? Sample(fx, fy) : 0.0f;
}

// Rays at or below the horizon never meet the layer, and an empty map or zero coverage has nothing
// to show.
CloudSample CloudLayer::Trace(Vec3 dir, const CloudLighting& lighting, float jitter) const {
    if (mapSize_ == 0 || dir.y <= 0.0f || coverage_ <= 0.0) return {};
    if (shape_ == Shape::Heaps && volumetric_ && thickness_ > 1.0) return TraceHeaps(dir, lighting, jitter);
    return TraceFlat(dir, lighting);
}

CloudSample CloudLayer::TraceFlat(Vec3 dir, const CloudLighting& lighting) const {
    // Slant distance to the layer's base: about 113 km for a 1000 m base along the horizon.
    const float t = ShellDistance(dir.y, static_cast<float>(baseAltitude_));
    const float amount = MapAt(t * dir.x, t * dir.z);
    if (amount <= 0.0f) return {};
    // Distant cloud fades with a 90 km e-folding length: at 113 km only about 0.28 of alpha is
    // left.
    const float fade = std::exp(-t / 90000.0f);
    const float sunPhase = Phase(0.6f, Dot(dir, lighting.sunDirection));
    const float moonPhase = Phase(0.6f, Dot(dir, lighting.moonDirection));
    float alpha;
    Vec3 radiance;
    if (shape_ == Shape::Wisps) {
        alpha = std::clamp(WispOpacity(), 0.0f, 1.0f) * 0.45f * amount;
        radiance = lighting.sunRadiance * (0.45f + 0.5f * sunPhase) * 0.8f +
                   lighting.moonRadiance * (0.45f + 0.5f * moonPhase) * 0.8f + lighting.ambient * 0.7f;
    } else {
        // A sheet seen from below: light that made it through, brighter toward
        // the sun and where the sheet is thin.
        const float depth = (StyleOf(type_).extinction + static_cast<float>(thickness_) / 20.0f) * amount;
        alpha = 1.0f - std::exp(-depth);
        const float through = 0.8f * std::exp(-0.7f * depth) + 0.12f;
        radiance = lighting.sunRadiance * (through * (0.3f + 0.5f * sunPhase)) +
                   lighting.moonRadiance * (through * (0.3f + 0.5f * moonPhase)) +
                   lighting.ambient * (0.5f + 0.4f * (1.0f - amount));
    }
    alpha *= fade;
    // Radiance is returned premultiplied by alpha.
    return {radiance * alpha, alpha};
}

// Each map cell stands for a dome from the base up to thickness * amount^domeExponent; the ray is
// marched from the base shell to the top shell, and only samples inside a dome add cloud.
CloudSample CloudLayer::TraceHeaps(Vec3 dir, const CloudLighting& lighting, float jitter) const {
    const Style style = StyleOf(type_);
    const float base = static_cast<float>(baseAltitude_);
    const float thickness = static_cast<float>(thickness_);
    const float t0 = ShellDistance(dir.y, base);
    const float t1 = ShellDistance(dir.y, base + thickness);
    if (t1 <= t0) return {};

    // Map coordinates run linearly along the ray.
    const float half = 0.5f * (mapSize_ - 1), limit = mapSize_ - 1.0f;
    const float ex = -static_cast<float>(east_), sz = -static_cast<float>(south_);
    // Map coordinates are linear in east and south, which grow as t * dir, so fx = fxAt0 + fxPerT
    // * t.
    const float fxPerT = (cosRotation_ * dir.x + sinRotation_ * dir.z) * scaleU_;
    const float fyPerT = (-sinRotation_ * dir.x + cosRotation_ * dir.z) * scaleV_;
    const float fxAt0 = (cosRotation_ * ex + sinRotation_ * sz) * scaleU_ + half;
    const float fyAt0 = (-sinRotation_ * ex + cosRotation_ * sz) * scaleV_ + half;
    const float cellsPerMetre = std::max(std::fabs(fxPerT), std::fabs(fyPerT));
    // Fine steps of at most two map cells, and at least 24 through a thin slab.
    const float dt = std::max(std::min((t1 - t0) / 24.0f, 2.0f / std::max(cellsPerMetre, 1e-6f)), 1.0f);

    const float sigma0 = style.extinction;
    const float phase = 0.55f + 0.45f * Phase(0.6f, Dot(dir, lighting.sunDirection));
    // The sun is the direct light only when it is over 100 times brighter than the moon; otherwise
    // moon and ambient light depend only on height in the dome.
    const bool sunLit = Luminance(lighting.sunRadiance) > 100.0f * Luminance(lighting.moonRadiance);
    // 150 m toward the sun, in map cells.
    Vec3 sunFlat{lighting.sunDirection.x, 0.0f, lighting.sunDirection.z};
    const float sunFlatLen = Length(sunFlat);
    // With the sun overhead the flat direction has no length, and the sideways look stays at the
    // sample itself.
    sunFlat = sunFlatLen > 1e-4f ? sunFlat * (150.0f / sunFlatLen) : Vec3{};
    const float asideX = (cosRotation_ * sunFlat.x + sinRotation_ * sunFlat.z) * scaleU_;
    const float asideY = (-sinRotation_ * sunFlat.x + cosRotation_ * sunFlat.z) * scaleV_;
    // The 0.15 floor keeps the slant path toward a low sun at most about 6.7 times the height
    // above the sample.
    const float sunRise = std::max(lighting.sunDirection.y, 0.15f);

    float transmittance = 1.0f;
    Vec3 radiance;
    float first = -1.0f;  // where the ray first met cloud
    float t = t0 + dt * jitter;
    // At most 160 steps, and the march stops once less than 3% of the light behind still gets
    // through.
    for (int budget = 160; t < t1 && transmittance > 0.03f && budget > 0; --budget) {
        const float fx = fxAt0 + fxPerT * t, fy = fyAt0 + fyPerT * t;
        // Stops at the first sample outside the map, where Sample could not be read.
        if (!(fx >= 0.0f && fy >= 0.0f && fx < limit && fy < limit)) break;  // past the layer's edge
        if (!Occupied(fx, fy)) {
            // Jump to where the ray leaves this empty block of the map.
            const float cx = static_cast<float>((static_cast<int>(fx) >> kCoarseShift) << kCoarseShift);
            const float cy = static_cast<float>((static_cast<int>(fy) >> kCoarseShift) << kCoarseShift);
            float leave = 1e30f;
            // The smallest per-axis distance to the empty block's far edge is where the ray leaves
            // the block.
            if (fxPerT > 1e-9f) leave = std::min(leave, (cx + kCoarseCell - fx) / fxPerT);
            if (fxPerT < -1e-9f) leave = std::min(leave, (cx - fx) / fxPerT);
            if (fyPerT > 1e-9f) leave = std::min(leave, (cy + kCoarseCell - fy) / fyPerT);
            if (fyPerT < -1e-9f) leave = std::min(leave, (cy - fy) / fyPerT);
            // The extra part of dt pushes the next sample past the block boundary so it is not
            // tested against the same empty block again.
            t += std::max(leave, 0.0f) + (0.05f + jitter) * dt;
            continue;
        }
        const float amount = Sample(fx, fy);
        // Height is taken at the sample's own t, before the step forward.
        const float h = AltitudeAt(dir.y, t) - base;
        t += dt;
        if (amount <= 0.0f) continue;
        // Mediocris (exponent 0.5) takes the cheaper sqrt: amount 0.25 reaches half the thickness,
        // while Congestus (0.4) reaches about 0.57 of it.
        const float top = thickness * (style.domeExponent == 0.5f ? std::sqrt(amount) : std::pow(amount, style.domeExponent));
        if (h >= top || h < 0.0f) continue;
        // Density tapers to zero at the dome's top over a rim of 0.2 * top + 1 m, and rises from
        // 0.3 at the base to full at 21 m.
        const float sigma = sigma0 * Clamp01((top - h) / (0.2f * top + 1.0f)) * Clamp01(h / 30.0f + 0.3f);
        const float heightFraction = h / top;
        // t has already been advanced, so t - dt is this sample's distance.
        if (first < 0.0f) first = t - dt;

        float direct = 0.0f;
        if (sunLit) {
            // Vertical distance to the dome top stretched along the sun's slope, at most 600 m.
            float path = std::min((top - h) / sunRise, 600.0f);
            // Open air a little way toward the sun lights the cloud's side.
            const float ax = fx + asideX, ay = fy + asideY;
            const bool inside = ax >= 0.0f && ay >= 0.0f && ax < limit && ay < limit;
            const float asideTop = inside ? thickness * std::sqrt(Sample(ax, ay)) : 0.0f;
            // Where the dome 150 m sunward is more than 40 m lower than this sample, the path
            // shrinks to at most 40 m, with a smooth blend within 40 m either side.
            path += (std::min(path, 40.0f) - path) * Smoothstep(-40.0f, 40.0f, h - asideTop);
            // Forward scattering brightens only light that crossed little cloud:
            // backlit heaps keep dark cores and bright rims.
            direct = 0.85f * std::exp(-sigma0 * 0.5f * path) * phase + 0.07f + 0.25f * heightFraction;
        }
        const Vec3 light = lighting.sunRadiance * direct +
                           lighting.moonRadiance * (0.3f + 0.7f * heightFraction) +
                           lighting.ambient * (0.3f + 0.7f * heightFraction);
        // Beer-Lambert absorption over one step, composited front to back.
        const float a = 1.0f - std::exp(-sigma * dt);
        radiance += light * (0.95f * transmittance * a);
        transmittance *= 1.0f - a;
    }
    if (first < 0.0f) return {};
    // Far clouds fade into the air in front of them.
    const float alpha = (1.0f - transmittance) * std::exp(-first / 40000.0f);
    // Scales the radiance by the same fade as alpha so the sample stays premultiplied.
    const float keep = alpha / (1.0f - transmittance);
    return {radiance * keep, alpha};
}

// Share of sunlight the layer takes away: heaps at coverage 0.5 give 0.45, and a sheet of depth 5
// gives about 0.95 times the coverage.
float CloudLayer::SunDimming() const {
    const float cover = static_cast<float>(std::clamp(coverage_, 0.0, 1.0));
    switch (shape_) {
        case Shape::Wisps: return 0.15f * cover * std::clamp(WispOpacity(), 0.0f, 1.0f);
        case Shape::Sheet: {
            const float depth = StyleOf(type_).extinction + static_cast<float>(thickness_) / 20.0f;
            return cover * (1.0f - std::exp(-0.6f * depth));
        }
        case Shape::Heaps: return 0.9f * cover;
    }
    return 0.0f;
}

}  // namespace vl::sky
