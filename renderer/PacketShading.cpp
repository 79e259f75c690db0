// Packet shading: misses take the background, hits their material, ambient and
// direct light; then one child packet for the rays that go through transparent
// surfaces, and mirror bounces on the same packet or glossy child packets that
// spread the reflection over a cone. Every bounce adds one to the depth; nothing
// goes beyond depth 10, and a reflection whose weight falls below 0.02 stops.

#include "common/Opacity.h"
#include "renderer/FacingSide.h"
#include "renderer/LaneLoops.h"
#include "renderer/PacketMath.h"
#include "renderer/QuickShading.h"
#include "renderer/RayQueries.h"
#include "renderer/RaytraceImpl.h"
#include "renderer/TextureSampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr int kMaxDepth = 10;
constexpr int kGlossyDepth = 7;
constexpr int kMostGlossySweeps = GlossySweeps(kGlossySixSweeps);
constexpr float kMinReflectedWeight = 0.02f;
// Hit points lie 0.1 before the surface; a transmitted ray starts 0.1 behind it.
constexpr float kHitOffset = -0.1f;
constexpr float kTransmitStep = 0.2f;
constexpr float kTotalReflection = 0.99999f;
// Start indices of a glossy sweep: the last lane's sample stays inside the cone table.
constexpr double kConeStarts = 99936.0;

void ReplaceCancelledNormals(RayPacket& p, const std::vector<ShadingMesh>& meshes);

// Step 1 and 2 of shading for the hit lanes: path length and the interpolated
// normal. A hit that names no triangle of its mesh is dropped. False when no lane hit.
[[VL_LANE_LOOPS]] bool InterpolateNormals(RayPacket& p, const std::vector<ShadingMesh>& meshes) {
    const int meshCount = static_cast<int>(meshes.size());
    // The three vertex normals of each lane's triangle, gathered first so that the
    // blend and the normalisation below run on all lanes at once.
    float ax[kPacketLanes], ay[kPacketLanes], az[kPacketLanes];
    float bx[kPacketLanes], by[kPacketLanes], bz[kPacketLanes];
    float cx[kPacketLanes], cy[kPacketLanes], cz[kPacketLanes];
    int any = 0;
    // A hit must name a triangle of its mesh; neighbouring lanes mostly hit the one
    // checked last. (The queries asked for the records of the hit triangles and their
    // corners while they traced the next rays.)
    int lastGeometry = kNoHit, lastPrimitive = -1;
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        const int geometry = p.geometryId[lane];
        const int primitive = p.primitiveId[lane];
        if (geometry >= 0 && (geometry != lastGeometry || primitive != lastPrimitive)) {
            if (geometry >= meshCount || primitive < 0 || primitive >= meshes[geometry].triangleCount) {
                p.geometryId[lane] = kNoHit;
                p.t[lane] = 0.0f;
            } else {
                lastGeometry = geometry;
                lastPrimitive = primitive;
            }
        }
        if (p.geometryId[lane] < 0) {
            ax[lane] = ay[lane] = az[lane] = bx[lane] = by[lane] = bz[lane] = cx[lane] = cy[lane] = cz[lane] = 0.0f;
            continue;
        }
        p.pathLength[lane] += p.t[lane];
        const ShadingMesh& mesh = meshes[geometry];
        const std::uint32_t* corner = mesh.triangles + 3 * static_cast<std::size_t>(primitive);
        const Vec4f& n0 = mesh.normals[corner[0]];
        const Vec4f& n1 = mesh.normals[corner[1]];
        const Vec4f& n2 = mesh.normals[corner[2]];
        ax[lane] = n0.x, ay[lane] = n0.y, az[lane] = n0.z;
        bx[lane] = n1.x, by[lane] = n1.y, bz[lane] = n1.z;
        cx[lane] = n2.x, cy[lane] = n2.y, cz[lane] = n2.z;
        any = 1;
    }
    if (!any) return false;
    int cancelled = 0;
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        const float u = p.hitU[lane], v = p.hitV[lane], w = 1.0f - u - v;
        const float nx = w * ax[lane] + u * bx[lane] + v * cx[lane];
        const float ny = w * ay[lane] + u * by[lane] + v * cy[lane];
        const float nz = w * az[lane] + u * bz[lane] + v * cz[lane];
        const float lengthSquared = nx * nx + ny * ny + nz * nz;
        // Not above a tiny length, or not finite (NaN fails both tests).
        const int usable = (lengthSquared > 1e-24f) & (lengthSquared < std::numeric_limits<float>::infinity()) ? -1 : 0;
        const int hit = p.geometryId[lane] >= 0 ? -1 : 0;
        const float inverse = usable ? 1.0f / std::sqrt(lengthSquared) : 0.0f;
        p.normalX[lane] = nx * inverse;
        p.normalY[lane] = ny * inverse;
        p.normalZ[lane] = nz * inverse;
        cancelled |= hit & ~usable;
    }
    if (cancelled != 0) ReplaceCancelledNormals(p, meshes);
    return true;
}

