#pragma once
// The rays one shading step of a tile casts: up to one per texel, gathered first
// and then cast sixteen at a time, so a packet holds neighbouring texels' rays
// in nearly one direction. After the cast, `transmittance` says how much of each
// ray's light arrives: 0 when blocked, 1 when free, between for translucent surfaces.

#include "lightmap/lm/SolverRecords.h"

namespace vl::lm {

struct ShadowRays {
    static constexpr int kCapacity = TileBuffer::kTexels;

    int count = 0;
    int texel[kCapacity];
    float origin[3][kCapacity];
    float direction[3][kCapacity];  // unit
    float tfar[kCapacity];
    float light[3][kCapacity];  // what arrives when nothing is in the way
    float transmittance[kCapacity];

    void Clear() { count = 0; }
    void Add(int k, const float p[3], float dx, float dy, float dz, float far) {
        const int i = count++;
        texel[i] = k;
        origin[0][i] = p[0], origin[1][i] = p[1], origin[2][i] = p[2];
        direction[0][i] = dx, direction[1][i] = dy, direction[2][i] = dz;
        tfar[i] = far;
    }
};

}  // namespace vl::lm
