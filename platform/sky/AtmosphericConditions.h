#pragma once
// The weather and the moment the CPU sky shows: local time, place, haze,
// precipitation and the cloud layers it owns.

#include "platform/sky/ClearSky.h"
#include "platform/sky/CloudLayer.h"
#include "platform/sky/LocalTime.h"

#include <memory>
#include <vector>

namespace vl::sky {

struct Precipitation {
    int type = 0;  // 0 none
    double rate = 0.0;
    double particleSize = -1.0;  // -1: the default
    double visibility = -1.0;    // -1: the default
};

class AtmosphericConditions {
public:
    // Recorded as given; the CPU sky draws no rain or snow.
    void SetPrecipitation(int type, double rate, double particleSize, double visibility);
    const Precipitation& GetPrecipitation() const { return precipitation_; }

    // Returns the layer's handle, its position in CloudLayers(); -1 for no layer.
    int AddCloudLayer(std::unique_ptr<CloudLayer> layer);
    void RemoveAllCloudLayers() { layers_.clear(); }
    const std::vector<std::unique_ptr<CloudLayer>>& CloudLayers() const { return layers_; }

    // Clouds here never drift, so there is no wind to keep.
    void RemoveAllWind() {}

    void SetTime(const LocalTime& time) { time_ = time; }
    const LocalTime& GetTime() const { return time_; }
    void SetLocation(const Location& location) { location_ = location; }
    const Location& GetLocation() const { return location_; }

    // Haze over the whole view: colour, density (0 for none) and extinction
    // per unit density along one air mass.
    void SetHaze(Vec3 colour, double density, double extinction);
    const Haze& GetHaze() const { return haze_; }

private:
    Precipitation precipitation_;
    std::vector<std::unique_ptr<CloudLayer>> layers_;
    LocalTime time_;
    Location location_;
    Haze haze_;
};

}  // namespace vl::sky
