#include "renderer/RayQueries.h"

#include "common/MaterialWord.h"

#include "renderer/LaneLoops.h"
#include "renderer/RenderScene.h"
#include "renderer/TextureSampling.h"
#include "renderer/WideLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace vl {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr int kLanes = kPacketLanes;
// The widest packet a query casts at once.
constexpr int kMaxWidth = 16;
// Occlusion segments stop just short of the point they test.
constexpr float kSegmentEnd = 0.99999f;
// Below this transmittance an occlusion ray counts as blocked.
constexpr float kOpaqueBelow = 0.01f;
constexpr std::uint32_t kContextTag = 0x564c4f43;  // marks our own context
constexpr int kRememberedHits = 16;

// The intersect context of an occlusion query: Embree hands it to the filters,
// which keep each ray's transmittance here (indexed by the ray's id) together
// with the surfaces already counted, so that one pane met twice (a triangle met
// again, or the shared edge of two triangles) lowers the light only once.
struct OcclusionContext {
    RTCIntersectContext base;  // first member: the filter receives its address
    std::uint32_t tag;
    const RenderScene* scene;
    float transmittance[kMaxWidth];
    // The mesh each ray leaves (its shading hit), or kNoHit: a billboard's copy
    // turned to the sun does not shadow its own billboard.
    int origin[kMaxWidth];
    struct Counted {
        unsigned geomID;
        unsigned primID;
        float t;
    };
    Counted counted[kMaxWidth][kRememberedHits];
    int countedSize[kMaxWidth];

    explicit OcclusionContext(const RenderScene& s) : tag(kContextTag), scene(&s) {
        rtcInitIntersectContext(&base);
    }
    void Reset(int width) {
        for (int k = 0; k < width; ++k) transmittance[k] = 1.0f, countedSize[k] = 0, origin[k] = kNoHit;
    }
    bool AlreadyCounted(unsigned id, unsigned geomID, unsigned primID, float t) const {
        const float tolerance = 1e-5f * std::max(1.0f, std::fabs(t));
        for (int j = 0; j < countedSize[id]; ++j) {
            const Counted& c = counted[id][j];
            if (c.geomID == geomID && (c.primID == primID || std::fabs(c.t - t) <= tolerance)) return true;
        }
        return false;
    }
    void Remember(unsigned id, unsigned geomID, unsigned primID, float t) {
        if (countedSize[id] < kRememberedHits) counted[id][countedSize[id]++] = {geomID, primID, t};
    }
};
static_assert(std::is_standard_layout_v<OcclusionContext>);

// Origins (one shared, or one per lane) and directions of the lanes.
struct LaneRays {
    const float* sharedOrigin;
    LanePlanes origins;
    LanePlanes directions;
    unsigned mask = GeometryMask::kViewRays;  // which geometry the rays see
    const int* originIds = nullptr;           // the mesh each lane's ray leaves, or none

    void Origin(int lane, float o[3]) const {
        if (sharedOrigin != nullptr) {
            o[0] = sharedOrigin[0], o[1] = sharedOrigin[1], o[2] = sharedOrigin[2];
        } else {
            o[0] = origins.x[lane], o[1] = origins.y[lane], o[2] = origins.z[lane];
        }
    }
    void Direction(int lane, float d[3]) const {
        d[0] = directions.x[lane], d[1] = directions.y[lane], d[2] = directions.z[lane];
    }
};

void StoreHit(const LaneRays& rays, int lane, const RTCRayHit& hit, float offset, const LaneHits& out) {
    const float t = hit.ray.tfar;
    float o[3], d[3];
    rays.Origin(lane, o);
    rays.Direction(lane, d);
    out.geometryIds[lane] = static_cast<int>(hit.hit.geomID);
    out.primitiveIds[lane] = static_cast<int>(hit.hit.primID);
    out.t[lane] = t;
    out.u[lane] = hit.hit.u;
    out.v[lane] = hit.hit.v;
    out.faceX[lane] = hit.hit.Ng_x;
    out.faceY[lane] = hit.hit.Ng_y;
    out.faceZ[lane] = hit.hit.Ng_z;
    out.hitX[lane] = o[0] + (t + offset) * d[0];
    out.hitY[lane] = o[1] + (t + offset) * d[1];
    out.hitZ[lane] = o[2] + (t + offset) * d[2];
}