// Hit lanes whose vertex normals cancelled (a zero normal) take the face's own
// normal, else one facing the ray.
void ReplaceCancelledNormals(RayPacket& p, const std::vector<ShadingMesh>& meshes) {
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        if (p.geometryId[lane] < 0 || p.normalX[lane] != 0.0f || p.normalY[lane] != 0.0f || p.normalZ[lane] != 0.0f)
            continue;
        const ShadingMesh& mesh = meshes[p.geometryId[lane]];
        const std::uint32_t* corner = mesh.triangles + 3 * static_cast<std::size_t>(p.primitiveId[lane]);
        const Vec4f& a = mesh.positions[corner[0]];
        const Vec4f& b = mesh.positions[corner[1]];
        const Vec4f& c = mesh.positions[corner[2]];
        const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
        const float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(length > 0.0f) || !std::isfinite(length)) {
            n[0] = -p.dirX[lane], n[1] = -p.dirY[lane], n[2] = -p.dirZ[lane];
            length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        }
        p.normalX[lane] = n[0] / length;
        p.normalY[lane] = n[1] / length;
        p.normalZ[lane] = n[2] / length;
    }
}

// The stages of RaytraceImpl::FetchMaterials, in their order. They run per hit
// lane inside its one loop, and are inlined there as the code they replace was.

// Lanes whose plain texture lookup waits for the others.
struct DeferredLookups {
    int count = 0;
    int lanes[kPacketLanes];
    const RenderTexture* textures[kPacketLanes];
    float materialOpacity[kPacketLanes];
    float footprint[kPacketLanes], u[kPacketLanes], v[kPacketLanes];
};

// What lanes on one triangle and side share; neighbouring lanes mostly hit one.
struct SharedTriangle {
    int geometry = kNoHit;
    int triangle = -1;
    int side = -1;
    const RenderMaterial* material = nullptr;
    const Vec2f* corners[3] = {nullptr, nullptr, nullptr};
    float texelRatio = 0.0f;
};

// Lanes without a hit keep neutral values, so the lane loops after FetchMaterials
// may compute on every lane; hit lanes overwrite them.
[[gnu::always_inline]] inline void ClearMaterialLanes(RayPacket& p) {
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        p.diffuseKind[lane] = kLaneOff;
        p.specularKind[lane] = kLaneOff;
        p.reflectionKind[lane] = kLaneOff;
        p.transparencyKind[lane] = kLaneOff;
        p.lightMapPage[lane] = -1;
    }
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        p.diffuseR[lane] = p.diffuseG[lane] = p.diffuseB[lane] = 0.0f;
        p.specularR[lane] = p.specularG[lane] = p.specularB[lane] = 0.0f;
        p.lightMapR[lane] = p.lightMapG[lane] = p.lightMapB[lane] = 0.0f;
        p.diffuseFactor[lane] = 0.0f;
        p.exponent[lane] = 0.0f;
        p.reflectance[lane] = 0.0f;
        p.opacity[lane] = 0.0f;
        p.indexRatioNumerator[lane] = 1.0f;
        p.refractedMediumIndex[lane] = 1.0f;
    }
}

