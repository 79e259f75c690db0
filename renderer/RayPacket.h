#pragma once
// 64 rays (one 8x8 tile) as planes of 64 values, and the per-worker packet pools.

#include <cstddef>
#include <memory>
#include <vector>

namespace vl {

constexpr int kPacketLanes = 64;
constexpr int kMaxWorkers = 32;
constexpr int kPacketsPerWorker = 1024;

// Lane codes of the packet's int planes. A lane's flag is negative for "no" and
// not negative for "yes", so that any of these planes can serve as the selector of
// the lane steps (PacketMath.h) and ray queries (RayQueries.h), and masks combine
// with & and | without a branch per lane.
//
// geometryId: the hit mesh, or kNoHit for a miss or a lane that is not traced.
// shadowMask: kLaneOn for a lane whose light arrives (set before the shadow ray as
//   "cast this lane", left by it when nothing blocks), kLaneOff otherwise.
// diffuseKind, specularKind: kHasTerm when the material has the diffuse term (its
//   diffuse factor above 0.02) or the highlight (its exponent above 0.05).
// reflectionKind: kMirrorReflection, or a glossy code that sweeps the reflection
//   cone GlossySweeps(code) times (the more reflective the material, the more).
// transparencyKind: kRefracting for a material that is not opaque, kCutOut for an
//   opaque material whose texture's alpha lets light through.
// throughCutOuts: in a transmitted packet, kLaneOn for a lane whose ray has passed
//   nothing but cut-outs since the eye: for the Quick and SunOnly passes its hit is
//   still the first surface (a hole is not one).
// Every kind is kLaneOff for a lane without a hit or without that term.
constexpr int kNoHit = -1;
constexpr int kLaneOff = -1;
constexpr int kLaneOn = 0;
constexpr int kHasTerm = 1;
constexpr int kMirrorReflection = 1;
constexpr int kGlossyOneSweep = 2;     // the lowest glossy code
constexpr int kGlossyThreeSweeps = 4;  // reflectance above 0.21
constexpr int kGlossySixSweeps = 7;    // reflectance above 0.51
constexpr int kRefracting = 1;
constexpr int kCutOut = 2;

constexpr bool IsGlossy(int reflectionKind) { return reflectionKind >= kGlossyOneSweep; }
constexpr int GlossySweeps(int reflectionKind) { return reflectionKind - 1; }

// Lanes of a primary packet run row by row: lane = 8 x row + column within the tile.
struct alignas(64) RayPacket {
    using Plane = float[kPacketLanes];
    using IntPlane = int[kPacketLanes];

    Plane colorR, colorG, colorB;
    Plane dirX, dirY, dirZ;
    Plane hitU, hitV;  // barycentric weights of vertices 1 and 2
    // The hit triangle's own normal by its winding (Embree's, not unit): its front
    // is the side it points to. The side a ray meets is chosen by it.
    Plane faceX, faceY, faceZ;
    Plane normalX, normalY, normalZ;
    Plane texU, texV;
    Plane lightMapU, lightMapV;
    Plane hitX, hitY, hitZ;  // 0.1 units before the surface
    Plane lightR, lightG, lightB;
    Plane lightVecX, lightVecY, lightVecZ;
    Plane diffuseR, diffuseG, diffuseB;
    Plane specularR, specularG, specularB;
    Plane reflectedX, reflectedY, reflectedZ;
    Plane lightMapR, lightMapG, lightMapB;
    Plane t;  // hit distance; also marks lanes to trace
    Plane pathLength;
    Plane viewCosine;
    Plane lightCosine;
    Plane inverseSquaredDistance;
    Plane spotFactor;
    Plane diffuseFactor;
    Plane exponent;
    Plane throughput;
    Plane reflectance;
    Plane opacity;
    Plane indexRatioNumerator;
    Plane mediumIndex;           // index of the medium the ray runs in
    Plane refractedMediumIndex;  // index beyond the surface, for a refracting lane

    // Lane codes above.
    IntPlane geometryId;
    IntPlane primitiveId;
    IntPlane diffuseKind;
    IntPlane specularKind;
    IntPlane shadowMask;
    IntPlane specularMask;
    IntPlane reflectionKind;
    IntPlane transparencyKind;
    IntPlane lightMapPage;
    IntPlane throughCutOuts;
};

// Packets are allocated once; worker k owns packets k x perWorker to (k + 1) x perWorker - 1
// and takes and returns them only on its own list, so no list is shared between threads.
class RayPacketPool {
public:
    // False when the memory could not be had; the pool is then empty.
    bool Allocate(int workers, int perWorker = kPacketsPerWorker);
    void Free();
    // Refills every worker's list with all of its packets.
    void Reset();

    bool Empty() const { return packets_ == nullptr; }
    int Workers() const { return workers_; }

    // Null when the worker's list is exhausted.
    RayPacket* Take(int worker) {
        auto& list = lists_[worker].packets;
        if (list.empty()) return nullptr;
        RayPacket* packet = list.back();
        list.pop_back();
        return packet;
    }
    void Return(int worker, RayPacket* packet) { lists_[worker].packets.push_back(packet); }
    std::size_t Available(int worker) const { return lists_[worker].packets.size(); }

private:
    struct AlignedDelete {
        void operator()(RayPacket* p) const;
    };
    std::unique_ptr<RayPacket, AlignedDelete> packets_;
    int workers_ = 0;
    int perWorker_ = 0;
    // A cache line of its own per worker: a list changes with every packet taken,
    // and lists sharing a line would make the workers wait for each other.
    struct alignas(64) WorkerList {
        std::vector<RayPacket*> packets;
    };
    WorkerList lists_[kMaxWorkers];
};

}  // namespace vl
