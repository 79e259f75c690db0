#pragma once
// Lane-wise vector steps over the planes of a ray packet. Every lane loads and
// computes, and the selector only decides what is kept, so each loop compiles to
// vector instructions (a load behind a condition would keep it scalar); lanes
// whose selector is negative keep their values.

#include "renderer/RayPacket.h"

#include <cmath>

namespace vl {

using Plane = float[kPacketLanes];
using IntPlane = int[kPacketLanes];

// v = v / |v| for selected lanes with a length; others unchanged.
inline void NormalizePacketVectors(float* __restrict x, float* __restrict y, float* __restrict z,
                                   const int* __restrict selector) {
    for (int i = 0; i < kPacketLanes; ++i) {
        const float a = x[i], b = y[i], c = z[i];
        const float lengthSquared = a * a + b * b + c * c;
        const bool keep = (selector[i] >= 0) & (lengthSquared > 0.0f);
        const float scale = keep ? 1.0f / std::sqrt(lengthSquared) : 1.0f;
        x[i] = a * scale;
        y[i] = b * scale;
        z[i] = c * scale;
    }
}

// out = a . b for selected lanes.
inline void MaskedDot(const float* __restrict ax, const float* __restrict ay, const float* __restrict az,
                      const float* __restrict bx, const float* __restrict by, const float* __restrict bz,
                      const int* __restrict selector, float* __restrict out) {
    for (int i = 0; i < kPacketLanes; ++i) {
        const float dot = ax[i] * bx[i] + ay[i] * by[i] + az[i] * bz[i];
        const float old = out[i];
        out[i] = selector[i] >= 0 ? dot : old;
    }
}

// d = d - 2 (d . n) n for selected lanes: the mirror image of d in the plane of n.
inline void MaskedReflect(float* __restrict dx, float* __restrict dy, float* __restrict dz,
                          const float* __restrict nx, const float* __restrict ny, const float* __restrict nz,
                          const int* __restrict selector) {
    for (int i = 0; i < kPacketLanes; ++i) {
        const float a = dx[i], b = dy[i], c = dz[i];
        const float u = nx[i], v = ny[i], w = nz[i];
        const float twice = selector[i] >= 0 ? 2.0f * (a * u + b * v + c * w) : 0.0f;
        dx[i] = a - twice * u;
        dy[i] = b - twice * v;
        dz[i] = c - twice * w;
    }
}

// Lanes whose selector is not negative.
inline int CountSelected(const int* __restrict selector) {
    int count = 0;
    for (int i = 0; i < kPacketLanes; ++i) count += selector[i] >= 0 ? 1 : 0;
    return count;
}

inline bool AnySelected(const int* __restrict selector) { return CountSelected(selector) > 0; }

// Per lane, the shortest-arc rotation that takes +z to the unit vector n, as the
// three columns of its matrix (the third column is n itself). A vector opposite
// to +z gets the half turn about x.
struct LaneRotations {
    Plane xx, xy, xz;  // image of +x
    Plane yx, yy, yz;  // image of +y
    Plane zx, zy, zz;  // image of +z

    void From(const float* __restrict nx, const float* __restrict ny, const float* __restrict nz) {
        for (int i = 0; i < kPacketLanes; ++i) {
            const float a = nx[i], b = ny[i], c = nz[i];
            // s blends the general rotation (1) with the half turn (0), arithmetically,
            // so that the loop stays free of branches.
            const float s = c < -0.99999f ? 0.0f : 1.0f;
            const float k = 1.0f / (2.0f - s + s * c);
            const float cross = -k * a * b;
            xx[i] = s * (c + k * b * b) + (1.0f - s);
            xy[i] = s * cross;
            xz[i] = -s * a;
            yx[i] = s * cross;
            yy[i] = s * (c + k * a * a) - (1.0f - s);
            yz[i] = -s * b;
            zx[i] = s * a;
            zy[i] = s * b;
            zz[i] = s * c - (1.0f - s);
        }
    }

    // out = R d, one direction d for all lanes.
    void Rotate(const float d[3], float* __restrict ox, float* __restrict oy, float* __restrict oz) const {
        const float a = d[0], b = d[1], c = d[2];
        for (int i = 0; i < kPacketLanes; ++i) {
            ox[i] = a * xx[i] + b * yx[i] + c * zx[i];
            oy[i] = a * xy[i] + b * yy[i] + c * zy[i];
            oz[i] = a * xz[i] + b * yz[i] + c * zz[i];
        }
    }

    // v = R v, each lane its own vector.
    void RotateEach(float* __restrict vx, float* __restrict vy, float* __restrict vz) const {
        for (int i = 0; i < kPacketLanes; ++i) {
            const float a = vx[i], b = vy[i], c = vz[i];
            vx[i] = a * xx[i] + b * yx[i] + c * zx[i];
            vy[i] = a * xy[i] + b * yy[i] + c * zy[i];
            vz[i] = a * xz[i] + b * yz[i] + c * zz[i];
        }
    }
};

}  // namespace vl
