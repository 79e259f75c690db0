#pragma once
// A mesh of the render scene. Its vertex and index arrays are shared with Embree
// (read in place), and it precomputes per triangle what shading needs: the packed
// material word, tangent frames and texel ratios. A StaticMesh never moves; a
// Billboard turns about the vertical axis through its pivot to face the camera
// before every frame, and stands in the scene a second time turned to the sun, for
// the sun's shadow rays alone (GeometryMask): a cut-out tree casts the shadow of a
// tree, not the line its edge casts when the sun shines along it.

#include "renderer/AlignedArray.h"
#include "renderer/IntakeArena.h"
#include "renderer/SceneRecords.h"

#include <embree3/rtcore.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vl {

class RenderScene;

// Which rays see which geometry (Embree's geometry and ray masks): a billboard
// turned to the camera is seen by every ray but the sun's shadow rays, its copy
// turned to the sun by those alone; the rest of the scene by all.
namespace GeometryMask {
inline constexpr unsigned kFacesCamera = 1u << 0;
inline constexpr unsigned kFacesSun = 1u << 1;
inline constexpr unsigned kEverything = 0xFFFFFFFFu;
// The masks of the rays.
inline constexpr unsigned kViewRays = kEverything & ~kFacesSun;
inline constexpr unsigned kSunShadowRays = kEverything & ~kFacesCamera;
}  // namespace GeometryMask

struct Vec4f {
    float x, y, z, w;
};
struct Vec2f {
    float u, v;
};

class Mesh {
public:
    static constexpr unsigned kNoGeometry = RTC_INVALID_GEOMETRY_ID;

    Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    virtual ~Mesh();

    // Takes the geometry out of its scene, empties the intake lists and frees the
    // arrays built from them. The light-map arrays stay.
    virtual void ReleaseGeometry();
    // Builds the arrays from the intake lists and adds the Embree geometry to
    // `sceneHandle` under geometry id `geometryIdToUse`.
    virtual void AddToScene(RTCScene sceneHandle, const RenderScene& scene, unsigned geometryIdToUse) = 0;
    // Called once per frame before the scene is committed.
    virtual void UpdateForCamera(const float viewDirection[3]);
    // The same with the direction the sun's light travels, when there is a sun.
    virtual void UpdateForSun(const float sunTravel[3]);
    virtual bool IsStatic() const = 0;
    bool HasLightMap() const { return !lightMapIndex.Empty(); }
    virtual const AlignedArray<Vec4f>& Positions() const { return positions; }
    virtual const AlignedArray<Vec4f>& Normals() const { return normals; }
    const AlignedArray<Vec2f>& TexCoords() const { return texCoords; }
    const AlignedArray<Vec2f>& LightMapUVs() const { return lightMapUVs; }
    const AlignedArray<Vec4f>& LightMapColors() const { return lightMapColors; }

    // Intake of one batch in the face layout; see SceneRecords.h. Triangles with an
    // index outside the batch are dropped here.
    void AppendFaces(int vertexCount, const float* vertices, int triangleCount, const std::int32_t* triangles);

    AlignedArray<Vec4f> positions;       // vertexCount + 1 (the last one pads Embree's reads)
    AlignedArray<Vec4f> normals;         // vertexCount, unit
    AlignedArray<Vec2f> texCoords;       // 2 per vertex: front at 2i, back at 2i + 1
    AlignedArray<Vec2f> lightMapUVs;     // 3 per triangle, or none
    AlignedArray<Vec4f> lightMapColors;  // 3 per triangle, or none
    int vertexCount = 0;
    int triangleCount = 0;
    RTCScene sceneHandle = nullptr;  // retained while the geometry is attached

    template <class T>
    using IntakeList = std::vector<T, IntakeAllocator<T>>;
    IntakeList<float> vertexIntake;          // 10 per vertex, as received
    IntakeList<std::int32_t> indexIntake;    // 3 per triangle, offset to this mesh
    IntakeList<std::int32_t> materialIntake; // 1 per triangle
    // Vertices whose position arrived with NaN or an infinity, ascending; they are
    // kept at 0 there, and the light-map bake leaves their triangles out.
    std::vector<std::uint32_t> nonFiniteVertices;

