/*
 * Exercises how a RenderScene takes in a model before it is built. Textures become box-filtered
 * mip chains of BGRA rows, and materials are numbered even when their texture fails to load. Face
 * batches land in a mesh's vertex, index and material intake lists, and billboards and lights keep
 * only values that cannot produce NaN. Once Rebuild runs nothing more is taken until Clear, and a
 * RaytraceImpl fed the same calls answers collision rays on every vector path. The last cases
 * check image saving and loading through FreeImage, and that the intake arena gives its memory
 * back at the build and at Clear.
 */
#include "renderer/ImageFile.h"
#include "renderer/RaytraceImpl.h"
#include "renderer/RenderScene.h"
#include "SceneTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

using namespace vl;
using namespace vl::test;

namespace {
// NaN and the two infinities are the inputs that every intake path must reject or replace.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kWhite[3] = {1, 1, 1};
}  // namespace

TEST(TextureLevels, ChainEndsAtTheLastLevelWhoseSmallerSideIsAtLeastOne) {
    TempFolder folder;
    struct Case {
        int width, height;
        std::vector<std::pair<int, int>> levels;
    };
    // Each level halves both sides with integer division, and the chain stops before the smaller
    // side would reach 0: 3x2 becomes 1x1, then stops; 2x1 stops at once because the next level
    // would be 1x0; 256x64 ends at 4x1.
    const Case cases[] = {
        {1, 1, {{1, 1}}},
        {3, 2, {{3, 2}, {1, 1}}},
        {2, 1, {{2, 1}}},
        {256, 64, {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}}},
    };
    for (const Case& c : cases) {
        const std::string file = folder.File(std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
        WriteSolidPng(file, c.width, c.height, {10, 20, 30, 255});
        RenderTexture texture;
        ASSERT_TRUE(LoadTexture(file.c_str(), texture)) << file;
        ASSERT_EQ(texture.levels.size(), c.levels.size()) << file;
        for (std::size_t k = 0; k < c.levels.size(); ++k) {
            const TextureLevel& level = texture.levels[k];
            EXPECT_EQ(level.width, c.levels[k].first) << file << " level " << k;
            EXPECT_EQ(level.height, c.levels[k].second) << file << " level " << k;
            // Every texel takes 4 bytes, and a row may be padded beyond that.
            EXPECT_GE(level.pitch, 4 * level.width);
            EXPECT_FLOAT_EQ(level.texelU, 1.0f / level.width);
            EXPECT_FLOAT_EQ(level.texelV, 1.0f / level.height);
            // The box filter keeps a solid colour.
            EXPECT_EQ(level.pixels[0], 30);
            EXPECT_EQ(level.pixels[1], 20);
            EXPECT_EQ(level.pixels[2], 10);
        }
    }
}

TEST(TextureLevels, RgbaPngGivesBgraBytesTopRowFirst) {
    TempFolder folder;
    const std::string file = folder.File("quad.png");
    // Top row red, green; bottom row blue, half-transparent white.
    WriteRgbaPng(file, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128});
    RenderTexture texture;
    ASSERT_TRUE(LoadTexture(file.c_str(), texture));
    EXPECT_EQ(texture.hasAlpha, 1);
    // A 2x2 image gives two levels, 2x2 and 1x1.
    ASSERT_EQ(texture.levels.size(), 2u);
    const TextureLevel& level = texture.levels[0];
    const std::uint8_t* top = level.pixels.get();
    const std::uint8_t* bottom = top + level.pitch;
    // The first row in memory is the top row of the image: red, then green, each stored as B, G,
    // R, A.
    EXPECT_EQ(std::vector<int>(top, top + 8), (std::vector<int>{0, 0, 255, 255, 0, 255, 0, 255}));
    // The second row is blue, then white with its alpha of 128 kept.
    EXPECT_EQ(std::vector<int>(bottom, bottom + 8), (std::vector<int>{255, 0, 0, 255, 255, 255, 255, 128}));
}