void FillRay(RTCRay& ray, const float o[3], const float d[3], float tfar, unsigned id,
             unsigned mask = GeometryMask::kViewRays) {
    ray.org_x = o[0], ray.org_y = o[1], ray.org_z = o[2];
    ray.dir_x = d[0], ray.dir_y = d[1], ray.dir_z = d[2];
    ray.tnear = 0.0f;
    ray.tfar = tfar;
    ray.time = 0.0f;
    ray.mask = mask;
    ray.id = id;
    ray.flags = 0;
}

void ClearHit(RTCHit& hit) {
    hit.geomID = RTC_INVALID_GEOMETRY_ID;
    hit.primID = RTC_INVALID_GEOMETRY_ID;
    hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
}

template <class Hit>
void ClearWideHit(Hit& hit, int k) {
    hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
    hit.primID[k] = RTC_INVALID_GEOMETRY_ID;
    hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
}

// What the wide rays of every group of a query share, set once per query: tnear 0,
// time 0, the query's mask, ray ids 0..Width-1, the shared origin if there is one.
// Embree changes none of them.
template <int Width>
void FillSharedPlanes(const LaneRays& rays, typename WideRays<Width>::Ray& ray) {
    for (int k = 0; k < Width; ++k) {
        ray.tnear[k] = 0.0f;
        ray.time[k] = 0.0f;
        ray.mask[k] = rays.mask;
        ray.id[k] = static_cast<unsigned>(k);
        ray.flags[k] = 0;
    }
    if (rays.sharedOrigin != nullptr) {
        const float ox = rays.sharedOrigin[0], oy = rays.sharedOrigin[1], oz = rays.sharedOrigin[2];
        for (int k = 0; k < Width; ++k) ray.org_x[k] = ox, ray.org_y[k] = oy, ray.org_z[k] = oz;
    }
}

// The rest of the wide ray of one group (2 x 4 or 4 x 4 lanes); a ray is valid when
// its lane's selector is not negative. False when no lane of the group is selected.
template <int Width>
[[gnu::always_inline]] inline bool FillGroup(const LaneRays& rays, int group, const int* selector, float tfar,
                                             typename WideRays<Width>::Ray& ray, int valid[Width]) {
    // Row by row of four neighbouring lanes, without a branch per lane: this runs
    // for every group of rays cast, and plain copies of four compile to vector moves.
    constexpr int kRow = 4;
    for (int row = 0; row < Width / kRow; ++row) {
        const int lane = WideRays<Width>::Lane(group, kRow * row);
        for (int k = 0; k < kRow; ++k) {
            const int slot = kRow * row + k;
            valid[slot] = selector[lane + k] >= 0 ? -1 : 0;
            ray.dir_x[slot] = rays.directions.x[lane + k];
            ray.dir_y[slot] = rays.directions.y[lane + k];
            ray.dir_z[slot] = rays.directions.z[lane + k];
        }
        if (rays.sharedOrigin == nullptr) {
            for (int k = 0; k < kRow; ++k) {
                const int slot = kRow * row + k;
                ray.org_x[slot] = rays.origins.x[lane + k];
                ray.org_y[slot] = rays.origins.y[lane + k];
                ray.org_z[slot] = rays.origins.z[lane + k];
            }
        }
    }
    int any = 0;
    for (int k = 0; k < Width; ++k) {
        any |= valid[k];
        ray.tfar[k] = tfar;
    }
    return any != 0;
}

// Shading reads the triangle records and corner vertices of every hit, scattered
// over the meshes. Asked for while the next rays are traced, their misses hide
// behind the traversal: a triangle's records as soon as its hit is known, its
// corners' (which those records name) with the next rays' hits. Neighbouring rays
// mostly hit one triangle (a tile meets about six), which is asked for once.
class HitRecordPrefetch {
public:
    explicit HitRecordPrefetch(const RenderScene& scene) : meshes_(scene.meshes) {}
    HitRecordPrefetch(const HitRecordPrefetch&) = delete;
    HitRecordPrefetch& operator=(const HitRecordPrefetch&) = delete;
    ~HitRecordPrefetch() { Corners(); }