// Side and normal: the side the ray meets, by the triangle's winding; the normal
// turned into that side's half of space; the material of that side (with its
// texture corners and texel ratio), and the lane's texture coordinates on it. True
// for the back of the face. Vertex normals smoothed across a hard edge may point
// away from the face they belong to: they do not choose the side.
[[gnu::always_inline]] inline bool FaceTheRay(RayPacket& p, int lane, const ShadingMesh& mesh,
                                              const RenderScene& scene, SharedTriangle& last) {
    const int geometry = p.geometryId[lane];
    const int triangle = p.primitiveId[lane];
    const FacingSide facing = SideOf(p.dirX[lane], p.dirY[lane], p.dirZ[lane], p.faceX[lane], p.faceY[lane],
                                     p.faceZ[lane], p.normalX[lane], p.normalY[lane], p.normalZ[lane],
                                     p.viewCosine[lane]);
    const bool back = facing.back;
    if (facing.turn) {
        p.viewCosine[lane] = -p.viewCosine[lane];
        p.normalX[lane] = -p.normalX[lane];
        p.normalY[lane] = -p.normalY[lane];
        p.normalZ[lane] = -p.normalZ[lane];
    }
    const int side = back ? 1 : 0;
    if (geometry != last.geometry || triangle != last.triangle || side != last.side) {
        const std::int32_t word = mesh.materialIds[triangle];
        last.geometry = geometry;
        last.triangle = triangle;
        last.side = side;
        last.material = &scene.materials[static_cast<std::size_t>(back ? BackMaterialId(word) : FrontMaterialId(word))];
        const std::uint32_t* corner = mesh.triangles + 3 * static_cast<std::size_t>(triangle);
        for (int k = 0; k < 3; ++k) last.corners[k] = &mesh.texCoords[2 * corner[k] + side];
        last.texelRatio = mesh.texelRatios[2 * static_cast<std::size_t>(triangle) + side];
    }

    const Vec2f& t0 = *last.corners[0];
    const Vec2f& t1 = *last.corners[1];
    const Vec2f& t2 = *last.corners[2];
    const float u = p.hitU[lane], v = p.hitV[lane], w = 1.0f - u - v;
    p.texU[lane] = w * t0.u + u * t1.u + v * t2.u;
    p.texV[lane] = w * t0.v + u * t1.v + v * t2.v;
    return back;
}

// Light map: the lane's light-map coordinates, its corner colours blended, and
// its page.
[[gnu::always_inline]] inline void InterpolateLightMap(RayPacket& p, int lane, const ShadingMesh& mesh) {
    const int triangle = p.primitiveId[lane];
    const float u = p.hitU[lane], v = p.hitV[lane], w = 1.0f - u - v;
    const std::size_t first = 3 * static_cast<std::size_t>(triangle);
    const Vec2f* uv = mesh.lightMapUVs + first;
    const Vec4f* colour = mesh.lightMapColors + first;
    p.lightMapU[lane] = w * uv[0].u + u * uv[1].u + v * uv[2].u;
    p.lightMapV[lane] = w * uv[0].v + u * uv[1].v + v * uv[2].v;
    p.lightMapR[lane] = w * colour[0].x + u * colour[1].x + v * colour[2].x;
    p.lightMapG[lane] = w * colour[0].y + u * colour[1].y + v * colour[2].y;
    p.lightMapB[lane] = w * colour[0].z + u * colour[1].z + v * colour[2].z;
    // A page the run never handed over leaves the lane with its corner colours.
    p.lightMapPage[lane] = std::max(0, mesh.lightMapPages[triangle]);
}

// The terms the passes after Quick add: diffuse and specular factors, and the
// kind of reflection.
[[gnu::always_inline]] inline void SetSurfaceTerms(RayPacket& p, int lane, const RenderMaterial& material,
                                                  bool noGlossy) {
    p.diffuseFactor[lane] = material.diffuseFactor;
    p.diffuseKind[lane] = material.diffuseFactor > 0.02f ? kHasTerm : kLaneOff;
    p.exponent[lane] = material.specularExponent;
    p.specularKind[lane] = material.specularExponent > 0.05f ? kHasTerm : kLaneOff;
    p.reflectance[lane] = material.reflectance;
    if (material.reflectance > 0.0f) {
        int kind = kMirrorReflection;
        if (!noGlossy && material.reflectionBlur > 0.0f)
            kind = material.reflectance > 0.51f   ? kGlossySixSweeps
                   : material.reflectance > 0.21f ? kGlossyThreeSweeps
                                                  : kGlossyOneSweep;
        p.reflectionKind[lane] = kind;
    }
    p.specularR[lane] = material.specularColor[0];
    p.specularG[lane] = material.specularColor[1];
    p.specularB[lane] = material.specularColor[2];
}