TEST(SceneIntake, MaterialWithoutReadableTextureStillCountsAndHasNoTexture) {
    TempFolder folder;
    const std::string image = folder.File("ok.png");
    WriteSolidPng(image, 4, 4, {1, 2, 3, 255});
    // The name holds an ESC control sequence to check how file names are printed in error
    // messages.
    const std::string text = folder.File("notes\x1b[2J.png");
    std::ofstream(text) << "not an image at all";

    RenderScene scene;
    testing::internal::CaptureStderr();
    // Material ids keep counting up even when the texture fails to load: the missing file, the
    // text file, the folder and the device each still take the next id.
    EXPECT_EQ(AddTexturedMaterial(scene, folder.File("missing.png")), 0);
    EXPECT_EQ(AddTexturedMaterial(scene, text), 1);
    EXPECT_EQ(AddTexturedMaterial(scene, folder.File("")), 2);  // a folder
    // The device is rejected rather than read until memory runs out.
    EXPECT_EQ(AddTexturedMaterial(scene, "/dev/zero"), 3);      // a device would never end
    EXPECT_EQ(AddTexturedMaterial(scene, image), 4);
    // One line a texture not read, naming its file and why; a name's control
    // characters are shown, not sent to the terminal.
    const std::string told = testing::internal::GetCapturedStderr();
    // Four failures give four lines; the readable image adds no line.
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 4) << told;
    EXPECT_NE(told.find(folder.File("missing.png") + " could not be read: there is no such file;"), std::string::npos)
        << told;
    // The ESC byte is printed as the four characters \x1B.
    EXPECT_NE(told.find(folder.File("notes\\x1B[2J.png") + " could not be read: it is not a"), std::string::npos)
        << told;
    EXPECT_EQ(told.find('\x1b'), std::string::npos) << told;
    EXPECT_NE(told.find("/dev/zero could not be read"), std::string::npos) << told;
    for (int id = 0; id < 4; ++id) {
        EXPECT_EQ(scene.materials[id].hasTexture, 0) << id;
        EXPECT_TRUE(scene.materials[id].texture.path.empty()) << id;
        EXPECT_TRUE(scene.materials[id].texture.levels.empty()) << id;
    }
    EXPECT_EQ(scene.materials[4].hasTexture, 1);
    EXPECT_EQ(scene.materials[4].texture.path, image);
    // A 4x4 image gives three levels: 4x4, 2x2 and 1x1.
    EXPECT_EQ(scene.materials[4].texture.levels.size(), 3u);

    // has-texture 0 reads nothing, whatever the path says.
    const float c[3] = {0.1f, 0.2f, 0.3f};
    // The final argument is the has-texture flag; with it 0, the image path is ignored and nothing
    // is loaded.
    EXPECT_EQ(scene.AppendMaterial(c, c, c, 1, 0, 0, 1, 1.5f, 1, 1, 0, image.c_str(), 0), 5);
    EXPECT_EQ(scene.materials[5].hasTexture, 0);
    EXPECT_TRUE(scene.materials[5].texture.path.empty());
    // Both blur values read back as 1.0 for this call.
    EXPECT_EQ(scene.materials[5].reflectionBlur, 1.0f);
    EXPECT_EQ(scene.materials[5].refractionBlur, 1.0f);

    scene.Clear();
    // Clear starts numbering materials from 0 again.
    EXPECT_EQ(AddPlainMaterial(scene), 0);
}

TEST(SceneIntake, LongTexturePathIsReadAndKeptWhole) {
    TempFolder folder;
    std::string path = folder.File(std::string(120, 'a'));
    path += "/" + std::string(120, 'b');
    std::filesystem::create_directories(path);
    path += "/" + std::string(60, 'c') + ".png";
    // The path is longer than 300 characters, so it checks that long paths are neither cut short
    // nor rejected.
    ASSERT_GT(path.size(), 300u);
    WriteSolidPng(path, 2, 2, {1, 2, 3, 255});
    RenderScene scene;
    EXPECT_EQ(AddTexturedMaterial(scene, path), 0);
    EXPECT_EQ(scene.materials[0].hasTexture, 1);
    EXPECT_EQ(scene.materials[0].texture.path, path);
}