    AlignedArray<std::uint32_t> triangles;    // 3 per triangle: Embree's index buffer
    AlignedArray<std::int32_t> materialIds;   // packed material word per triangle
    AlignedArray<std::int32_t> lightMapIndex; // page per triangle, or none
    AlignedArray<float> tangents;             // 12 per triangle: front dP/du, dP/dv, back dP/du, dP/dv
    AlignedArray<float> texelRatios;          // 2 per triangle: front, back
    unsigned geometryId = kNoGeometry;

    // The array part of AddToScene, the same for both kinds; once per mesh (the
    // intake is used up). Meshes may build their arrays concurrently. A mesh whose
    // arrays cannot be had in memory is left without triangles.
    void BuildArrays(const RenderScene& scene);

protected:
    void FillArrays(const RenderScene& scene);
    // Frees the intake and every array built from it (not the light-map arrays).
    void ReleaseArrays();
    // Creates, fills, commits and attaches the Embree geometry.
    void AttachGeometry(RTCScene sceneHandle, const RenderScene& scene, const Vec4f* vertexBuffer,
                        RTCBuildQuality quality, unsigned geometryIdToUse,
                        unsigned mask = GeometryMask::kEverything);
    // A geometry of this mesh's triangles over vertexBuffer (deformable, occlusion
    // filter and user data as the mesh's own), committed; null when Embree refuses.
    RTCGeometry NewGeometry(const RenderScene& scene, const Vec4f* vertexBuffer, RTCBuildQuality quality,
                            unsigned mask) const;

    RTCGeometry geometry_ = nullptr;  // our own reference, released with the geometry
    bool arraysBuilt_ = false;
    bool needsOcclusionFilter_ = false;  // some triangle's front may let light through
};

class StaticMesh final : public Mesh {
public:
    void AddToScene(RTCScene sceneHandle, const RenderScene& scene, unsigned geometryIdToUse) override;
    bool IsStatic() const override { return true; }
};

class Billboard final : public Mesh {
public:
    ~Billboard() override { Billboard::ReleaseGeometry(); }
    void ReleaseGeometry() override;
    void AddToScene(RTCScene sceneHandle, const RenderScene& scene, unsigned geometryIdToUse) override;
    void UpdateForCamera(const float viewDirection[3]) override;
    void UpdateForSun(const float sunTravel[3]) override;
    bool IsStatic() const override { return false; }
    const AlignedArray<Vec4f>& Positions() const override { return rotatedPositions; }
    const AlignedArray<Vec4f>& Normals() const override { return rotatedNormals; }

    // Sets pivot and facingAxis from the end command. A facing direction without a
    // horizontal part leaves facingAxis zero: the billboard then never turns.
    void SetFacing(const float pivotPoint[3], const float facing[3]);

    float pivot[3] = {0.0f, 0.0f, 0.0f};
    float facingAxis[3] = {0.0f, 0.0f, 0.0f};  // unit and horizontal, or zero
    AlignedArray<Vec4f> rotatedPositions;  // vertexCount + 1: Embree's vertex buffer
    AlignedArray<Vec4f> rotatedNormals;
    AlignedArray<Vec4f> sunPositions;  // vertexCount + 1: the copy turned to the sun

private:
    // A turn about the vertical through the pivot (x, y, z, w).
    using Turn = std::array<float, 4>;
    // The turn that points facingAxis along the horizontal part of target; none
    // when target has none (seen from straight above or below, lit from the zenith).
    std::optional<Turn> TurnToward(const float target[3]) const;
    // The sun copy out of the scene it stands in.
    void DetachSunCopy();

    Turn rotation_{0.0f, 0.0f, 0.0f, 1.0f};     // the turn now in rotatedPositions
    Turn sunRotation_{0.0f, 0.0f, 0.0f, 1.0f};  // the turn now in sunPositions
    RTCGeometry sunGeometry_ = nullptr;
    unsigned sunGeometryId_ = kNoGeometry;
};

}  // namespace vl