// Texture and bump: the diffuse colour from the texture (a bumped one sampled now
// and its normal turned, a plain one deferred) or from the material. Returns the
// texel's opacity (1 for now when deferred or untextured).
[[gnu::always_inline]] inline float TextureAndBump(RayPacket& p, int lane, const RenderMaterial& material,
                                                   const ShadingMesh& mesh, bool back, float texelRatio,
                                                   float footprintScale, bool quick, DeferredLookups& deferred) {
    const int triangle = p.primitiveId[lane];
    const int side = back ? 1 : 0;
    float opacity = 1.0f;
    if (material.hasTexture && !material.texture.levels.empty()) {
        // A normal turned to its side may still lean away from the eye: the footprint
        // takes how steeply the surface is seen, not from which side.
        const float cosine = std::fabs(p.viewCosine[lane]);
        const float footprint = cosine != 0.0f ? footprintScale * p.pathLength[lane] * texelRatio / cosine
                                               : std::numeric_limits<float>::max();
        Rgba texel;
        if (material.bumpDepth < 0.001f || (quick && !(material.opacity < kOpaqueThreshold))) {
            // Plain lookups are made together after the lane loop.
            const int k = deferred.count++;
            deferred.lanes[k] = lane;
            deferred.textures[k] = &material.texture;
            deferred.materialOpacity[k] = material.opacity;
            deferred.footprint[k] = footprint;
            deferred.u[k] = p.texU[lane];
            deferred.v[k] = p.texV[lane];
            texel = {0.0f, 0.0f, 0.0f, 1.0f};
        } else {
            float normal[3] = {p.normalX[lane], p.normalY[lane], p.normalZ[lane]};
            texel = SampleTextureBump(material.texture, p.texU[lane], p.texV[lane], footprint, material.bumpDepth,
                                      mesh.tangents + 12 * static_cast<std::size_t>(triangle) + 6 * side, back,
                                      normal);
            p.normalX[lane] = normal[0];
            p.normalY[lane] = normal[1];
            p.normalZ[lane] = normal[2];
        }
        p.diffuseR[lane] = texel.r;
        p.diffuseG[lane] = texel.g;
        p.diffuseB[lane] = texel.b;
        opacity = texel.a;
    } else {
        p.diffuseR[lane] = material.diffuseColor[0];
        p.diffuseG[lane] = material.diffuseColor[1];
        p.diffuseB[lane] = material.diffuseColor[2];
    }
    return opacity;
}

// Opacity and medium: how the lane lets light through (refracting or cut out),
// and the media its transmitted ray leaves and enters.
[[gnu::always_inline]] inline void OpacityAndMedium(RayPacket& p, int lane, const RenderMaterial& material,
                                                   float opacity) {
    if (material.opacity < kOpaqueThreshold)
        p.transparencyKind[lane] = kRefracting;
    else if (opacity < kOpaqueThreshold)
        p.transparencyKind[lane] = kCutOut;
    p.opacity[lane] = material.opacity * opacity;

    // Only a refracting lane changes media, and only its transmitted ray runs in
    // the new one: mirror bounces and cut-out holes stay in the medium they were in.
    // A ray inside a body (medium index not 1) leaves it into air.
    const float medium = p.mediumIndex[lane];
    float body = material.refractionIndex;
    if (!(body > 0.0f) || !std::isfinite(body)) body = 1.0f;
    p.indexRatioNumerator[lane] = medium;
    p.refractedMediumIndex[lane] = medium != 1.0f ? 1.0f : body;
}

// The deferred plain texture lookups, all lanes at once: their colour, and their
// opacity (a cut-out where an opaque material's texel is not).
[[gnu::always_inline]] inline void FinishDeferredLookups(RayPacket& p, const DeferredLookups& deferred,
                                                          VectorPath path) {
    Rgba texels[kPacketLanes];
    SampleTextureLodLanes(deferred.count, deferred.textures, deferred.u, deferred.v, deferred.footprint, texels, path);
    for (int k = 0; k < deferred.count; ++k) {
        const int lane = deferred.lanes[k];
        const Rgba& texel = texels[k];
        p.diffuseR[lane] = texel.r;
        p.diffuseG[lane] = texel.g;
        p.diffuseB[lane] = texel.b;
        const float materialOpacity = deferred.materialOpacity[k];
        if (!(materialOpacity < kOpaqueThreshold) && texel.a < kOpaqueThreshold) p.transparencyKind[lane] = kCutOut;
        p.opacity[lane] = materialOpacity * texel.a;
    }
}

}  // namespace