TEST(SceneIntake, PositionsSnapToZeroAndNothingElseChanges) {
    RenderScene scene;
    scene.StartStaticMesh();
    struct Case {
        float in, out;
    };
    const Case cases[] = {{5e-11f, 0}, {-1e-11f, 0}, {2e-10f, 2e-10f}, {-2e-10f, -2e-10f},
                          {kNaN, 0},   {kInf, 0},    {-kInf, 0},       {3.5f, 3.5f}};
    std::vector<float> vertices;
    // Each vertex is 10 floats. The first three are the position, which gets snapped; the other
    // seven include tiny values and a NaN that must pass through unchanged.
    for (const Case& c : cases) vertices.insert(vertices.end(), {c.in, c.in, c.in, 1e-11f, kNaN, 2, 5e-11f, 0, 0, 1e-12f});
    // Passing a triangle count of 0 with null triangles still takes in the vertices.
    scene.AppendFaces(static_cast<int>(std::size(cases)), vertices.data(), 0, nullptr);
    const auto& intake = scene.currentMesh->vertexIntake;
    ASSERT_EQ(intake.size(), vertices.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Positions of 5e-11 and -1e-11 snap to zero, while ±2e-10 is kept; NaN and ±infinity also
        // become 0.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(intake[10 * i + k], cases[i].out) << cases[i].in;
        EXPECT_EQ(intake[10 * i + 3], 1e-11f);
        EXPECT_TRUE(std::isnan(intake[10 * i + 4]));
        EXPECT_EQ(intake[10 * i + 6], 5e-11f);
        EXPECT_EQ(intake[10 * i + 9], 1e-12f);
    }
}

