#pragma once
// Procedural cloud layers of the CPU sky. A layer is set up (altitude,
// thickness, extent, coverage, position, orientation), then seeded: seeding
// builds the layer's coverage map from hashed noise, so one seed always gives
// the same clouds. Drawing traces a view direction through the layer: flat
// layers (cirrus wisps, stratus sheets) in one sample, heaped layers (cumulus)
// by marching through their thickness.
//
// Units are metres; the layer's horizontal frame is the sky's (x east, z south).

#include "platform/sky/SkyMath.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vl::sky {

class Atmosphere;

// Type numbers as callers pass them.
enum class CloudType : int {
    CirroCumulus = 0,
    Cirrus = 1,
    Stratus = 2,
    CumulusMediocris = 3,
    CumulusCongestus = 4,
    Cumulonimbus = 5,
    Stratocumulus = 6,
};

// What lights a cloud, in the sky's radiance units (see ClearSky).
struct CloudLighting {
    Vec3 sunDirection, sunRadiance;
    Vec3 moonDirection, moonRadiance;
    Vec3 ambient;
};

// Radiance already multiplied by alpha.
struct CloudSample {
    Vec3 radiance;
    float alpha = 0.0f;
};

class CloudLayer {
public:
    virtual ~CloudLayer() = default;
    CloudLayer(const CloudLayer&) = delete;
    CloudLayer& operator=(const CloudLayer&) = delete;

    // Volumetric layers are marched through their thickness; flat ones are a
    // textured sheet at their base altitude.
    void SetVolumetric(bool volumetric) { volumetric_ = volumetric; }
    void SetBaseAltitude(double metres) { baseAltitude_ = metres; }
    void SetThickness(double metres) { thickness_ = metres; }
    void SetBaseLength(double metres) { length_ = metres; }  // east-west extent
    void SetBaseWidth(double metres) { width_ = metres; }    // north-south extent
    void SetCoverage(double fraction) { coverage_ = fraction; }
    void SetLayerPosition(double east, double south) { east_ = east; south_ = south; }
    void SetRotation(double radians) { rotation_ = radians; }  // turns the cloud pattern about the vertical

    double BaseAltitude() const { return baseAltitude_; }

    // Builds the coverage map for the current settings; the seed comes from the
    // atmosphere and the layer's type, never from the clock. A set `stop` (looked at
    // row by row: a large layer takes seconds) ends it unseeded, and false.
    bool SeedClouds(const Atmosphere& atmosphere, const std::atomic<bool>* stop = nullptr);
    bool Seeded() const { return mapSize_ > 0; }

    // `jitter` in [0, 1) offsets the march per pixel, so that steps show as
    // fine grain rather than bands.
    CloudSample Trace(Vec3 dir, const CloudLighting& lighting, float jitter) const;

    // Mean fraction of the direct sun that the layer takes away.
    float SunDimming() const;

protected:
    explicit CloudLayer(CloudType type);

    enum class Shape { Wisps, Sheet, Heaps };
    virtual float WispOpacity() const { return 0.6f; }

private:
    // Map coordinates (in cells) of a point of the layer; false outside it.
    bool ToMap(float east, float south, float& fx, float& fy) const;
    bool Occupied(float fx, float fy) const;
    float Sample(float fx, float fy) const;
    float MapAt(float east, float south) const;
    CloudSample TraceFlat(Vec3 dir, const CloudLighting& lighting) const;
    CloudSample TraceHeaps(Vec3 dir, const CloudLighting& lighting, float jitter) const;

    CloudType type_;
    Shape shape_;
    bool volumetric_ = false;
    double baseAltitude_ = 1000.0;
    double thickness_ = 0.0;
    double length_ = 10000.0;
    double width_ = 10000.0;
    double coverage_ = 0.5;
    double east_ = 0.0;
    double south_ = 0.0;
    double rotation_ = 0.0;

    // Seeded state: cloud amount 0..1 per map cell over the extent.
    int mapSize_ = 0;
    std::vector<float> map_;
    std::vector<std::uint8_t> occupied_;
    float cosRotation_ = 1.0f, sinRotation_ = 0.0f;
    float scaleU_ = 0.0f, scaleV_ = 0.0f;  // map cells per metre
};

class CirrusCloudLayer final : public CloudLayer {
public:
    CirrusCloudLayer() : CloudLayer(CloudType::Cirrus) {}
    double wispOpacity = 0.6;  // how opaque the densest wisps are, 0..1

private:
    float WispOpacity() const override { return static_cast<float>(wispOpacity); }
};

class StratusCloudLayer final : public CloudLayer {
public:
    StratusCloudLayer() : CloudLayer(CloudType::Stratus) {}
};

class CumulusMediocrisCloudLayer final : public CloudLayer {
public:
    CumulusMediocrisCloudLayer() : CloudLayer(CloudType::CumulusMediocris) {}
};

class CumulusCongestusCloudLayer final : public CloudLayer {
public:
    CumulusCongestusCloudLayer() : CloudLayer(CloudType::CumulusCongestus) {}
};

// A layer of the given type number (0 to 6); null for any other number.
std::unique_ptr<CloudLayer> CreateCloudLayer(int type);

}  // namespace vl::sky