void RaytraceImpl::PrepareShading() {
    shadingMeshes.resize(scene.meshes.size());
    for (std::size_t i = 0; i < scene.meshes.size(); ++i) {
        const Mesh& mesh = *scene.meshes[i];
        ShadingMesh& view = shadingMeshes[i];
        view = ShadingMesh{};
        view.positions = mesh.Positions().Data();
        view.normals = mesh.Normals().Data();
        view.texCoords = mesh.TexCoords().Data();
        view.triangles = mesh.triangles.Data();
        view.materialIds = mesh.materialIds.Data();
        view.tangents = mesh.tangents.Data();
        view.texelRatios = mesh.texelRatios.Data();
        view.triangleCount = mesh.triangleCount;
        view.vertexCount = mesh.vertexCount;
        const std::size_t triangles = static_cast<std::size_t>(std::max(0, mesh.triangleCount));
        // Light maps only when every triangle has its corners, colours and page.
        if (triangles > 0 && mesh.LightMapUVs().Size() >= 3 * triangles &&
            mesh.LightMapColors().Size() >= 3 * triangles && mesh.lightMapIndex.Size() >= triangles) {
            view.lightMapUVs = mesh.LightMapUVs().Data();
            view.lightMapColors = mesh.LightMapColors().Data();
            view.lightMapPages = mesh.lightMapIndex.Data();
        }
    }
    quickLanes_ = QuickLanesServe(scene.Path(), shadingMeshes) && quickMaterials_.Build(scene.materials);
}

void RaytraceImpl::LookupEnvironment(int count, const float* x, const float* y, const float* z, float* r, float* g,
                                     float* b) const {
    if (count <= 0) return;
    if (background) {
        background->ColoursOf(count, x, y, z, r, g, b);
        return;
    }
    for (int i = 0; i < count; ++i) {
        r[i] = backgroundColor[0];
        g[i] = backgroundColor[1];
        b[i] = backgroundColor[2];
    }
}

[[VL_LANE_LOOPS]] void RaytraceImpl::AddBackground(RayPacket& p) const {
    // Only the lanes that left the scene are looked up: a cube-map lookup is not free.
    int lanes[kPacketLanes];
    float x[kPacketLanes], y[kPacketLanes], z[kPacketLanes];
    int count = 0;
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        if (!(p.t[lane] > 0.0f) || p.geometryId[lane] >= 0) continue;
        lanes[count] = lane;
        x[count] = p.dirX[lane];
        y[count] = p.dirY[lane];
        z[count] = p.dirZ[lane];
        ++count;
    }
    if (count == 0) return;
    float r[kPacketLanes], g[kPacketLanes], b[kPacketLanes];
    LookupEnvironment(count, x, y, z, r, g, b);
    for (int k = 0; k < count; ++k) {
        const int lane = lanes[k];
        p.colorR[lane] += p.throughput[lane] * r[k];
        p.colorG[lane] += p.throughput[lane] * g[k];
        p.colorB[lane] += p.throughput[lane] * b[k];
    }
}

void RaytraceImpl::ShadePacket(RayPacket& p, int depth, TileContext& tile, bool noGlossy) {
    const RenderPass pass = currentPass.load(std::memory_order_relaxed);
    for (;;) {
        AddBackground(p);
        if (pass == RenderPass::Quick && quickLanes_) {
            if (!FetchQuickMaterials(p)) return;
        } else {
            if (!InterpolateNormals(p, shadingMeshes)) return;
            NormalizePacketVectors(p.dirX, p.dirY, p.dirZ, p.geometryId);
            MaskedDot(p.dirX, p.dirY, p.dirZ, p.normalX, p.normalY, p.normalZ, p.geometryId, p.viewCosine);
            FetchMaterials(p, noGlossy);
        }
        AddAmbient(p, tile, depth);
        if (pass != RenderPass::Quick) {
            AddDirectLight(p, tile);
            // Light maps baked with these lights already hold their light.
            const bool bakedLEM = useLightMap && !scene.lightMapTextures.empty() && scene.lemInLightMaps != 0;
            if (!bakedLEM) AddLEMLight(p, tile);
        }

        if (AnySelected(p.transparencyKind)) {
            if (depth >= kMaxDepth) return;
            ShadeTransparency(p, depth, tile, noGlossy);
        }

        if (depth >= kMaxDepth || pass == RenderPass::Quick || pass == RenderPass::SunOnly) return;
        ++depth;
        if (!AnySelected(p.reflectionKind)) return;
        MaskedReflect(p.dirX, p.dirY, p.dirZ, p.normalX, p.normalY, p.normalZ, p.reflectionKind);
        int glossy = 0;
        int traced = 0;
        // Masks are -1 or 0 (not bools), which keeps the loop free of branches.
        for (int lane = 0; lane < kPacketLanes; ++lane) {
            const int kind = p.reflectionKind[lane];
            const int geometry = p.geometryId[lane];
            const float reflectance = p.reflectance[lane];
            const float throughput = p.throughput[lane];
            const int reflects = kind != kLaneOff ? -1 : 0;
            const float weight = throughput * (reflects ? reflectance : 1.0f);
            const int goesOn = reflects & (weight >= kMinReflectedWeight ? -1 : 0);
            p.throughput[lane] = weight;
            p.t[lane] = goesOn ? kInfinity : 0.0f;
            p.geometryId[lane] = (geometry & goesOn) | ~goesOn;
            glossy |= goesOn & (IsGlossy(kind) ? 1 : 0);
            traced -= goesOn;
        }
        if (glossy != 0) {
            ShadeGlossy(p, tile);
            return;
        }
        if (traced == 0) return;
        tile.rays.secondary += static_cast<std::uint64_t>(traced);
        IntersectPacket(scene, {p.hitX, p.hitY, p.hitZ}, {p.dirX, p.dirY, p.dirZ}, kHitOffset, HitsOf(p));
    }
}