TEST(SceneIntake, SecondBatchIndicesCountFromItsOwnFirstVertex) {
    RenderScene scene;
    scene.StartStaticMesh();
    const std::vector<float> quad = Flatten({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    // The fourth value of each triangle goes to the material list, not the index list.
    const std::int32_t first[] = {0, 1, 2, 7};
    const std::int32_t second[] = {0, 2, 3, Word(1, 2)};
    scene.AppendFaces(4, quad.data(), 1, first);
    scene.AppendFaces(4, quad.data(), 1, second);
    // The second batch's indices 0, 2, 3 are moved past the first batch's 4 vertices and become 4,
    // 6, 7.
    EXPECT_EQ(scene.currentMesh->indexIntake, (Mesh::IntakeList<std::int32_t>{0, 1, 2, 4, 6, 7}));
    EXPECT_EQ(scene.currentMesh->materialIntake, (Mesh::IntakeList<std::int32_t>{7, Word(1, 2)}));
}

TEST(SceneIntake, BadBatchesAreDroppedWithoutHarmingTheRest) {
    RenderScene scene;
    const std::vector<float> quad = Flatten({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    // These are four triangles of four values each. The second uses index 4 and the third uses -1,
    // both outside a 4-vertex batch.
    const std::int32_t tris[] = {0, 1, 2, 0, 0, 4, 2, 0, -1, 1, 2, 0, 1, 2, 3, 0};

    // No open mesh: nowhere to go, nothing kept, nothing breaks.
    scene.AppendFaces(4, quad.data(), 4, tris);
    EXPECT_TRUE(scene.meshes.empty());

    scene.StartStaticMesh();
    // A negative vertex count, null vertices and null triangles each drop the whole batch.
    scene.AppendFaces(-1, quad.data(), 1, tris);
    scene.AppendFaces(4, nullptr, 1, tris);
    scene.AppendFaces(4, quad.data(), 1, nullptr);
    EXPECT_TRUE(scene.currentMesh->vertexIntake.empty());
    // Indices outside the batch (4 and -1) lose their triangles only.
    scene.AppendFaces(4, quad.data(), 4, tris);
    // All 4 vertices (40 floats) are kept; only the two bad triangles are lost.
    EXPECT_EQ(scene.currentMesh->vertexIntake.size(), 40u);
    EXPECT_EQ(scene.currentMesh->indexIntake, (Mesh::IntakeList<std::int32_t>{0, 1, 2, 1, 2, 3}));
}

namespace {

// Streams batches into a mesh with room for a few of them only; exits 0 when the
// batches that did not fit were left out whole.
[[noreturn]] void AppendUntilMemoryRunsOut() {
    RenderScene scene;
    scene.StartStaticMesh();
    // Each batch takes 40 MB of vertices, 12 MB of indices and 4 MB of materials, which adds up to
    // 56 MB.
    const int n = 1 << 20;  // 56 MB of intake per batch
    const std::vector<float> vertices(static_cast<std::size_t>(n) * 10, 1.0f);
    std::vector<std::int32_t> triangles;
    for (int t = 0; t < n; ++t) triangles.insert(triangles.end(), {0, 1, 2, t});
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // The limit is the process's current size (statm pages of 4096 bytes) plus 400 MB. That leaves
    // room for about seven 56 MB batches, while all 20 would need 1120 MB.
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (rlim_t{400} << 20);
    const rlimit space{limit, limit};
    setrlimit(RLIMIT_AS, &space);
    for (int batch = 0; batch < 20; ++batch) scene.AppendFaces(n, vertices.data(), n, triangles.data());
    const Mesh& mesh = *scene.currentMesh;
    const std::size_t batches = mesh.materialIntake.size() / n;
    // Every list must hold a whole number of the same batches, and the last material must be n -
    // 1, so no batch was kept in part.
    const bool whole = batches > 0 && batches < 20 && mesh.materialIntake.size() == batches * n &&
                       mesh.indexIntake.size() == 3 * batches * n && mesh.vertexIntake.size() == 10 * batches * n &&
                       mesh.materialIntake.back() == n - 1;
    std::exit(whole ? 0 : 1);
}

}  // namespace

TEST(SceneIntake, BatchWithoutMemoryIsLeftOutAndTheMeshStaysWhole) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    // The memory limit is set only inside the death test's child process, so the test runner keeps
    // its own address space.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Besides exiting with code 0, the child must print the message that a batch was left out.
    EXPECT_EXIT(AppendUntilMemoryRunsOut(), ::testing::ExitedWithCode(0), "Not enough memory for a batch");
#endif
}

TEST(SceneIntake, EndCommandsCloseOnlyTheirOwnKindOfMesh) {
    RenderScene scene;
    const float pivot[3] = {1, 2, 3};
    const float facing[3] = {0, -2, 5};
    scene.EndBillboard(pivot, facing);  // nothing open
    scene.EndStaticMesh();
    EXPECT_EQ(scene.currentMesh, nullptr);

    scene.StartStaticMesh();
    // An end command for the other kind of mesh leaves the open mesh open.
    scene.EndBillboard(pivot, facing);  // wrong kind: ignored, mesh stays open
    ASSERT_NE(scene.currentMesh, nullptr);
    EXPECT_TRUE(scene.currentMesh->IsStatic());
    // The static mesh stays in the list, so a new billboard becomes the second mesh.
    scene.StartBillboard();  // replaces the open mesh, which stays in the list
    EXPECT_EQ(scene.meshes.size(), 2u);
    scene.EndStaticMesh();  // wrong kind again
    ASSERT_NE(scene.currentMesh, nullptr);
    scene.EndBillboard(pivot, facing);
    EXPECT_EQ(scene.currentMesh, nullptr);
    const auto& billboard = static_cast<const Billboard&>(*scene.meshes[1]);
    // The pivot is kept exactly as given.
    EXPECT_EQ(billboard.pivot[2], 3.0f);
    EXPECT_FLOAT_EQ(billboard.facingAxis[0], 0.0f);
    // The facing {0, -2, 5} loses its z part and is then scaled to unit length, giving {0, -1, 0}.
    EXPECT_FLOAT_EQ(billboard.facingAxis[1], -1.0f);
    EXPECT_FLOAT_EQ(billboard.facingAxis[2], 0.0f);
}

TEST(SceneIntake, BillboardWithoutHorizontalFacingNeverTurns) {
    struct Case {
        float pivot[3];
        float facing[3];
    };
    // The cases are a vertical facing, a zero facing, a NaN in the facing and a NaN in the pivot.
    // None of them gives a usable horizontal axis.
    const Case cases[] = {{{1, 2, 3}, {0, 0, 1}}, {{1, 2, 3}, {0, 0, 0}}, {{1, 2, 3}, {kNaN, 1, 0}},
                          {{kNaN, 2, 3}, {1, 0, 0}}};
    for (const Case& c : cases) {
        RenderScene scene;
        AddPlainMaterial(scene);
        scene.StartBillboard();
        const std::vector<float> vertices = Flatten({{6, 0, 1}, {6, 1, 1}, {6, 0, 2}});
        const std::int32_t tri[] = {0, 1, 2, 0};
        scene.AppendFaces(3, vertices.data(), 1, tri);
        scene.EndBillboard(c.pivot, c.facing);
        scene.Rebuild();
        const float view[3] = {0.3f, 0.7f, 0};
        // Even after a frame is committed with a view direction, the billboard's vertices stay
        // where they were put and are all finite.
        scene.CommitFrame(view, 0.001f);
        const AlignedArray<Vec4f>& p = scene.meshes[0]->Positions();
        EXPECT_EQ(p[0].x, 6.0f);
        EXPECT_EQ(p[0].y, 0.0f);
        EXPECT_EQ(p[0].z, 1.0f);
        for (const Vec4f& q : p) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
    }
}

TEST(SceneIntake, LightsStoreCosinesAndUnitDirections) {
    RenderScene scene;
    const float position[3] = {1, 2, 3};
    const float down[3] = {0, 0, -4};
    scene.AppendPointLight(kWhite, position);
    scene.AppendSpotLight(kWhite, position, down, 0.5f, 0.6f);
    scene.AppendDirectionalLight(kWhite, down);
    ASSERT_EQ(scene.lights.size(), 3u);
    EXPECT_EQ(scene.lights[0].kind, LightKind::Point);
    EXPECT_EQ(scene.lights[0].position[2], 3.0f);
    const RenderLight& spot = scene.lights[1];
    EXPECT_EQ(spot.kind, LightKind::Spot);
    // The spot angles are stored as their cosines: cos 0.5 = 0.87758 and cos 0.6 = 0.82534.
    EXPECT_NEAR(spot.innerCos, 0.87758f, 1e-5f);
    EXPECT_NEAR(spot.outerCos, 0.82534f, 1e-5f);
    EXPECT_EQ(spot.innerAngle, 0.5f);
    EXPECT_EQ(spot.outerAngle, 0.6f);
    // The direction {0, 0, -4} is scaled to unit length.
    EXPECT_EQ(spot.direction, (Float3{0, 0, -1}));
    EXPECT_EQ(scene.lights[2].kind, LightKind::Directional);
    EXPECT_EQ(scene.lights[2].direction, (Float3{0, 0, -1}));

    // Lights that would light with NaN are not taken.
    const float zero[3] = {0, 0, 0};
    const float bad[3] = {kNaN, 0, 0};
    // The rejected cases are a zero spot direction, a NaN position, a NaN angle, a zero
    // directional light and a NaN colour. None of the five is added.
    scene.AppendSpotLight(kWhite, position, zero, 0.5f, 0.6f);
    scene.AppendSpotLight(kWhite, bad, down, 0.5f, 0.6f);
    scene.AppendSpotLight(kWhite, position, down, kNaN, 0.6f);
    scene.AppendDirectionalLight(kWhite, zero);
    scene.AppendPointLight(bad, position);
    EXPECT_EQ(scene.lights.size(), 3u);
}

TEST(SceneIntake, LemLightKeepsCornersAndNormalsOfTrianglesWithArea) {
    RenderScene scene;
    const float corners[] = {
        0, 0, 0, 1, 0, 0, 0, 1, 0,        // normal +z
        0, 0, 0, 0, 0, 2, 0, 3, 0,        // normal -x
        0, 0, 0, 1, 1, 1, 2, 2, 2,        // no area
        0, 0, 0, kNaN, 0, 0, 0, 1, 0,     // not a point
    };
    // Only the two triangles with area are kept, with their 6 corners and 2 normals.
    scene.AppendLEMLight(kWhite, 4, corners);
    ASSERT_EQ(scene.lemLights.size(), 1u);
    const RenderLEMLight& light = scene.lemLights[0];
    ASSERT_EQ(light.faceNormals.size(), 2u);
    ASSERT_EQ(light.corners.size(), 6u);
    // (1,0,0) crossed with (0,1,0) gives +z.
    EXPECT_EQ(light.faceNormals[0], (Float3{0, 0, 1}));
    // Edges (0,0,2) and (0,3,0) cross to (-6,0,0), which normalises to -x.
    EXPECT_EQ(light.faceNormals[1], (Float3{-1, 0, 0}));
    EXPECT_EQ(light.corners[4], (Float3{0, 0, 2}));
    // Sample points are not made at intake.
    EXPECT_TRUE(light.samplePoints.empty());

    // A negative triangle count and null corners both leave the light list as it was.
    scene.AppendLEMLight(kWhite, -3, corners);
    scene.AppendLEMLight(kWhite, 2, nullptr);
    EXPECT_EQ(scene.lemLights.size(), 1u);
}

TEST(SceneIntake, NothingIsTakenOnceTheSceneIsBuilt) {
    RenderScene scene;
    AddPlainMaterial(scene);
    AddPaneAtX(scene, 5, 1, Word(0, 0));
    scene.Rebuild();
    const std::size_t meshes = scene.meshes.size();
    // After Rebuild a material is refused with -1, and meshes and lights are ignored.
    EXPECT_EQ(AddPlainMaterial(scene), -1);
    scene.StartStaticMesh();
    const float p[3] = {0, 0, 0};
    scene.AppendPointLight(kWhite, p);
    EXPECT_EQ(scene.meshes.size(), meshes);
    EXPECT_EQ(scene.materials.size(), 1u);
    EXPECT_TRUE(scene.lights.empty());
    // A new model starts after Clear.
    scene.Clear();
    EXPECT_EQ(AddPlainMaterial(scene), 0);
}

TEST(ImageFiles, SaveImageFileChecksFormatAndDepth) {
    TempFolder folder;
    FIBITMAP* rgba = FreeImage_Allocate(4, 4, 32);
    FIBITMAP* rgb = FreeImage_Allocate(4, 4, 24);
    struct Case {
        FIBITMAP* bitmap;
        std::string name;
        bool saved;
    };
    // Saving needs a known extension, a bitmap, and a bit depth the format accepts.
    const Case cases[] = {
        {nullptr, "none.png", false},
        {rgba, "unknown.xyz", false},
        {rgba, "noextension", false},
        {rgba, "deep.jpg", false},  // JPEG takes no 32-bit images
        {rgba, "deep.png", true},
        {rgb, "flat.jpg", true},
        {rgb, "flat.ppm", true},
    };
    for (const Case& c : cases) {
        const std::string file = folder.File(c.name);
        EXPECT_EQ(SaveImageFile(c.bitmap, file.c_str()), c.saved) << c.name;
        EXPECT_EQ(std::filesystem::exists(file), c.saved) << c.name;
    }
    // A null path also fails to save.
    EXPECT_FALSE(SaveImageFile(rgba, nullptr));
    FreeImage_Unload(rgba);
    FreeImage_Unload(rgb);

    // What was saved loads again; the format comes from the contents, not the name.
    const std::string renamed = folder.File("deep.dat");
    // Loading works from the contents, so a PNG renamed to .dat still loads.
    std::filesystem::copy_file(folder.File("deep.png"), renamed);
    FIBITMAP* loaded = LoadImageFile(renamed.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(loaded), 4u);
    FreeImage_Unload(loaded);
    EXPECT_EQ(LoadImageFile(nullptr), nullptr);
    EXPECT_EQ(LoadImageFile(""), nullptr);
}

TEST(RendererIntake, StreamedModelAnswersCollisionRaysOnEveryPath) {
    for (const VectorPath path : MachinePaths()) {
        SCOPED_TRACE(PathName(path));
        // PathLimit keeps the renderer on this one vector path for the loop pass.
        const PathLimit limit(path);
        RaytraceImpl renderer;
        const float grey[3] = {0.5f, 0.5f, 0.5f};
        EXPECT_EQ(renderer.AppendMaterial(grey, grey, grey, 1, 0, 0, 0, 1, 0, 1, 0, "", 0), 0);
        const float position[3] = {0, 0, 100};
        const float down[3] = {0, 0, -1};
        renderer.AppendSpotLight(kWhite, position, down, 0.5f, 0.6f);
        renderer.StartStaticMesh();
        const std::vector<float> wall = Flatten({{5, -1, -1}, {5, 1, -1}, {5, 1, 1}, {5, -1, 1}});
        const std::int32_t tris[] = {0, 1, 2, 0, 0, 2, 3, 0};
        // The wall is two triangles in the plane x = 5, with material 0 as the fourth value of
        // each.
        renderer.AppendFaces(4, wall.data(), 2, tris);
        renderer.scene.EndStaticMesh();
        renderer.StartBillboard();
        // The billboard uses the same quad, so two meshes lie in one plane.
        renderer.AppendFaces(4, wall.data(), 2, tris);
        const float pivot[3] = {5, 0, 0};
        const float facing[3] = {-1, 0, 0};
        renderer.EndBillboard(pivot, facing);
        // The frame size is set before FinishScene builds the scene.
        ASSERT_TRUE(renderer.Resize(32, 24, 0));
        renderer.FinishScene(nullptr);
        // The wall and the billboard give two triangles each.
        EXPECT_EQ(renderer.scene.triangleTotal, 4);
        EXPECT_EQ(renderer.scene.lights.back().kind, LightKind::Spot);
        // Every vertex has x = 5, so this entry of the box is 5; entry 4 is 1, reached by the
        // quads' y and z.
        EXPECT_EQ(renderer.scene.boundingBox[0], 5.0f);
        EXPECT_EQ(renderer.scene.boundingBox[4], 1.0f);

        const float origin[3] = {0, 0.5f, 0.5f};
        const float direction[3] = {1, 0, 0};
        float t = 0, point[3], uv[2];
        int geometry = -1, primitive = -1;
        renderer.CastCollisionRay(origin, direction, t, point, 0, uv, geometry, primitive);
        // The wall, or the billboard that stands in its plane: which of the two Embree
        // meets first is its own.
        EXPECT_TRUE(geometry == 0 || geometry == 1) << geometry;
        // The ray starts at x = 0 and travels along +x, so it meets the plane at distance 5.
        EXPECT_NEAR(t, 5.0f, 1e-5f);
        EXPECT_NEAR(point[0], 5.0f, 1e-5f);
        // Each vector path gets a fresh renderer, shut down before the next path.
        renderer.Shutdown();
    }
}


// Meshes and their intake lists come from blocks shared by the process; what the
// build and Clear free goes back, so a model's memory is not kept after it.
TEST(SceneIntake, TheIntakeIsGivenBackAtTheBuildAndTheMeshesAtClear) {
    using intake_arena::BytesInUse;
    using intake_arena::Pool;
    const std::size_t intakeBefore = BytesInUse(Pool::Intake), meshesBefore = BytesInUse(Pool::Meshes);
    RenderScene scene;
    const int material = AddPlainMaterial(scene);
    // A box-like batch: 24 vertices, 12 triangles.
    std::vector<Vertex> corners;
    // i / 4 gives z from 0 to 5, and the low two bits of i give x and y.
    for (int i = 0; i < 24; ++i) corners.push_back({float(i % 2), float(i / 2 % 2), float(i / 4)});
    const std::vector<float> vertices = Flatten(corners);
    std::vector<std::int32_t> triangles;
    // Each triangle takes two consecutive vertices and the next pair's first one; t = 11 gives 22,
    // 23, 0.
    for (int t = 0; t < 12; ++t) triangles.insert(triangles.end(), {2 * t, 2 * t + 1, (2 * t + 2) % 24, Word(material, material)});
    constexpr int kMeshes = 20000;  // several blocks
    for (int m = 0; m < kMeshes; ++m) {
        scene.StartStaticMesh();
        scene.AppendFaces(24, vertices.data(), 12, triangles.data());
        scene.EndStaticMesh();
    }
    // A list beyond what a block takes comes from the heap.
    const std::vector<float> large(40000 * 10, 1.0f);
    scene.StartStaticMesh();
    scene.AppendFaces(40000, large.data(), 0, nullptr);
    scene.EndStaticMesh();
    // Each mesh takes 24 × 10 floats and 12 × 4 ints, 1152 bytes, so 20000 meshes take about 23
    // MB.
    EXPECT_GE(BytesInUse(Pool::Intake) - intakeBefore, std::size_t{kMeshes} * (24 * 10 + 12 * 4) * 4);
    // At most 1 MiB of block slack is allowed, which is less than the 1.6 MB large list, so that
    // list cannot be counted in the intake pool.
    EXPECT_LT(BytesInUse(Pool::Intake) - intakeBefore, std::size_t{kMeshes} * (24 * 10 + 12 * 4) * 4 + (1 << 20));
    const std::size_t meshes = BytesInUse(Pool::Meshes) - meshesBefore;
    EXPECT_GE(meshes, std::size_t{kMeshes} * sizeof(StaticMesh));

    scene.ComputeBoundingBox();
    scene.Rebuild();
    EXPECT_EQ(scene.triangleTotal, kMeshes * 12);
    // The build gives back every intake byte.
    EXPECT_EQ(BytesInUse(Pool::Intake), intakeBefore);
    // The meshes themselves stay in the pool until Clear.
    EXPECT_EQ(BytesInUse(Pool::Meshes) - meshesBefore, meshes);
    scene.Clear();
    EXPECT_EQ(BytesInUse(Pool::Meshes), meshesBefore);
}