    void Hit(unsigned geomID, unsigned primID) {
        if ((geomID == lastGeomID_ && primID == lastPrimID_) || geomID >= meshes_.size() || count_ == kMaxWidth)
            return;
        lastGeomID_ = geomID;
        lastPrimID_ = primID;
        const Mesh& mesh = *meshes_[geomID];
        if (primID >= static_cast<unsigned>(std::max(0, mesh.triangleCount))) return;
        const std::size_t t = primID;
        __builtin_prefetch(mesh.triangles.Data() + 3 * t);
        __builtin_prefetch(mesh.materialIds.Data() + t);
        __builtin_prefetch(mesh.texelRatios.Data() + 2 * t);
        pending_[count_++] = {&mesh, mesh.triangles.Data() + 3 * t};
    }
    // The corners of the hits given so far. (A billboard shades with its turned
    // normals, not these; its few hits gain nothing here and lose nothing.)
    void Corners() {
        for (int k = 0; k < count_; ++k) {
            const Mesh& mesh = *pending_[k].mesh;
            for (int c = 0; c < 3; ++c) {
                const std::size_t v = pending_[k].corners[c];
                __builtin_prefetch(mesh.normals.Data() + v);
                __builtin_prefetch(mesh.texCoords.Data() + 2 * v);
            }
        }
        count_ = 0;
    }

private:
    struct Pending {
        const Mesh* mesh;
        const std::uint32_t* corners;
    };
    const std::vector<std::shared_ptr<Mesh>>& meshes_;
    Pending pending_[kMaxWidth];
    int count_ = 0;
    unsigned lastGeomID_ = RTC_INVALID_GEOMETRY_ID;
    unsigned lastPrimID_ = RTC_INVALID_GEOMETRY_ID;
};

RTCIntersectContext IntersectContext(RTCIntersectContextFlags flags) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = flags;
    return context;
}

void MissAll(const LaneHits& out) {
    for (int lane = 0; lane < kLanes; ++lane)
        if (out.geometryIds[lane] >= 0) out.geometryIds[lane] = kNoHit;
}

void IntersectLanes(const RenderScene& scene, const LaneRays& rays, float offset, const LaneHits& out,
                    RTCIntersectContextFlags flags) {
    if (scene.embreeScene == nullptr) return MissAll(out);
    RTCIntersectContext context = IntersectContext(flags);
    HitRecordPrefetch prefetch(scene);
    for (int lane = 0; lane < kLanes; ++lane) {
        if (out.geometryIds[lane] < 0) continue;
        float o[3], d[3];
        rays.Origin(lane, o);
        rays.Direction(lane, d);
        RTCRayHit rayHit;
        FillRay(rayHit.ray, o, d, kInfinity, 0);
        ClearHit(rayHit.hit);
        rtcIntersect1(scene.embreeScene, &context, &rayHit);
        prefetch.Corners();
        prefetch.Hit(rayHit.hit.geomID, rayHit.hit.primID);
        if (rayHit.hit.geomID == RTC_INVALID_GEOMETRY_ID)
            out.geometryIds[lane] = kNoHit;
        else
            StoreHit(rays, lane, rayHit, offset, out);
    }
}

template <int Width>
[[VL_LANE_LOOPS]] void IntersectLanesWide(const RenderScene& scene, const LaneRays& rays, float offset,
                                          const LaneHits& out, RTCIntersectContextFlags flags) {
    using Packet = WideRays<Width>;
    if (scene.embreeScene == nullptr) return MissAll(out);
    RTCIntersectContext context = IntersectContext(flags);
    HitRecordPrefetch prefetch(scene);
    alignas(64) typename Packet::RayHit rayHit;
    FillSharedPlanes<Width>(rays, rayHit.ray);
    for (int group = 0; group < Packet::kGroups; ++group) {
        alignas(64) int valid[Width];
        if (!FillGroup<Width>(rays, group, out.geometryIds, kInfinity, rayHit.ray, valid)) continue;
        for (int k = 0; k < Width; ++k) ClearWideHit(rayHit.hit, k);
        Packet::Intersect(valid, scene.embreeScene, &context, &rayHit);
        prefetch.Corners();
        // The ray keeps its origin and direction: the hit point comes from them.
        const auto& ray = rayHit.ray;
        for (int k = 0; k < Width; ++k) {
            if (valid[k] == 0) continue;
            const int lane = Packet::Lane(group, k);
            if (rayHit.hit.geomID[k] == RTC_INVALID_GEOMETRY_ID) {
                out.geometryIds[lane] = kNoHit;
                continue;
            }
            prefetch.Hit(rayHit.hit.geomID[k], rayHit.hit.primID[k]);
            const float t = ray.tfar[k];
            out.geometryIds[lane] = static_cast<int>(rayHit.hit.geomID[k]);
            out.primitiveIds[lane] = static_cast<int>(rayHit.hit.primID[k]);
            out.t[lane] = t;
            out.u[lane] = rayHit.hit.u[k];
            out.v[lane] = rayHit.hit.v[k];
            out.faceX[lane] = rayHit.hit.Ng_x[k];
            out.faceY[lane] = rayHit.hit.Ng_y[k];
            out.faceZ[lane] = rayHit.hit.Ng_z[k];
            out.hitX[lane] = ray.org_x[k] + (t + offset) * ray.dir_x[k];
            out.hitY[lane] = ray.org_y[k] + (t + offset) * ray.dir_y[k];
            out.hitZ[lane] = ray.org_z[k] + (t + offset) * ray.dir_z[k];
        }
    }
}

