/*
 * The setters store the given values whole. AddCloudLayer takes ownership of a layer and returns
 * its index in the list, which holds until RemoveAllCloudLayers.
 */
#include "platform/sky/AtmosphericConditions.h"

namespace vl::sky {

void AtmosphericConditions::SetPrecipitation(int type, double rate, double particleSize, double visibility) {
    precipitation_ = {type, rate, particleSize, visibility};
}

int AtmosphericConditions::AddCloudLayer(std::unique_ptr<CloudLayer> layer) {
    if (!layer) return -1;
    layers_.push_back(std::move(layer));
    return static_cast<int>(layers_.size()) - 1;
}

void AtmosphericConditions::SetHaze(Vec3 colour, double density, double extinction) {
    haze_ = {colour, density, extinction};
}

}  // namespace vl::sky