[[VL_LANE_LOOPS]] void RaytraceImpl::FetchMaterials(RayPacket& p, bool noGlossy) {
    const bool lightMaps = useLightMap != 0;
    // The Quick pass uses a lane's normal only to refract: an opaque surface's bump
    // would change nothing there. It shades with the diffuse colour and opacity
    // alone, so the planes of the other terms keep the values of a lane without them.
    const bool quick = currentPass.load(std::memory_order_relaxed) == RenderPass::Quick;
    const float footprintScale = scene.FootprintScale();
    const std::size_t pageCount = scene.lightMapTextures.size();
    DeferredLookups deferred;
    ClearMaterialLanes(p);
    SharedTriangle last;
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        const int geometry = p.geometryId[lane];
        if (geometry < 0) continue;

        const ShadingMesh& mesh = shadingMeshes[geometry];
        const bool back = FaceTheRay(p, lane, mesh, scene, last);
        const RenderMaterial& material = *last.material;

        const bool withLightMap = lightMaps && !quick && mesh.lightMapUVs != nullptr;
        if (withLightMap) InterpolateLightMap(p, lane, mesh);

        if (!quick) SetSurfaceTerms(p, lane, material, noGlossy);

        const float opacity = TextureAndBump(p, lane, material, mesh, back, last.texelRatio, footprintScale, quick,
                                             deferred);

        if (withLightMap && static_cast<std::size_t>(p.lightMapPage[lane]) < pageCount)
            AddLightMapSample(scene.lightMapTextures[static_cast<std::size_t>(p.lightMapPage[lane])], p, lane);

        OpacityAndMedium(p, lane, material, opacity);
    }
    FinishDeferredLookups(p, deferred, scene.Path());
}

bool RaytraceImpl::FetchQuickMaterials(RayPacket& p) {
    const VectorPath path = scene.Path();
    QuickLaneNotes notes;
    InterpolateNormalsWide(path, p, shadingMeshes, notes);
    if (notes.hits == 0) return false;
    if (notes.cancelled != 0) ReplaceCancelledNormals(p, shadingMeshes);
    const float footprintScale = scene.FootprintScale();
    FetchQuickMaterialsWide(path, p, shadingMeshes, quickMaterials_, footprintScale, notes);
    // Glass with a bump map: its texel tilts the normal, one lane at a time.
    for (std::uint64_t lanes = notes.bumped; lanes != 0; lanes &= lanes - 1) {
        const int lane = __builtin_ctzll(lanes);
        const ShadingMesh& mesh = shadingMeshes[static_cast<std::size_t>(p.geometryId[lane])];
        const std::size_t triangle = static_cast<std::size_t>(p.primitiveId[lane]);
        const int side = notes.side[lane];
        const std::int32_t word = mesh.materialIds[triangle];
        const RenderMaterial& material =
            scene.materials[static_cast<std::size_t>(side != 0 ? BackMaterialId(word) : FrontMaterialId(word))];
        DeferredLookups unused;
        const float opacity = TextureAndBump(p, lane, material, mesh, side != 0, mesh.texelRatios[2 * triangle + side],
                                             footprintScale, true, unused);
        OpacityAndMedium(p, lane, material, opacity);
    }
    return true;
}

