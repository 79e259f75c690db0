/*
 * Tests of the render scene, built through StartStaticMesh or StartBillboard, AppendFaces and the
 * End calls, then Rebuild, then CommitFrame, and queried with CastCollisionRay. The Cast helper
 * wraps that query and returns the hit's ids, distance and point; ExpectVec compares three floats
 * within a tolerance. The tests cover geometry ids, bounding boxes, per-triangle texel ratios and
 * tangents, how Rebuild cleans bad ids, normals and coordinates, billboards turning to the view,
 * light-map clearing, repeated rebuilds, a mesh outliving its scene, and collision rays cast while
 * frames commit.
 */
#include "renderer/RayQueries.h"
#include "renderer/RenderScene.h"
#include "SceneTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace vl;
using namespace vl::test;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The ids start at -2, so a test can tell them apart from the -1 a miss reports.
struct RayResult {
    int geometryId = -2;
    int primitiveId = -2;
    float t = 0;
    float point[3] = {0, 0, 0};
};

// The uv output is written into a local and dropped; a miss gives geometry -1 and an infinite t.
RayResult Cast(const RenderScene& scene, float ox, float oy, float oz, float dx, float dy, float dz) {
    const float origin[3] = {ox, oy, oz};
    const float direction[3] = {dx, dy, dz};
    RayResult r;
    float uv[2];
    CastCollisionRay(scene, origin, direction, r.t, r.point, 0.0f, uv, r.geometryId, r.primitiveId);
    return r;
}

void ExpectVec(const float* got, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(got[0], x, tolerance);
    EXPECT_NEAR(got[1], y, tolerance);
    EXPECT_NEAR(got[2], z, tolerance);
}

}  // namespace

TEST(RenderScene, GeometryIdsFollowMeshOrder) {
    RenderScene scene;
    AddPlainMaterial(scene);
    // Three panes at x 5, offset 0, 10 and 20 along y; only the middle one is a billboard (the
    // fifth argument is true).
    AddPaneAtX(scene, 5, 1, Word(0, 0), false, 0);
    AddPaneAtX(scene, 5, 1, Word(0, 0), true, 10);
    AddPaneAtX(scene, 5, 1, Word(0, 0), false, 20);
    scene.Rebuild();
    const float view[3] = {1, 0, 0};
    scene.CommitFrame(view, 0.001f);
    EXPECT_EQ(scene.triangleTotal, 6);  // billboards count too
    for (int mesh = 0; mesh < 3; ++mesh) {
        EXPECT_EQ(scene.meshes[mesh]->geometryId, static_cast<unsigned>(mesh));
        // Each ray starts at x 0 and runs along +x, 0.3 inside one pane's offset, so its distance
        // is the pane's x of 5; y 5 falls between the panes and misses.
        const RayResult r = Cast(scene, 0, 10.0f * mesh + 0.3f, 0.1f, 1, 0, 0);
        EXPECT_EQ(r.geometryId, mesh);
        EXPECT_NEAR(r.t, 5.0f, 1e-5f);
    }
    EXPECT_FALSE(scene.meshes[1]->IsStatic());
    EXPECT_EQ(Cast(scene, 0, 5, 0, 1, 0, 0).geometryId, -1);
}