#if VL_WIDE_LANES
// Lanes q x 4 .. q x 4 + 3 of value into the row of four neighbouring lanes that
// starts at rowLanes[q], for every row of a group.
template <class L, int Q = 0, class Value, class T>
[[gnu::always_inline]] inline void StoreRows(Value value, T* plane, const int* rowLanes, typename L::M lanes) {
    value.template StoreQuarter<Q>(plane + rowLanes[Q], lanes);
    if constexpr (Q + 1 < L::kWidth / 4) StoreRows<L, Q + 1>(value, plane, rowLanes, lanes);
}

// IntersectLanesWide on the vector path's lanes, a group's rays at once. It asks
// for no hit records ahead (HitRecordPrefetch): on an AVX-512 Xeon whose records
// stay in its cache, that cost a Quick frame 5% on either path.
template <class L>
void IntersectLanesOnLanes(const RenderScene& scene, const LaneRays& rays, float offset, const LaneHits& out,
                           RTCIntersectContextFlags flags) {
    constexpr int Width = L::kWidth;
    using Packet = WideRays<Width>;
    using F = typename L::F;
    using I = typename L::I;
    using M = typename L::M;
    if (scene.embreeScene == nullptr) return MissAll(out);
    RTCIntersectContext context = IntersectContext(flags);
    alignas(64) typename Packet::RayHit rayHit;
    FillSharedPlanes<Width>(rays, rayHit.ray);
    static_assert(static_cast<int>(RTC_INVALID_GEOMETRY_ID) == kNoHit, "a miss's id is the packet's");
    const I none = I::Splat(kNoHit);
    for (int group = 0; group < Packet::kGroups; ++group) {
        // FillGroup, a row of four lanes at a load.
        int rowLanes[Width / 4];
        for (int q = 0; q < Width / 4; ++q) rowLanes[q] = Packet::Lane(group, 4 * q);
        const M cast = I::LoadQuarters(out.geometryIds, rowLanes) >= I::Splat(0);
        if (!cast.Any()) continue;
        alignas(64) int valid[Width];
        Select(cast, I::Splat(-1), I::Splat(0)).Store(valid);
        auto& ray = rayHit.ray;
        F::LoadQuarters(rays.directions.x, rowLanes).Store(ray.dir_x);
        F::LoadQuarters(rays.directions.y, rowLanes).Store(ray.dir_y);
        F::LoadQuarters(rays.directions.z, rowLanes).Store(ray.dir_z);
        if (rays.sharedOrigin == nullptr) {
            F::LoadQuarters(rays.origins.x, rowLanes).Store(ray.org_x);
            F::LoadQuarters(rays.origins.y, rowLanes).Store(ray.org_y);
            F::LoadQuarters(rays.origins.z, rowLanes).Store(ray.org_z);
        }
        F::Splat(kInfinity).Store(ray.tfar);
        auto& hit = rayHit.hit;
        none.Store(reinterpret_cast<std::int32_t*>(hit.geomID));
        none.Store(reinterpret_cast<std::int32_t*>(hit.primID));
        none.Store(reinterpret_cast<std::int32_t*>(hit.instID[0]));
        Packet::Intersect(valid, scene.embreeScene, &context, &rayHit);

        const I geometry = I::Load(hit.geomID);
        const I primitive = I::Load(hit.primID);
        const M hits = AndNot(cast, geometry == none);
        // The ray keeps its origin and direction: the hit point comes from them.
        const F t = F::Load(ray.tfar);
        const F along = t + F::Splat(offset);
        StoreRows<L>(geometry, out.geometryIds, rowLanes, cast);
        StoreRows<L>(primitive, out.primitiveIds, rowLanes, hits);
        StoreRows<L>(t, out.t, rowLanes, hits);
        StoreRows<L>(F::Load(hit.u), out.u, rowLanes, hits);
        StoreRows<L>(F::Load(hit.v), out.v, rowLanes, hits);
        StoreRows<L>(F::Load(hit.Ng_x), out.faceX, rowLanes, hits);
        StoreRows<L>(F::Load(hit.Ng_y), out.faceY, rowLanes, hits);
        StoreRows<L>(F::Load(hit.Ng_z), out.faceZ, rowLanes, hits);
        StoreRows<L>(F::Load(ray.org_x) + along * F::Load(ray.dir_x), out.hitX, rowLanes, hits);
        StoreRows<L>(F::Load(ray.org_y) + along * F::Load(ray.dir_y), out.hitY, rowLanes, hits);
        StoreRows<L>(F::Load(ray.org_z) + along * F::Load(ray.dir_z), out.hitZ, rowLanes, hits);
    }
}

