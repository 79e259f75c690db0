// The solver's Embree scene over its shared arrays, and its ray queries.

#include "lightmap/lm/Accel.h"

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace vl::lm {
namespace {

// Embree may read a whole 16 bytes at the last vertex and index; the arrays
// carry this much zeroed room past their end.
constexpr std::size_t kPaddingFloats = 4;
constexpr std::size_t kPaddingInts = 4;

// Maps a pending device error to an exception: out of memory becomes std::bad_alloc, any other
// error a runtime_error carrying the error code; no error returns quietly.
void ThrowOnDeviceError(RTCDevice device, const char* what) {
    const RTCError error = rtcGetDeviceError(device);
    if (error == RTC_ERROR_NONE) return;
    if (error == RTC_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
    throw std::runtime_error(std::string("Embree failed to ") + what + " (error " + std::to_string(error) + ")");
}

// The mask with every bit set lets the ray meet geometry of any mask; time 0 is the only time an
// unanimated scene has.
RTCRay SingleRay(const float origin[3], const float direction[3], float tnear, float tfar) {
    RTCRay ray{};
    ray.org_x = origin[0], ray.org_y = origin[1], ray.org_z = origin[2];
    ray.dir_x = direction[0], ray.dir_y = direction[1], ray.dir_z = direction[2];
    ray.tnear = tnear;
    ray.tfar = tfar;
    ray.mask = 0xFFFFFFFFu;
    ray.time = 0.0f;
    return ray;
}

// A query's context with what the occlusion filter needs.
struct ShadowContext {
    // base must stay the first member: Embree hands the filter a pointer to it, and
    // PassTranslucent casts that pointer back to the whole ShadowContext.
    RTCIntersectContext base;
    const Accel* accel;
    int* seenTranslucent;  // null: every surface blocks
};

// Lets rays through translucent surfaces and notes that they met one. A
// triangle may be reported more than once (spatial splits), so only the fact is kept.
void PassTranslucent(const RTCFilterFunctionNArguments* args) {
    const auto* context = reinterpret_cast<const ShadowContext*>(args->context);
    for (unsigned i = 0; i < args->N; ++i) {
        // Lanes Embree marks invalid are inactive or already rejected and are left alone.
        if (args->valid[i] == 0) continue;
        if (!context->accel->TranslucentTriangle(RTCHitN_primID(args->hit, args->N, i))) continue;
        // Clearing the lane rejects this hit, so traversal goes on and the ray counts as blocked
        // only by an opaque surface.
        args->valid[i] = 0;
        // Masking the ray id with 15 keeps the write inside the caller's 16-entry array even for
        // an id outside 0 to 15.
        context->seenTranslucent[RTCRayN_id(args->ray, args->N, i) & 15u] = 1;
    }
}

void InitContext(ShadowContext& context, const Accel* accel, int* seenTranslucent) {
    rtcInitIntersectContext(&context.base);
    context.base.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    // The filter is installed only when the caller collects translucency; without it every hit
    // blocks and the query can stop at the first one.
    context.base.filter = seenTranslucent != nullptr ? &PassTranslucent : nullptr;
    context.accel = accel;
    context.seenTranslucent = seenTranslucent;
}

// Lanes [first, first + N) of a 16-wide packet as an N-wide one, and back.
template <int N>
void OccludedPart(RTCScene scene, RTCIntersectContext* context, const int valid[16], RTCRay16& rays, int first) {
    alignas(64) RTCRayNt<N> part;
    alignas(64) int partValid[N];
    bool any = false;
    for (int i = 0; i < N; ++i) {
        const int k = first + i;
        partValid[i] = valid[k];
        any |= valid[k] != 0;
        part.org_x[i] = rays.org_x[k], part.org_y[i] = rays.org_y[k], part.org_z[i] = rays.org_z[k];
        part.tnear[i] = rays.tnear[k];
        part.dir_x[i] = rays.dir_x[k], part.dir_y[i] = rays.dir_y[k], part.dir_z[i] = rays.dir_z[k];
        part.time[i] = rays.time[k];
        part.tfar[i] = rays.tfar[k];
        part.mask[i] = rays.mask[k];
        part.id[i] = rays.id[k];
        part.flags[i] = rays.flags[k];
    }
    // A part with no valid lane is not sent to Embree at all.
    if (!any) return;
    if constexpr (N == 8)
        rtcOccluded8(partValid, scene, context, reinterpret_cast<RTCRay8*>(&part));
    else
        rtcOccluded4(partValid, scene, context, reinterpret_cast<RTCRay4*>(&part));
    // Occlusion reports only through tfar (-inf when blocked), so tfar is the only field copied
    // back into the 16-wide packet.
    for (int i = 0; i < N; ++i) rays.tfar[first + i] = part.tfar[i];
}

}  // namespace

Accel::~Accel() { Release(); }

void Accel::Release() {
    translucentMaterials_ = {};
    // The scene is released before the device that created it.
    if (scene_ != nullptr) rtcReleaseScene(scene_);
    if (device_ != nullptr) rtcReleaseDevice(device_);
    scene_ = nullptr;
    device_ = nullptr;
    vertices = {};
    normals = {};
    uvs = {};
    triangles = {};
    vertexCount = 0;
    triangleCount = 0;
    inputVertices = {};
    inputTriangles = {};
    lights = {};
    lemLights = {};
    textures = {};
    // dirty makes the next Build recompute the translucency flags and create a new device and
    // scene.
    dirty = true;
}

namespace {

// Embree's builders ask this now and then; false ends the build.
bool KeepBuilding(void* stop, double) {
    // An acquire load, so the builder sees the stop request set by another thread.
    return !static_cast<const std::atomic<bool>*>(stop)->load(std::memory_order_acquire);
}

}  // namespace

bool Accel::Build(const std::atomic<bool>* stop) {
    if (!dirty) return true;
    // One flag per texture, in texture order, so a triangle's material index selects its flag in
    // TranslucentTriangle.
    translucentMaterials_.resize(textures.size());
    for (std::size_t i = 0; i < textures.size(); ++i)
        translucentMaterials_[i] = LetsLightThrough(textures[i]);
    if (scene_ == nullptr) {
        device_ = rtcNewDevice(nullptr);
        if (device_ == nullptr) throw std::runtime_error("Embree could not start a device");
        // The widest native packet is chosen once per device; Occluded16 splits 16 rays into parts
        // of this width, or traces them one by one when the width is 1.
        if (rtcGetDeviceProperty(device_, RTC_DEVICE_PROPERTY_NATIVE_RAY16_SUPPORTED))
            packetWidth_ = 16;
        else if (rtcGetDeviceProperty(device_, RTC_DEVICE_PROPERTY_NATIVE_RAY8_SUPPORTED))
            packetWidth_ = 8;
        else if (rtcGetDeviceProperty(device_, RTC_DEVICE_PROPERTY_NATIVE_RAY4_SUPPORTED))
            packetWidth_ = 4;
        else
            packetWidth_ = 1;

        scene_ = rtcNewScene(device_);
        rtcSetSceneBuildQuality(scene_, RTC_BUILD_QUALITY_HIGH);
        // The context filter flag is needed for Embree to call the filter set in InitContext; the
        // robust flag gives watertight traversal.
        rtcSetSceneFlags(scene_, RTC_SCENE_FLAG_ROBUST | RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION);
        // With no triangles the scene is committed empty, and every query misses.
        if (triangleCount > 0) {
            // The zeroed tail gives Embree room for the 16-byte read past the last vertex and
            // index; the buffers are shared, so these vectors must not be reallocated while the
            // scene lives.
            vertices.resize(static_cast<std::size_t>(vertexCount) * kVertexFloats + kPaddingFloats, 0.0f);
            triangles.resize(static_cast<std::size_t>(triangleCount) * kTriangleInts + kPaddingInts, 0);
            RTCGeometry geometry = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
            rtcSetGeometryBuildQuality(geometry, RTC_BUILD_QUALITY_HIGH);
            rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, vertices.data(), 0,
                                       kVertexFloats * sizeof(float), static_cast<std::size_t>(vertexCount));
            rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, triangles.data(), 0,
                                       kTriangleInts * sizeof(std::int32_t), static_cast<std::size_t>(triangleCount));
            rtcCommitGeometry(geometry);
            // Geometry id 0 is the only geometry, so a hit's primID alone names the triangle.
            rtcAttachGeometryByID(scene_, geometry, 0);
            // The scene keeps its own reference to the geometry, so this handle can be dropped
            // now.
            rtcReleaseGeometry(geometry);
        }
        if (stop != nullptr)
            rtcSetSceneProgressMonitorFunction(scene_, KeepBuilding, const_cast<std::atomic<bool>*>(stop));
        rtcCommitScene(scene_);
        // A progress monitor returning false ends the commit with RTC_ERROR_CANCELLED; any other
        // error is thrown just below.
        if (rtcGetDeviceError(device_) == RTC_ERROR_CANCELLED) {
            // Unfinished: nothing may trace it, and a later build starts over.
            rtcReleaseScene(scene_);
            rtcReleaseDevice(device_);
            scene_ = nullptr;
            device_ = nullptr;
            return false;
        }
        ThrowOnDeviceError(device_, "build the solver's scene");
    }
    dirty = false;
    return true;
}