[[VL_LANE_LOOPS]] void RaytraceImpl::ShadeTransparency(RayPacket& p, int depth, TileContext& tile, bool noGlossy) {
    const RenderPass pass = currentPass.load(std::memory_order_relaxed);
    // Quick and SunOnly passes shade what lies behind glass only at the first surface.
    // A cut-out is a hole, not a surface: what shows through it is traced at any
    // depth, or leaves seen through leaves (or through a window) would show their
    // holes black in every frame of a moving camera.
    const bool fullPass = pass == RenderPass::Full || pass == RenderPass::Antialias;
    int passes[kPacketLanes];     // the lane's transparency kind when its ray goes on, else kLaneOff
    int holesOnly[kPacketLanes];  // throughCutOuts of the child's lane
    int anyPasses = 0;
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        const int kind = p.transparencyKind[lane];
        const bool firstSurface = depth == 0 || p.throughCutOuts[lane] == kLaneOn;
        passes[lane] = kind != kLaneOff && (kind == kCutOut || fullPass || firstSurface) ? kind : kLaneOff;
        holesOnly[lane] = kind == kCutOut && firstSurface ? kLaneOn : kLaneOff;
        anyPasses |= passes[lane] != kLaneOff;
    }
    if (!anyPasses) return;
    RayPacket* child = packetPool.Take(tile.worker);
    if (child == nullptr) return;
    RayPacket& q = *child;

    // Every lane of the child is set, selected or not: a recycled packet must not
    // bring back lanes of its last use.
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        const int kind = passes[lane];
        const float dx = p.dirX[lane], dy = p.dirY[lane], dz = p.dirZ[lane];
        const float nx = p.normalX[lane], ny = p.normalY[lane], nz = p.normalZ[lane];
        const float medium = p.mediumIndex[lane], beyond = p.refractedMediumIndex[lane];

        // Refraction (Snell's law with I = -direction, toward the viewer); pass-through
        // lanes keep the direction. Total internal reflection drops the lane.
        const float ix = -dx, iy = -dy, iz = -dz;
        const float w = ix * nx + iy * ny + iz * nz;
        const float a = p.indexRatioNumerator[lane] / beyond;
        const float b = (1.0f - w * w) * a * a;
        const int refracts = kind == kRefracting ? -1 : 0;
        const int total = refracts & (b > kTotalReflection ? -1 : 0);
        const int selected = (kind != kLaneOff ? -1 : 0) & ~total;
        const float root = std::sqrt(std::max(0.0f, 1.0f - b));
        const float rx = -root * nx - a * (ix - w * nx);
        const float ry = -root * ny - a * (iy - w * ny);
        const float rz = -root * nz - a * (iz - w * nz);

        q.colorR[lane] = q.colorG[lane] = q.colorB[lane] = 0.0f;
        q.pathLength[lane] = p.pathLength[lane];
        // Any id that is not kNoHit marks a lane of the child to trace.
        q.geometryId[lane] = (kind & selected) | ~selected;
        q.t[lane] = total ? -1.0f : 0.0f;
        const float passed = (1.0f - p.opacity[lane]) * p.throughput[lane];
        q.throughput[lane] = selected ? passed : 0.0f;
        q.mediumIndex[lane] = refracts ? beyond : medium;
        q.throughCutOuts[lane] = holesOnly[lane];
        q.hitX[lane] = p.hitX[lane] + kTransmitStep * dx;
        q.hitY[lane] = p.hitY[lane] + kTransmitStep * dy;
        q.hitZ[lane] = p.hitZ[lane] + kTransmitStep * dz;
        q.dirX[lane] = refracts ? rx : dx;
        q.dirY[lane] = refracts ? ry : dy;
        q.dirZ[lane] = refracts ? rz : dz;
        p.transparencyKind[lane] = kind | total;  // kLaneOff when dropped
    }
    NormalizePacketVectors(q.dirX, q.dirY, q.dirZ, q.geometryId);
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        const float t = q.t[lane];
        q.t[lane] = q.geometryId[lane] >= 0 ? kInfinity : t;
    }

    const int cast = CountSelected(q.geometryId);
    if (cast > 0) {
        tile.rays.secondary += static_cast<std::uint64_t>(cast);
        IntersectPacket(scene, {q.hitX, q.hitY, q.hitZ}, {q.dirX, q.dirY, q.dirZ}, kHitOffset, HitsOf(q));
        ShadePacket(q, depth + 1, tile, noGlossy);
        for (int lane = 0; lane < kPacketLanes; ++lane) {
            p.colorR[lane] += q.colorR[lane];
            p.colorG[lane] += q.colorG[lane];
            p.colorB[lane] += q.colorB[lane];
        }
    }
    packetPool.Return(tile.worker, child);
}