[[VL_ON_AVX512, gnu::flatten]] void IntersectLanes16(const RenderScene& scene, const LaneRays& rays, float offset,
                                                      const LaneHits& out, RTCIntersectContextFlags flags) {
    IntersectLanesOnLanes<Lanes16>(scene, rays, offset, out, flags);
}
[[VL_ON_AVX2, gnu::flatten]] void IntersectLanes8(const RenderScene& scene, const LaneRays& rays, float offset,
                                                   const LaneHits& out, RTCIntersectContextFlags flags) {
    IntersectLanesOnLanes<Lanes8>(scene, rays, offset, out, flags);
}
#endif

// Every query of a path goes through here: the path's group width picks Embree's
// call (RayGroupWidth), and with it the lane code built for the path's instructions
// that sets the groups up and stores their hits. cast(width) is called with the
// width as a constant: 16, 8, or 1 for one ray at a time.
template <class Cast>
void OnPath(VectorPath path, Cast&& cast) {
    switch (RayGroupWidth(path)) {
    case 16:
        return cast(std::integral_constant<int, 16>{});
    case 8:
        return cast(std::integral_constant<int, 8>{});
    default:
        return cast(std::integral_constant<int, 1>{});
    }
}

template <int Width>
void IntersectLanesInGroups(const RenderScene& scene, const LaneRays& rays, float offset, const LaneHits& out,
                            RTCIntersectContextFlags flags) {
#if VL_WIDE_LANES
    if constexpr (Width == 16)
        IntersectLanes16(scene, rays, offset, out, flags);
    else
        IntersectLanes8(scene, rays, offset, out, flags);
#else
    IntersectLanesWide<Width>(scene, rays, offset, out, flags);
#endif
}

void SetShadow(const LaneShadows& io, int lane, bool occluded, float transmittance) {
    if (occluded) {
        io.shadowMask[lane] = kLaneOff;
        return;
    }
    io.shadowMask[lane] = kLaneOn;
    io.lightR[lane] *= transmittance;
    io.lightG[lane] *= transmittance;
    io.lightB[lane] *= transmittance;
}

void OccludeLanes(const RenderScene& scene, const LaneRays& rays, float tfar, const LaneShadows& io) {
    OcclusionContext context(scene);
    for (int lane = 0; lane < kLanes; ++lane) {
        if (io.shadowMask[lane] < 0) continue;
        context.Reset(1);
        if (rays.originIds != nullptr) context.origin[0] = rays.originIds[lane];
        bool occluded = false;
        if (scene.embreeScene != nullptr) {
            float o[3], d[3];
            rays.Origin(lane, o);
            rays.Direction(lane, d);
            RTCRay ray;
            FillRay(ray, o, d, tfar, 0, rays.mask);
            rtcOccluded1(scene.embreeScene, &context.base, &ray);
            occluded = ray.tfar == -kInfinity;
        }
        SetShadow(io, lane, occluded, context.transmittance[0]);
    }
}