AccelHit Accel::Intersect(const float origin[3], const float direction[3], float tnear, float tfar) const {
    AccelHit hit;
    // The negated test also rejects a NaN bound, and a miss is returned when nothing is built.
    if (scene_ == nullptr || !(tnear <= tfar)) return hit;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rayHit{};
    rayHit.ray = SingleRay(origin, direction, tnear, tfar);
    rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rayHit.hit.primID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene_, &context, &rayHit);
    if (rayHit.hit.geomID == RTC_INVALID_GEOMETRY_ID) return hit;
    hit.triangle = static_cast<int>(rayHit.hit.primID);
    // Slot 4 of the record holds the material index; slot 3, the triangle number, is not read
    // here.
    hit.material = triangles[static_cast<std::size_t>(hit.triangle) * kTriangleInts + 4];
    hit.u = rayHit.hit.u;
    hit.v = rayHit.hit.v;
    hit.t = rayHit.ray.tfar;
    return hit;
}

void Accel::Occluded16(const int valid[16], RTCRay16& rays, int* seenTranslucent) const {
    if (scene_ == nullptr) return;
    ShadowContext shadow;
    InitContext(shadow, this, seenTranslucent);
    RTCIntersectContext* context = &shadow.base;
    switch (packetWidth_) {
        case 16:
            rtcOccluded16(valid, scene_, context, &rays);
            break;
        case 8:
            OccludedPart<8>(scene_, context, valid, rays, 0);
            OccludedPart<8>(scene_, context, valid, rays, 8);
            break;
        case 4:
            for (int first = 0; first < 16; first += 4) OccludedPart<4>(scene_, context, valid, rays, first);
            break;
        default:
            for (int i = 0; i < 16; ++i) {
                // The one-ray path skips invalid lanes and empty or NaN intervals, as a packet
                // query would do for them.
                if (valid[i] == 0 || !(rays.tnear[i] <= rays.tfar[i])) continue;
                RTCRay ray{};
                ray.org_x = rays.org_x[i], ray.org_y = rays.org_y[i], ray.org_z = rays.org_z[i];
                ray.dir_x = rays.dir_x[i], ray.dir_y = rays.dir_y[i], ray.dir_z = rays.dir_z[i];
                ray.tnear = rays.tnear[i], ray.tfar = rays.tfar[i];
                ray.mask = rays.mask[i], ray.id = rays.id[i];
                rtcOccluded1(scene_, context, &ray);
                rays.tfar[i] = ray.tfar;
            }
            break;
    }
}

