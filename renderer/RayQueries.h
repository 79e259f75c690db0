#pragma once
// Ray casting against the committed render scene. Packet queries work on the 64
// lanes of a packet, given as planes of 64 values, and cast them as the scene's
// vector path does (RenderScene::Path, RayGroupWidth): in four 4 x 4 groups of 16
// on AVX-512, eight 2 x 4 groups of 8 on AVX2, one ray at a time on the baseline.
// Which Embree call and which lane code serve a path is decided in one place
// (RayQueries.cpp). A lane is cast when its selector (geometry id, or shadow mask)
// is not negative; other lanes are left untouched.
//
// Occlusion rays pass through translucent and alpha-textured surfaces: the
// occlusion filter installed on every mesh that has such surfaces (and on every
// billboard's copy turned to the sun) lowers a per-ray transmittance, which lives
// in the query's intersect context, and lets the ray go on until it falls below
// 0.01.
//
// The packet queries take no lock: the render thread commits the scene before a
// pass starts and not while one runs. CastCollisionRay holds the scene's query
// lock, so it may run on any thread while frames render.

#include "renderer/Mesh.h"
#include "renderer/RayPacket.h"

#include <embree3/rtcore.h>

#include <type_traits>

namespace vl {

class RenderScene;

// Three planes of a lane vector (x, y, z).
struct LanePlanes {
    const float* x;
    const float* y;
    const float* z;
};

// Where intersection results go. t, the hit point, u, v and the face normal are
// written for hits only; the geometry id is kNoHit for a miss, and also selects the
// lanes to cast. The face normal is the hit triangle's by its winding,
// (v1 - v0) x (v2 - v0), not unit.
struct LaneHits {
    float* t;
    float* hitX;
    float* hitY;
    float* hitZ;
    float* u;
    float* v;
    int* geometryIds;
    int* primitiveIds;
    float* faceX;
    float* faceY;
    float* faceZ;
};

// A packet's planes as the hits of its lanes.
inline LaneHits HitsOf(RayPacket& p) {
    return {p.t, p.hitX, p.hitY, p.hitZ, p.hitU, p.hitV, p.geometryId, p.primitiveId, p.faceX, p.faceY, p.faceZ};
}

// Where occlusion results go: the shadow mask selects the lanes to cast and
// becomes kLaneOn for a lit lane (whose light colour is scaled by the
// transmittance) and kLaneOff for an occluded one.
struct LaneShadows {
    int* shadowMask;
    float* lightR;
    float* lightG;
    float* lightB;
};

// Lane of slot k (0..7) of 8-wide group g (0..7): two rows of four lanes.
constexpr int PacketGroupLane(int group, int slot) {
    const int base = 16 * (group / 2) + 4 * (group % 2);
    return slot < 4 ? base + slot : base + 8 + (slot - 4);
}
// Lane of slot k (0..15) of 16-wide group g (0..3): four rows of four lanes.
constexpr int PacketGroupLane16(int group, int slot) {
    return 32 * (group / 2) + 4 * (group % 2) + 8 * (slot / 4) + slot % 4;
}

// Embree's packets of one width (8 or 16) as the wide paths cast them: the ray
// types, the lane of each slot of a group, the ray set-up and the two queries.
template <int Width>
struct WideRays {
    static_assert(Width == 8 || Width == 16);
    using Ray = std::conditional_t<Width == 16, RTCRay16, RTCRay8>;
    using RayHit = std::conditional_t<Width == 16, RTCRayHit16, RTCRayHit8>;
    static constexpr int kGroups = kPacketLanes / Width;

    static constexpr int Lane(int group, int slot) {
        return Width == 16 ? PacketGroupLane16(group, slot) : PacketGroupLane(group, slot);
    }
    // Slot k as every query sets it up: tnear 0, time 0, all mask bits, the given
    // far distance and id.
    static void Fill(Ray& ray, int k, const float origin[3], const float direction[3], float tfar, unsigned id) {
        ray.org_x[k] = origin[0], ray.org_y[k] = origin[1], ray.org_z[k] = origin[2];
        ray.dir_x[k] = direction[0], ray.dir_y[k] = direction[1], ray.dir_z[k] = direction[2];
        ray.tnear[k] = 0.0f;
        ray.tfar[k] = tfar;
        ray.time[k] = 0.0f;
        ray.mask[k] = GeometryMask::kViewRays;
        ray.id[k] = id;
        ray.flags[k] = 0;
    }
    static void Intersect(const int* valid, RTCScene scene, RTCIntersectContext* context, RayHit* rayHit) {
        if constexpr (Width == 16)
            rtcIntersect16(valid, scene, context, rayHit);
        else
            rtcIntersect8(valid, scene, context, rayHit);
    }
    static void Occluded(const int* valid, RTCScene scene, RTCIntersectContext* context, Ray* ray) {
        if constexpr (Width == 16)
            rtcOccluded16(valid, scene, context, ray);
        else
            rtcOccluded8(valid, scene, context, ray);
    }
};

// Rays from one origin (the eye); hit point = origin + (t + offset) x direction.
void IntersectFromEye(const RenderScene& scene, const float origin[3], LanePlanes directions,
                      float offset, const LaneHits& out);
// Rays from per-lane origins.
void IntersectPacket(const RenderScene& scene, LanePlanes origins, LanePlanes directions,
                     float offset, const LaneHits& out);

// Segments from one point to 0.99999 of each lane's vector (not normalised).
void OccludedToPoints(const RenderScene& scene, const float point[3], LanePlanes vectors,
                      const LaneShadows& inOut);
// Rays from per-lane origins along per-lane directions up to farDistance.
void OccludedAlong(const RenderScene& scene, LanePlanes origins, LanePlanes directions,
                   float farDistance, const LaneShadows& inOut);
// The sun's shadow rays: as OccludedAlong without end, past the billboards turned to
// the camera and against their copies turned to the sun (Mesh.h, GeometryMask).
// originIds (or null) names the mesh each lane's ray leaves: a billboard's copy
// never shadows the billboard it stands for, only the rest of the scene.
void OccludedTowardSun(const RenderScene& scene, LanePlanes origins, LanePlanes directions,
                       const int* originIds, const LaneShadows& inOut);

// One ray (pick, walk-mode collision). Miss: geometryId kNoHit and t infinity. Hit:
// ids, t, u, v and hitPoint = origin + (t + offset) x direction. A non-finite
// origin or direction misses. The wide paths cast it as lane 0 of an 8-wide ray.
void CastCollisionRay(const RenderScene& scene, const float origin[3], const float direction[3],
                      float& t, float hitPoint[3], float offset, float uv[2], int& geometryId,
                      int& primitiveId);

// The occlusion filter of every mesh (any width). Its geometry user data is the
// mesh; the scene and the transmittances come with the intersect context.
void OcclusionFilter(const RTCFilterFunctionNArguments* args);

}  // namespace vl