TEST(RenderScene, EmptyModelHasNoTrianglesAndEveryRayMisses) {
    RenderScene scene;
    scene.ComputeBoundingBox();
    scene.Rebuild();
    const float view[3] = {0, 1, 0};
    scene.CommitFrame(view, 0.001f);
    EXPECT_EQ(scene.triangleTotal, 0);
    const RayResult r = Cast(scene, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(r.geometryId, -1);
    EXPECT_EQ(r.t, std::numeric_limits<float>::infinity());
    // The box stays inverted: minimum above maximum.
    for (int k = 0; k < 3; ++k) {
        // An empty scene keeps the start values of a min/max scan.
        EXPECT_EQ(scene.boundingBox[k], std::numeric_limits<float>::max());
        EXPECT_EQ(scene.boundingBox[k + 3], std::numeric_limits<float>::lowest());
    }
}

TEST(RenderScene, BoundingBoxOfAllNegativeCoordinates) {
    RenderScene scene;
    scene.StartStaticMesh();
    const std::vector<float> v = Flatten({{-5, -6, -7}, {-1, -2, -3}, {-4, -9, -2}});
    scene.AppendFaces(3, v.data(), 0, nullptr);
    scene.ComputeBoundingBox();
    // Minimum x, y, z, then maximum: x spans -5 to -1, y spans -9 to -2, z spans -7 to -2.
    const float expected[6] = {-5, -9, -7, -1, -2, -2};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(scene.boundingBox[k], expected[k]) << k;
}

TEST(RenderScene, PerTrianglePrecomputation) {
    TempFolder folder;
    const std::string file = folder.File("wide.png");
    // A 256 x 64 texture: the expected ratios below are texture size over edge length, 256 / 10 =
    // 25.6 for u and 64 / 10 = 6.4 for v; plain sides give 1.
    WriteSolidPng(file, 256, 64, {9, 9, 9, 255});
    RenderScene scene;
    const int plain = AddPlainMaterial(scene);
    const int textured = AddTexturedMaterial(scene, file);
    ASSERT_EQ(scene.materials[textured].hasTexture, 1);

    struct Case {
        const char* what;
        Vertex v[3];
        std::int32_t word;
        float frontRatio, backRatio;
        // Twelve floats per triangle: the front's tangent and bitangent, then the back's; a side
        // whose coordinates do not vary, or whose edges are degenerate, gets zeros.
        float tangents[12];
    };
    const Case cases[] = {
        {"front texture, u 0 to 1 along an edge of 10",
         {{0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 1, 1, 0, 0, 0}, {0, 10, 0, 0, 0, 1, 0, 1, 0, 0}},
         Word(textured, plain), 25.6f, 1.0f,
         {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"back texture reads the back coordinates",
         {{0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 1, 1, 0, 0, 1}, {0, 10, 0, 0, 0, 1, 0, 1, 1, 0}},
         Word(plain, textured), 1.0f, 6.4f,
         {1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0}},
        {"equal coordinates on a side give zeros",
         {{0, 0, 0, 0, 0, 1, 0, 0, 5, 5}, {2, 0, 0, 0, 0, 1, 1, 0, 5, 5}, {0, 3, 0, 0, 0, 1, 0, 1, 5, 5}},
         Word(plain, plain), 1.0f, 1.0f,
         {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"tangent example",
         {{0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 1, 1, 0, 0, 0}, {0, 3, 0, 0, 0, 1, 0, 1, 0, 0}},
         Word(plain, plain), 1.0f, 1.0f,
         {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"zero-length first edge",
         {{0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 10, 0, 0, 0, 1, 1, 0, 0, 0}},
         Word(textured, plain), 25.6f, 1.0f,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"all corners at one point, distinct coordinates",
         {{1, 1, 1, 0, 0, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 1, 0, 1, 0, 0}},
         Word(plain, plain), 1.0f, 1.0f,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    scene.StartStaticMesh();
    for (const Case& c : cases) {
        const std::vector<float> v = Flatten({c.v[0], c.v[1], c.v[2]});
        const std::int32_t tri[] = {0, 1, 2, c.word};
        scene.AppendFaces(3, v.data(), 1, tri);
    }
    scene.EndStaticMesh();
    scene.Rebuild();
    const Mesh& mesh = *scene.meshes[0];
    // All six triangles are kept, the degenerate ones included.
    ASSERT_EQ(mesh.triangleCount, static_cast<int>(std::size(cases)));
    for (std::size_t t = 0; t < std::size(cases); ++t) {
        const Case& c = cases[t];
        EXPECT_EQ(mesh.materialIds[t], c.word) << c.what;
        EXPECT_NEAR(mesh.texelRatios[2 * t], c.frontRatio, 1e-4f) << c.what;
        EXPECT_NEAR(mesh.texelRatios[2 * t + 1], c.backRatio, 1e-4f) << c.what;
        for (int k = 0; k < 12; ++k) EXPECT_NEAR(mesh.tangents[12 * t + k], c.tangents[k], 1e-6f) << c.what << " " << k;
    }
    // The arrays Embree reads are aligned and padded by one vertex.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mesh.positions.Data()) % 16, 0u);
    EXPECT_EQ(mesh.positions.Size(), static_cast<std::size_t>(mesh.vertexCount) + 1);
    // The intake has been used up.
    EXPECT_TRUE(mesh.vertexIntake.empty());
    EXPECT_TRUE(mesh.indexIntake.empty());
    EXPECT_TRUE(mesh.materialIntake.empty());
}

TEST(RenderScene, BadIdsAndNormalsAreMadeHarmlessAtRebuild) {
    RenderScene scene;
    AddPlainMaterial(scene);
    AddPlainMaterial(scene);
    scene.StartStaticMesh();
    Vertex a{0, 0, 0, 0, 0, 0};                   // zero normal
    Vertex b{1, 0, 0, kNaN, 0, 1, kNaN, 2, 3, kNaN};  // NaN normal and coordinates
    Vertex c{0, 1, 0, 0, 0, 5};
    Vertex unused{7, 7, 7, 0, 0, 0};
    const std::vector<float> v = Flatten({a, b, c, unused});
    const std::int32_t tris[] = {
        0, 1, 2, Word(2, 0),       // no material 2
        0, 1, 2, Word(0, 0x8000),  // back id reads negative
        0, 1, 2, Word(1, 0),       // fine
    };
    scene.AppendFaces(4, v.data(), 3, tris);
    scene.Rebuild();
    const Mesh& mesh = *scene.meshes[0];
    // Only the third triangle survives: the first names material 2 though only 0 and 1 exist, and
    // the second has a negative back id; both counts drop to 1.
    EXPECT_EQ(mesh.triangleCount, 1);
    EXPECT_EQ(scene.triangleTotal, 1);
    EXPECT_EQ(mesh.materialIds[0], Word(1, 0));
    // Missing normals take the face normal, or +z when no triangle uses the vertex.
    for (int i = 0; i < 4; ++i) ExpectVec(&mesh.normals[i].x, 0, 0, 1);
    // texCoords holds a front and a back pair per vertex, so entries 2 and 3 are vertex b's; each
    // NaN coordinate becomes 0 and the others are kept.
    EXPECT_EQ(mesh.texCoords[2].u, 0.0f);
    EXPECT_EQ(mesh.texCoords[2].v, 2.0f);
    EXPECT_EQ(mesh.texCoords[3].v, 0.0f);

    Vertex side{0, 0, 0, 0, 0, 0};
    const std::vector<float> v2 = Flatten({side, {0, 1, 0}, {0, 0, 1}});
    const std::int32_t tri[] = {0, 1, 2, 0};
    RenderScene other;
    AddPlainMaterial(other);
    other.StartStaticMesh();
    other.AppendFaces(3, v2.data(), 1, tri);
    other.Rebuild();
    // The triangle (0,0,0), (0,1,0), (0,0,1) has the face normal (0,1,0) x (0,0,1) = +x, so the
    // fallback follows the winding rather than always giving +z.
    ExpectVec(&other.meshes[0]->normals[0].x, 1, 0, 0);
}

TEST(RenderScene, BillboardTurnsToFaceTheCamera) {
    RenderScene scene;
    AddPlainMaterial(scene);
    scene.StartBillboard();
    const std::vector<float> v = Flatten({{6, 0, 1, 1, 0, 0}, {6, 0, 2, 1, 0, 0}, {6, 1, 1, 1, 0, 0}});
    const std::int32_t tri[] = {0, 1, 2, 0};
    scene.AppendFaces(3, v.data(), 1, tri);
    const float pivot[3] = {5, 0, 0};
    const float facing[3] = {1, 0, 0};
    scene.EndBillboard(pivot, facing);
    scene.Rebuild();
    const Mesh& mesh = *scene.meshes[0];

    const float sideways[3] = {0, 1, 0};
    scene.CommitFrame(sideways, 0.001f);
    // The view along +y turns the facing +x to -y, a quarter turn about the pivot: vertex (6,0,1),
    // at (1,0) from it, goes to (5,-1,1), and (6,1,1) goes to (6,-1,1).
    ExpectVec(&mesh.Positions()[0].x, 5, -1, 1);
    ExpectVec(&mesh.Normals()[0].x, 0, -1, 0);
    ExpectVec(&mesh.Positions()[2].x, 6, -1, 1);
    // Embree sees the turned billboard, in the plane y = -1 between x 5 and 6.
    EXPECT_EQ(Cast(scene, 5.2f, -10, 1.2f, 0, 1, 0).geometryId, 0);
    // From y -10 along +y the turned plane y = -1 lies 9 units away.
    EXPECT_NEAR(Cast(scene, 5.2f, -10, 1.2f, 0, 1, 0).t, 9.0f, 1e-4f);

    const float down[3] = {0, 0, -1};  // straight down: keeps the last frame's turn
    scene.CommitFrame(down, 0.001f);
    ExpectVec(&mesh.Positions()[0].x, 5, -1, 1);

    const float along[3] = {-1, 0, 0};  // already facing the camera
    scene.CommitFrame(along, 0.001f);
    // With the view along -x the facing +x already points back at the camera, so the vertices stay
    // where they were added.
    ExpectVec(&mesh.Positions()[0].x, 6, 0, 1);
    ExpectVec(&mesh.Normals()[0].x, 1, 0, 0);
    EXPECT_EQ(Cast(scene, 0, 0.2f, 1.2f, 1, 0, 0).geometryId, 0);

    const float away[3] = {1, 0, 0};  // opposite: half a turn
    scene.CommitFrame(away, 0.001f);
    // Half a turn about the pivot (5,0,0) takes x 6 to x 4 and the normal to -x.
    ExpectVec(&mesh.Positions()[0].x, 4, 0, 1);
    ExpectVec(&mesh.Normals()[0].x, -1, 0, 0);
    // The static positions are never touched.
    ExpectVec(&mesh.positions[0].x, 6, 0, 1);
}

TEST(RenderScene, ClearLightMapsKeepsPageIndices) {
    RenderScene scene;
    AddPlainMaterial(scene);
    AddPaneAtX(scene, 5, 1, Word(0, 0));
    scene.Rebuild();
    Mesh& mesh = *scene.meshes[0];
    EXPECT_FALSE(mesh.HasLightMap());
    // Sizes the page indices and the light-map data by hand; after ClearLightMaps the mesh still
    // reports a light map while its UVs, colours and the scene's textures are empty.
    mesh.lightMapIndex.Resize(2);
    mesh.lightMapUVs.Resize(6);
    mesh.lightMapColors.Resize(6);
    scene.lightMapTextures.emplace_back();
    scene.ClearLightMaps();
    EXPECT_TRUE(mesh.HasLightMap());
    EXPECT_TRUE(mesh.LightMapUVs().Empty());
    EXPECT_TRUE(mesh.LightMapColors().Empty());
    EXPECT_TRUE(scene.lightMapTextures.empty());
}

TEST(RenderScene, SecondRebuildKeepsTheGeometry) {
    RenderScene scene;
    AddPlainMaterial(scene);
    AddPaneAtX(scene, 5, 1, Word(0, 0));
    AddPaneAtX(scene, 5, 1, Word(0, 0), true, 10);
    scene.Rebuild();
    // The first Rebuild used up the intake, yet the second keeps both meshes and their ids.
    scene.Rebuild();
    EXPECT_EQ(scene.triangleTotal, 4);
    EXPECT_EQ(Cast(scene, 0, 0.3f, 0.1f, 1, 0, 0).geometryId, 0);
    EXPECT_EQ(Cast(scene, 0, 10.3f, 0.1f, 1, 0, 0).geometryId, 1);
}

TEST(RenderScene, MeshOutlivingClearReleasesItsGeometrySafely) {
    std::shared_ptr<Mesh> kept;
    {
        RenderScene scene;
        AddPlainMaterial(scene);
        AddPaneAtX(scene, 5, 1, Word(0, 0));
        scene.Rebuild();
        kept = scene.meshes[0];
        // After Clear the scene holds no Embree scene and no meshes, and a ray that hit before now
        // misses.
        scene.Clear();
        EXPECT_EQ(scene.embreeScene, nullptr);
        EXPECT_TRUE(scene.meshes.empty());
        EXPECT_EQ(Cast(scene, 0, 0.3f, 0.1f, 1, 0, 0).geometryId, -1);
    }
    // The shared pointer keeps the mesh's data alive after its scene is destroyed.
    EXPECT_EQ(kept->triangleCount, 2);
    kept.reset();  // detaches from a scene only it still holds
}

TEST(RenderScene, CollisionRaysNeverMeetACommit) {
    RenderScene scene;
    AddPlainMaterial(scene);
    AddPaneAtX(scene, 5, 1, Word(0, 0));
    AddPaneAtX(scene, 5, 1, Word(0, 0), true, 10);
    scene.Rebuild();
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    // A second thread casts at the static pane without pause while the main thread commits; each
    // hit with a wrong id or a distance off by more than 1e-4 is counted.
    std::thread picker([&] {
        while (!done) {
            const RayResult r = Cast(scene, 0, 0.3f, 0.1f, 1, 0, 0);
            if (r.geometryId != 0 || std::fabs(r.t - 5.0f) > 1e-4f) ++wrong;
        }
    });
    for (int frame = 0; frame < 300; ++frame) {
        // 0.05 radians a frame turns the view about 15 radians over 300 frames, tilted slightly
        // downward, so the billboard is moved on every commit.
        const float angle = 0.05f * static_cast<float>(frame);
        const float view[3] = {std::cos(angle), std::sin(angle), -0.1f};
        scene.CommitFrame(view, 0.001f);
        EXPECT_FALSE(scene.committing);
    }
    done = true;
    picker.join();
    EXPECT_EQ(wrong, 0);
}