[[VL_LANE_LOOPS]] void RaytraceImpl::ShadeGlossy(RayPacket& p, TileContext& tile) {
    RayPacket* child = packetPool.Take(tile.worker);
    if (child == nullptr) return;
    RayPacket& g = *child;
    LaneRotations toMirror;
    toMirror.From(p.dirX, p.dirY, p.dirZ);
    const float* cone = samplingTables.coneSamples.data();

    for (int sweep = 0; sweep < kMostGlossySweeps; ++sweep) {
        // One draw per sweep from the tile's own stream; lane i takes sample start + i.
        const int start = static_cast<int>(tile.RandomUnit() * kConeStarts);
        const float* samples = cone + 3 * static_cast<std::size_t>(start);
        int spreads[kPacketLanes];  // lanes whose ray turns into the cone
        int cast = 0;
        for (int lane = 0; lane < kPacketLanes; ++lane) {
            const int kind = p.reflectionKind[lane];
            const float throughput = p.throughput[lane];
            const float sx = samples[3 * lane], sy = samples[3 * lane + 1], sz = samples[3 * lane + 2];
            const float dx = p.dirX[lane], dy = p.dirY[lane], dz = p.dirZ[lane];
            // Lanes cut off by their weight (t 0) stay dark, glossy or not.
            const bool reflects = (kind != kLaneOff) & (p.t[lane] > 0.0f);
            const bool mirror = reflects & (kind == kMirrorReflection) & (sweep == 0);
            const bool spread = reflects & IsGlossy(kind) & (sweep < GlossySweeps(kind));
            const bool active = mirror | spread;
            g.t[lane] = active ? kInfinity : 0.0f;
            g.geometryId[lane] = active ? 0 : kNoHit;
            g.pathLength[lane] = p.pathLength[lane];
            g.throughput[lane] = spread ? throughput / static_cast<float>(GlossySweeps(kind)) : throughput;
            g.dirX[lane] = spread ? sx : dx;
            g.dirY[lane] = spread ? sy : dy;
            g.dirZ[lane] = spread ? sz : dz;
            spreads[lane] = spread ? kLaneOn : kLaneOff;
            cast += active ? 1 : 0;
        }
        if (cast == 0) break;
        // The cone around +z turned onto each lane's mirror direction.
        float x[kPacketLanes], y[kPacketLanes], z[kPacketLanes];
        for (int lane = 0; lane < kPacketLanes; ++lane) x[lane] = g.dirX[lane], y[lane] = g.dirY[lane], z[lane] = g.dirZ[lane];
        toMirror.RotateEach(x, y, z);
        for (int lane = 0; lane < kPacketLanes; ++lane) {
            const bool spread = spreads[lane] >= 0;
            const float a = g.dirX[lane], b = g.dirY[lane], c = g.dirZ[lane];
            g.dirX[lane] = spread ? x[lane] : a;
            g.dirY[lane] = spread ? y[lane] : b;
            g.dirZ[lane] = spread ? z[lane] : c;
        }
        NormalizePacketVectors(g.dirX, g.dirY, g.dirZ, spreads);
        for (int lane = 0; lane < kPacketLanes; ++lane) {
            g.colorR[lane] = g.colorG[lane] = g.colorB[lane] = 0.0f;
            g.mediumIndex[lane] = 1.0f;
            g.hitX[lane] = p.hitX[lane];
            g.hitY[lane] = p.hitY[lane];
            g.hitZ[lane] = p.hitZ[lane];
        }
        tile.rays.secondary += static_cast<std::uint64_t>(cast);
        IntersectPacket(scene, {g.hitX, g.hitY, g.hitZ}, {g.dirX, g.dirY, g.dirZ}, kHitOffset, HitsOf(g));
        ShadePacket(g, kGlossyDepth, tile, true);
        for (int lane = 0; lane < kPacketLanes; ++lane) {
            const float weight = p.reflectionKind[lane] != kLaneOff ? 1.0f : 0.0f;
            p.colorR[lane] += weight * g.colorR[lane];
            p.colorG[lane] += weight * g.colorG[lane];
            p.colorB[lane] += weight * g.colorB[lane];
        }
    }
    packetPool.Return(tile.worker, child);
}

}  // namespace vl