template <int Width>
[[VL_LANE_LOOPS]] void OccludeLanesWide(const RenderScene& scene, const LaneRays& rays, float tfar,
                                        const LaneShadows& io) {
    using Packet = WideRays<Width>;
    OcclusionContext context(scene);
    alignas(64) typename Packet::Ray ray;
    FillSharedPlanes<Width>(rays, ray);
    for (int group = 0; group < Packet::kGroups; ++group) {
        alignas(64) int valid[Width];
        if (!FillGroup<Width>(rays, group, io.shadowMask, tfar, ray, valid)) continue;
        context.Reset(Width);
        if (rays.originIds != nullptr)
            for (int k = 0; k < Width; ++k) context.origin[k] = rays.originIds[Packet::Lane(group, k)];
        if (scene.embreeScene != nullptr) Packet::Occluded(valid, scene.embreeScene, &context.base, &ray);
        for (int k = 0; k < Width; ++k) {
            if (valid[k] == 0) continue;
            const bool occluded = scene.embreeScene != nullptr && ray.tfar[k] == -kInfinity;
            SetShadow(io, Packet::Lane(group, k), occluded, context.transmittance[k]);
        }
    }
}

bool Finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

template <bool Wide>
void CastOne(const RenderScene& scene, const float origin[3], const float direction[3], float& t,
             float hitPoint[3], float offset, float uv[2], int& geometryId, int& primitiveId) {
    const auto lock = scene.QueryLock();  // never during a commit
    geometryId = kNoHit;
    t = kInfinity;
    if (scene.embreeScene == nullptr || !Finite3(origin) || !Finite3(direction)) return;
    RTCIntersectContext context = IntersectContext(RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT);
    float tHit, u, v;
    unsigned geomID, primID;
    if constexpr (Wide) {
        alignas(32) const int valid[8] = {-1, 0, 0, 0, 0, 0, 0, 0};
        alignas(32) RTCRayHit8 rayHit;
        for (int k = 0; k < 8; ++k) {
            WideRays<8>::Fill(rayHit.ray, k, origin, direction, kInfinity, static_cast<unsigned>(k));
            ClearWideHit(rayHit.hit, k);
        }
        rtcIntersect8(valid, scene.embreeScene, &context, &rayHit);
        tHit = rayHit.ray.tfar[0], u = rayHit.hit.u[0], v = rayHit.hit.v[0];
        geomID = rayHit.hit.geomID[0], primID = rayHit.hit.primID[0];
    } else {
        RTCRayHit rayHit;
        FillRay(rayHit.ray, origin, direction, kInfinity, 0);
        ClearHit(rayHit.hit);
        rtcIntersect1(scene.embreeScene, &context, &rayHit);
        tHit = rayHit.ray.tfar, u = rayHit.hit.u, v = rayHit.hit.v;
        geomID = rayHit.hit.geomID, primID = rayHit.hit.primID;
    }
    if (geomID == RTC_INVALID_GEOMETRY_ID) return;
    geometryId = static_cast<int>(geomID);
    primitiveId = static_cast<int>(primID);
    t = tHit;
    uv[0] = u;
    uv[1] = v;
    for (int k = 0; k < 3; ++k) hitPoint[k] = origin[k] + (tHit + offset) * direction[k];
}

void IntersectOnPath(const RenderScene& scene, const LaneRays& rays, float offset, const LaneHits& out,
                     RTCIntersectContextFlags flags) {
    OnPath(scene.Path(), [&](auto width) {
        if constexpr (width() == 1)
            IntersectLanes(scene, rays, offset, out, flags);
        else
            IntersectLanesInGroups<width()>(scene, rays, offset, out, flags);
    });
}

void OccludeOnPath(const RenderScene& scene, const LaneRays& rays, float tfar, const LaneShadows& io) {
    OnPath(scene.Path(), [&](auto width) {
        if constexpr (width() == 1)
            OccludeLanes(scene, rays, tfar, io);
        else
            OccludeLanesWide<width()>(scene, rays, tfar, io);
    });
}

}  // namespace

void IntersectFromEye(const RenderScene& scene, const float origin[3], LanePlanes directions, float offset,
                      const LaneHits& out) {
    IntersectOnPath(scene, {origin, {}, directions}, offset, out, RTC_INTERSECT_CONTEXT_FLAG_COHERENT);
}

void IntersectPacket(const RenderScene& scene, LanePlanes origins, LanePlanes directions, float offset,
                     const LaneHits& out) {
    IntersectOnPath(scene, {nullptr, origins, directions}, offset, out, RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT);
}

void OccludedToPoints(const RenderScene& scene, const float point[3], LanePlanes vectors, const LaneShadows& inOut) {
    OccludeOnPath(scene, {point, {}, vectors}, kSegmentEnd, inOut);
}