bool Accel::HasTranslucency() const {
    for (const SolverTexture& texture : textures)
        if (LetsLightThrough(texture)) return true;
    return false;
}

const SolverTexture* Accel::MaterialOf(int triangle) const {
    // Both the triangle number and its material index are range-checked; either out of range gives
    // null.
    if (triangle < 0 || triangle >= triangleCount) return nullptr;
    const int material = triangles[static_cast<std::size_t>(triangle) * kTriangleInts + 4];
    if (material < 0 || material >= static_cast<int>(textures.size())) return nullptr;
    return &textures[static_cast<std::size_t>(material)];
}

// hit.triangle must name a real triangle, since it is not checked; with u = 0.25 and v = 0.25 the
// first vertex gets weight 0.5 and the other two 0.25 each.
void Accel::HitUv(const AccelHit& hit, float& u, float& v) const {
    const std::int32_t* record = &triangles[static_cast<std::size_t>(hit.triangle) * kTriangleInts];
    const float* uv0 = &uvs[static_cast<std::size_t>(record[0]) * kUvFloats];
    const float* uv1 = &uvs[static_cast<std::size_t>(record[1]) * kUvFloats];
    const float* uv2 = &uvs[static_cast<std::size_t>(record[2]) * kUvFloats];
    const float w = 1.0f - hit.u - hit.v;
    u = w * uv0[0] + hit.u * uv1[0] + hit.v * uv2[0];
    v = w * uv0[1] + hit.u * uv1[1] + hit.v * uv2[1];
}

}  // namespace vl::lm