void OccludedAlong(const RenderScene& scene, LanePlanes origins, LanePlanes directions, float farDistance,
                   const LaneShadows& inOut) {
    OccludeOnPath(scene, {nullptr, origins, directions}, farDistance, inOut);
}

void OccludedTowardSun(const RenderScene& scene, LanePlanes origins, LanePlanes directions, const int* originIds,
                       const LaneShadows& inOut) {
    OccludeOnPath(scene, {nullptr, origins, directions, GeometryMask::kSunShadowRays, originIds}, kInfinity, inOut);
}

void CastCollisionRay(const RenderScene& scene, const float origin[3], const float direction[3], float& t,
                      float hitPoint[3], float offset, float uv[2], int& geometryId, int& primitiveId) {
    OnPath(scene.Path(), [&](auto width) {
        CastOne<width() != 1>(scene, origin, direction, t, hitPoint, offset, uv, geometryId, primitiveId);
    });
}

void OcclusionFilter(const RTCFilterFunctionNArguments* args) {
    auto* context = reinterpret_cast<OcclusionContext*>(args->context);
    const auto* mesh = static_cast<const Mesh*>(args->geometryUserPtr);
    // Only our own occlusion queries carry transmittances; anything else is
    // simply blocked.
    if (context == nullptr || context->tag != kContextTag || mesh == nullptr) return;
    const RenderScene& scene = *context->scene;
    const unsigned n = args->N;
    for (unsigned i = 0; i < n; ++i) {
        if (args->valid[i] == 0) continue;
        const unsigned id = RTCRayN_id(args->ray, n, i);
        if (id >= static_cast<unsigned>(kMaxWidth)) continue;
        const unsigned geomID = RTCHitN_geomID(args->hit, n, i);
        const unsigned primID = RTCHitN_primID(args->hit, n, i);
        const float t = RTCRayN_tfar(args->ray, n, i);  // the candidate's distance
        // A copy (a geometry of the mesh under another id: a billboard's turned to the
        // sun) stands for its billboard in the shadows it casts on the rest of the scene.
        const bool ownCopy = geomID != mesh->geometryId && context->origin[id] >= 0 &&
                             static_cast<unsigned>(context->origin[id]) == mesh->geometryId;
        if (ownCopy || context->AlreadyCounted(id, geomID, primID, t)) {
            args->valid[i] = 0;
            continue;
        }
        const std::int32_t word = mesh->materialIds[primID];
        const RenderMaterial& material = scene.materials[static_cast<std::size_t>(FrontMaterialId(word))];
        float pass;
        if (material.hasTexture && material.texture.hasAlpha && !material.texture.levels.empty()) {
            const std::uint32_t* corner = &mesh->triangles[3 * static_cast<std::size_t>(primID)];
            const Vec2f& t0 = mesh->texCoords[2 * corner[0]];
            const Vec2f& t1 = mesh->texCoords[2 * corner[1]];
            const Vec2f& t2 = mesh->texCoords[2 * corner[2]];
            const float u = RTCHitN_u(args->hit, n, i);
            const float v = RTCHitN_v(args->hit, n, i);
            const float w = 1.0f - u - v;
            const float uv[2] = {w * t0.u + u * t1.u + v * t2.u, w * t0.v + u * t1.v + v * t2.v};
            // tfar counts in lengths of the ray's direction, which need not be unit.
            const float dx = RTCRayN_dir_x(args->ray, n, i);
            const float dy = RTCRayN_dir_y(args->ray, n, i);
            const float dz = RTCRayN_dir_z(args->ray, n, i);
            const float distance = t * std::sqrt(dx * dx + dy * dy + dz * dz);
            const float footprint =
                scene.FootprintScale() * distance * mesh->texelRatios[2 * static_cast<std::size_t>(primID)];
            const float opacity = SampleOpacity(material.texture, uv, footprint);
            pass = 1.0f - (1.0f - opacity) * material.opacity;
        } else {
            pass = 1.0f - material.opacity;
        }
        // An opacity outside 0..1 from the model neither amplifies light nor goes negative.
        if (!(pass > 0.0f)) pass = 0.0f;
        if (pass > 1.0f) pass = 1.0f;
        float& transmittance = context->transmittance[id];
        transmittance *= pass;
        if (transmittance >= kOpaqueBelow) {
            args->valid[i] = 0;  // pass through and go on
            context->Remember(id, geomID, primID, t);
        } else {
            transmittance = 0.0f;  // blocked
        }
    }
}

}  // namespace vl
