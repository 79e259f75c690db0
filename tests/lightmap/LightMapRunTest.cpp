// The light-map run's own work: the renderer's scene converted for the bake, and
// the baked pages and coordinates handed back into the renderer's arrays.

#include "lightmap/kvz/DefaultMaterial.h"
#include "lightmap/kvz/LEMLight.h"
#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/Renderable.h"
#include "lightmap/kvz/Scene.h"
#include "lightmap/kvz/Texture.h"
#include "lightmap/run/LightMapGenerator.h"
#include "renderer/RaytraceImpl.h"
#include "renderer/TextureSampling.h"
#include "tests/renderer/SceneTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace vl;

namespace {

// Material word: front index low, back index high.
std::int32_t Sides(int front, int back) { return front | (back << 16); }

RenderMaterial Plain(float grey) {
    RenderMaterial m;
    m.ambientColor = {0.1f, 0.2f, 0.3f};
    m.diffuseColor = {grey, grey, grey};
    m.specularColor = {1.0f, 0.5f, 0.25f};
    m.diffuseFactor = 0.5f;
    m.specularExponent = 2.0f;
    m.opacity = 0.75f;
    return m;
}

RenderMaterial Textured() {
    RenderMaterial m = Plain(1.0f);
    m.hasTexture = 1;
    m.texture.hasAlpha = 1;
    TextureLevel level;
    level.width = 2;
    level.height = 2;
    level.pitch = 8;
    level.pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[16]);
    for (int i = 0; i < 16; ++i) level.pixels[i] = static_cast<std::uint8_t>(i);
    m.texture.levels.push_back(level);
    return m;
}

// A strip of n triangles in the plane z = 0, each with its own three vertices;
// triangle t lies at x = t, and its material word is materials(t).
template <class M = StaticMesh>
std::shared_ptr<M> Strip(int n, const std::function<std::int32_t(int)>& materials) {
    auto mesh = std::make_shared<M>();
    mesh->vertexCount = 3 * n;
    mesh->triangleCount = n;
    mesh->positions.Resize(3 * static_cast<std::size_t>(n) + 1);
    mesh->normals.Resize(3 * static_cast<std::size_t>(n));
    mesh->texCoords.Resize(6 * static_cast<std::size_t>(n));
    mesh->triangles.Resize(3 * static_cast<std::size_t>(n));
    mesh->materialIds.Resize(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) {
        const auto x = static_cast<float>(t);
        const Vec4f corners[3] = {{x, 0, 0, 1}, {x + 1, 0, 0, 1}, {x, 1, 0, 1}};
        for (int c = 0; c < 3; ++c) {
            const auto v = static_cast<std::size_t>(3 * t + c);
            mesh->positions[v] = corners[c];
            mesh->normals[v] = {0, 0, 1, 0};
            mesh->texCoords[2 * v] = {corners[c].x / 10, corners[c].y / 10};
            mesh->texCoords[2 * v + 1] = {-1, -1};
            mesh->triangles[v] = static_cast<std::uint32_t>(v);
        }
        mesh->materialIds[static_cast<std::size_t>(t)] = materials(t);
    }
    return mesh;
}

struct Fixture : ::testing::Test {
    RaytraceImpl renderer;
    LightMapGenerator generator;
    Fixture() {
        // Indices 0 and 1: the scene's two default materials.
        renderer.scene.materials = {Plain(0.8f), Plain(0.8f), Plain(0.2f), Plain(0.3f), Textured(), Plain(0.5f)};
    }
};

int TriangleCount(const kvz::Node& node) {
    int count = 0;
    for (const auto& part : node.GetObject()->GetParts()) count += part.GetIndexCount() / 3;
    return count;
}

}  // namespace

TEST_F(Fixture, LongMeshesGoInChunksOfAThousandTriangles) {
    renderer.scene.meshes.push_back(Strip(2500, [](int) { return Sides(2, 0); }));
    const auto scene = generator.BuildScene(renderer);
    ASSERT_EQ(scene->GetNodes().size(), 3u);
    EXPECT_EQ(TriangleCount(*scene->GetNodes()[0]), 1000);
    EXPECT_EQ(TriangleCount(*scene->GetNodes()[1]), 1000);
    EXPECT_EQ(TriangleCount(*scene->GetNodes()[2]), 500);
    ASSERT_EQ(generator.triangleOrigins.size(), 2500u);
    const TriangleOrigin& last = generator.triangleOrigins.back();
    EXPECT_EQ(last.node, scene->GetNodes()[2]);
    EXPECT_EQ(last.rendererTriangle, 2499);
    EXPECT_EQ(last.triangle, 499);
    EXPECT_EQ(scene->GetColour(), Eigen::Vector3f(1, 1, 1));
    ASSERT_NE(scene->GetCurrentCamera(), nullptr);
}

TEST_F(Fixture, EachTriangleTakesTheSideItsLightMapBelongsTo) {
    struct Case {
        int front, back;
        int material;
        bool back_;
    };
    // Textured first, then the model's own front, then the non-default side.
    const Case cases[] = {
        {0, 5, 5, true},   // default front, plain back: the back
        {3, 5, 3, false},  // two plain sides: the front
        {3, 4, 4, true},   // a textured back beats a plain front
        {4, 3, 4, false},  // a textured front
        {0, 1, 0, false},  // two defaults: the front
        {1, 4, 4, true},
    };
    std::vector<Case> table(std::begin(cases), std::end(cases));
    renderer.scene.meshes.push_back(Strip(static_cast<int>(table.size()), [&](int t) {
        return Sides(table[static_cast<std::size_t>(t)].front, table[static_cast<std::size_t>(t)].back);
    }));
    const auto scene = generator.BuildScene(renderer);
    ASSERT_EQ(generator.triangleOrigins.size(), table.size());
    for (const TriangleOrigin& origin : generator.triangleOrigins) {
        const Case& c = table[static_cast<std::size_t>(origin.rendererTriangle)];
        SCOPED_TRACE(origin.rendererTriangle);
        EXPECT_EQ(origin.material, generator.materialCache.at(c.material));
        EXPECT_EQ(origin.back, c.back_);
        const auto& part = origin.node->GetObject()->GetParts()[static_cast<std::size_t>(origin.part)];
        EXPECT_EQ(part.GetMaterial(), origin.material);
        const kvz::Vertex& v = part.GetVertices()[3 * static_cast<std::size_t>(origin.triangle)];
        EXPECT_EQ(v.normal.z(), c.back_ ? -1.0f : 1.0f);
        // The front UV pair, on either side.
        EXPECT_FLOAT_EQ(v.uv.x(), static_cast<float>(origin.rendererTriangle) / 10);
    }
    // Parts in ascending material index, one material object per renderer material.
    const auto& parts = scene->GetNodes()[0]->GetObject()->GetParts();
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].GetMaterial(), generator.materialCache.at(0));
    EXPECT_EQ(parts[3].GetMaterial(), generator.materialCache.at(5));
    EXPECT_EQ(parts[2].GetIndices(), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(Fixture, StaticMeshesAfterABillboardAreBakedToo) {
    renderer.scene.meshes.push_back(Strip<Billboard>(4, [](int) { return Sides(2, 0); }));
    renderer.scene.meshes.push_back(Strip(3, [](int) { return Sides(2, 0); }));
    const float colour[3] = {1, 2, 3};
    const float corners[9] = {0, 0, 5, 1, 0, 5, 0, 1, 5};
    renderer.scene.AppendLEMLight(colour, 1, corners);
    renderer.lemFactor = 2.0f;

    renderer.useLEM = 0;
    auto scene = generator.BuildScene(renderer);
    ASSERT_EQ(scene->GetNodes().size(), 1u);
    for (const TriangleOrigin& origin : generator.triangleOrigins) EXPECT_EQ(origin.mesh, 1);
    EXPECT_TRUE(scene->GetLights().empty());

    renderer.useLEM = 1;
    scene = generator.BuildScene(renderer);
    ASSERT_EQ(scene->GetLights().size(), 1u);
    const auto* light = dynamic_cast<const kvz::LEMLight*>(scene->GetLights()[0].get());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetColour(), Eigen::Vector3f(6, 4, 2));  // reversed, times the factor
    EXPECT_EQ(light->GetVertices().size(), 3u);
}

// The intake keeps a corner of NaN or an infinity at 0, which would bake a sliver
// to the origin: the bake leaves every triangle with such a corner out, and counts it.
TEST_F(Fixture, TrianglesWithCornersThatAreNotFinitePointsAreLeftOutAndCounted) {
    const float nan = std::nanf(""), inf = INFINITY;
    // Six vertices: 0, 1, 2 and 4 fine, 3 with a NaN x, 5 with an infinite z.
    const float points[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nan, 1, 0}, {1, 1, 0}, {2, 0, -inf}};
    std::vector<float> vertices;
    for (const auto& p : points) vertices.insert(vertices.end(), {p[0], p[1], p[2], 0, 0, 1, 0, 0, 0, 0});
    const std::int32_t triangles[] = {0, 1, 2, Sides(2, 0),  // fine
                                      1, 3, 2, Sides(2, 0),  // the NaN corner
                                      1, 4, 2, Sides(2, 0),  // fine
                                      4, 5, 1, Sides(2, 0),  // the infinite corner
                                      3, 5, 0, Sides(2, 0)};  // both
    auto mesh = std::make_shared<StaticMesh>();
    mesh->AppendFaces(6, vertices.data(), 5, triangles);
    mesh->BuildArrays(renderer.scene);
    renderer.scene.meshes.push_back(mesh);
    // Any corner the bake reads that is not finite, as a mesh may also hold it.
    renderer.scene.meshes.push_back(Strip(3, [](int) { return Sides(2, 0); }));
    renderer.scene.meshes.back()->normals[4].y = nan;
    renderer.scene.meshes.back()->texCoords[2 * 8].u = inf;

    generator.BuildScene(renderer);
    EXPECT_EQ(generator.skippedTriangles, 5u);
    std::vector<std::pair<int, int>> baked;
    for (const TriangleOrigin& origin : generator.triangleOrigins) baked.emplace_back(origin.mesh, origin.rendererTriangle);
    EXPECT_EQ(baked, (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}, {1, 0}}));

    renderer.scene.meshes.pop_back();
    generator.BuildScene(renderer);
    EXPECT_EQ(generator.skippedTriangles, 3u);
}

TEST(MakeDefaultMaterial, CopiesColoursAndTheFirstTextureLevel) {
    const auto plain = MakeDefaultMaterial(Plain(0.4f));
    EXPECT_EQ(plain->GetAmbient(), Eigen::Vector3f(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(plain->GetDiffuse(), Eigen::Vector4f(0.2f, 0.2f, 0.2f, 0.75f));
    EXPECT_EQ(plain->GetSpecular(), Eigen::Vector3f(2.0f, 1.0f, 0.5f));
    EXPECT_EQ(plain->GetShininess(), 2.0f);
    EXPECT_EQ(plain->GetTexture(), nullptr);

    const auto textured = MakeDefaultMaterial(Textured());
    ASSERT_NE(textured->GetTexture(), nullptr);
    const kvz::Texture& texture = *textured->GetTexture();
    EXPECT_EQ(texture.GetWidth(), 2);
    EXPECT_EQ(texture.GetRowBytes(), 8);
    EXPECT_EQ(texture.GetFormat(), 1);
    EXPECT_TRUE(texture.HasAlpha());
    EXPECT_EQ(texture.GetMinFilter(), 9987);
    EXPECT_EQ(texture.GetWrapT(), 10497);
    ASSERT_EQ(texture.GetDataLength(), 16);
    EXPECT_EQ(texture.GetData()[15], 15);

    // The flag without a level is no texture, for the side choice as here.
    RenderMaterial flagOnly = Plain(0.4f);
    flagOnly.hasTexture = 1;
    EXPECT_FALSE(MaterialHasTexture(flagOnly));
    EXPECT_EQ(MakeDefaultMaterial(flagOnly)->GetTexture(), nullptr);
}

namespace {

std::shared_ptr<kvz::Texture> Page(int width, std::uint8_t fill) {
    auto page = std::make_shared<kvz::Texture>();
    page->SetSize(width, width);
    page->SetRowBytes(16 * width);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(16 * width * width), fill);
    page->SetData(static_cast<std::int32_t>(bytes.size()), bytes.data());
    return page;
}

// What a bake leaves in a node's records: vertex k of part p at u = base + k / 8.
void FillRecords(kvz::Node& node, float base) {
    auto& records = node.UVRecords();
    records.clear();
    for (const auto& part : node.GetObject()->GetParts()) {
        std::vector<kvz::NodeUVRecord> list(static_cast<std::size_t>(part.GetVertexCount()));
        for (std::size_t k = 0; k < list.size(); ++k) {
            list[k].u = base + static_cast<float>(k) / 8;
            list[k].v = 0.5f;
            list[k].colour = {0.25f, 0.5f, static_cast<float>(k)};
        }
        records.push_back(std::move(list));
    }
}

}  // namespace

TEST_F(Fixture, HandBackWritesCoordinatesColoursAndPages) {
    renderer.scene.meshes.push_back(Strip(1500, [](int t) { return Sides(t % 2 == 0 ? 2 : 3, 0); }));
    const auto scene = generator.BuildScene(renderer);
    ASSERT_EQ(scene->GetNodes().size(), 2u);
    scene->GetNodes()[0]->SetLightMap(Page(4, 1));
    scene->GetNodes()[1]->SetLightMap(Page(8, 2));
    for (const auto& node : scene->GetNodes()) FillRecords(*node, 0.0f);

    generator.HandBack(scene->GetNodes());
    ASSERT_EQ(renderer.scene.lightMapTextures.size(), 2u);
    const RenderTexture& second = renderer.scene.lightMapTextures[1];
    EXPECT_TRUE(second.path.empty());
    EXPECT_EQ(second.hasAlpha, 1);
    ASSERT_EQ(second.levels.size(), 1u);
    EXPECT_EQ(second.levels[0].width, 8);
    EXPECT_EQ(second.levels[0].pitch, 128);
    EXPECT_EQ(second.levels[0].pixels[0], 2);

    const Mesh& mesh = *renderer.scene.meshes[0];
    ASSERT_EQ(mesh.lightMapUVs.Size(), 4500u);
    ASSERT_EQ(mesh.lightMapIndex.Size(), 1500u);
    EXPECT_EQ(mesh.lightMapIndex[999], 0);
    EXPECT_EQ(mesh.lightMapIndex[1000], 1);
    // Triangle 3 is the second of material 3's part in the first node: records 3..5.
    EXPECT_FLOAT_EQ(mesh.lightMapUVs[3 * 3 + 1].u, 4.0f / 8 - kLightMapHalfTexel);
    EXPECT_FLOAT_EQ(mesh.lightMapUVs[3 * 3 + 1].v, 0.5f - kLightMapHalfTexel);
    const Vec4f colour = mesh.lightMapColors[3 * 3 + 2];
    EXPECT_EQ(colour.x, 0.25f);
    EXPECT_EQ(colour.y, 0.5f);
    EXPECT_EQ(colour.z, 5.0f);
    EXPECT_EQ(colour.w, 5.0f);
}

// Vertex normals that point away from their own face (0, 0, -1 on triangles wound
// to face +z) are baked turned into the half of space of the side baked: the front
// faces +z, the back -z. The split hand-back still finds each triangle on its side.
TEST_F(Fixture, NormalsAreTurnedToTheSideBaked) {
    auto mesh = Strip(2, [](int t) { return t == 0 ? Sides(2, 0) : Sides(0, 3); });
    for (std::size_t v = 0; v < 6; ++v) mesh->normals[v] = {0.6f, 0, -0.8f, 0};
    renderer.scene.meshes.push_back(mesh);
    const auto scene = generator.BuildScene(renderer);
    ASSERT_EQ(generator.triangleOrigins.size(), 2u);
    for (const TriangleOrigin& origin : generator.triangleOrigins) {
        const auto& part = origin.node->GetObject()->GetParts()[static_cast<std::size_t>(origin.part)];
        for (std::size_t c = 0; c < 3; ++c) {
            const kvz::Vertex& v = part.GetVertices()[3 * static_cast<std::size_t>(origin.triangle) + c];
            EXPECT_EQ(v.normal, origin.back ? Eigen::Vector3f(0.6f, 0, -0.8f) : Eigen::Vector3f(-0.6f, 0, 0.8f))
                << origin.rendererTriangle;
        }
    }

    const std::shared_ptr<kvz::Node> original = scene->GetNodes()[0];
    std::vector<std::shared_ptr<kvz::Node>> split;
    for (const auto& part : original->GetObject()->GetParts()) {
        auto node = std::make_shared<kvz::Node>();
        auto object = std::make_shared<kvz::Object>();
        object->AddPart(0, part.GetVertices(), part.GetIndices(), part.GetMaterial());
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        node->SetObject(object, identity);
        node->SetOrigin(original.get());
        node->SetLightMap(Page(2, 0));
        FillRecords(*node, static_cast<float>(split.size()));
        split.push_back(node);
    }
    generator.HandBack(split);
    ASSERT_EQ(mesh->lightMapUVs.Size(), 6u);
    EXPECT_FLOAT_EQ(mesh->lightMapUVs[0].u, 0.0f - kLightMapHalfTexel);
    EXPECT_FLOAT_EQ(mesh->lightMapUVs[3].u, 1.0f - kLightMapHalfTexel);
}

TEST_F(Fixture, SplitHandBackMatchesEachTriangleOnItsOwnSide) {
    // Two faces back to back: the same corners and UVs, one seen from its back.
    auto mesh = Strip(2, [](int t) { return t == 0 ? Sides(2, 0) : Sides(0, 3); });
    renderer.scene.meshes.push_back(mesh);
    const auto scene = generator.BuildScene(renderer);
    const std::shared_ptr<kvz::Node> original = scene->GetNodes()[0];
    const auto& parts = original->GetObject()->GetParts();
    ASSERT_EQ(parts.size(), 2u);

    // Packing split the node in two, the back face first, in new part order.
    std::vector<std::shared_ptr<kvz::Node>> split;
    for (int i = 1; i >= 0; --i) {
        auto node = std::make_shared<kvz::Node>();
        auto object = std::make_shared<kvz::Object>();
        const auto& part = parts[static_cast<std::size_t>(i)];
        object->AddPart(0, part.GetVertices(), part.GetIndices(), part.GetMaterial());
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        node->SetObject(object, identity);
        node->SetOrigin(original.get());
        node->SetLightMap(Page(2, static_cast<std::uint8_t>(i)));
        FillRecords(*node, static_cast<float>(i));
        split.push_back(node);
    }
    // A triangle found in no split node gets nothing.
    generator.triangleOrigins.push_back(generator.triangleOrigins.front());
    generator.triangleOrigins.back().material = nullptr;
    generator.triangleOrigins.back().rendererTriangle = 1;

    generator.HandBack(split);
    ASSERT_EQ(mesh->lightMapIndex.Size(), 2u);
    // The front face took the front node's page and texels, the back face the back's.
    EXPECT_EQ(mesh->lightMapIndex[0], 1);
    EXPECT_FLOAT_EQ(mesh->lightMapUVs[0].u, 0.0f - kLightMapHalfTexel);
    EXPECT_EQ(mesh->lightMapIndex[1], 0);
    EXPECT_FLOAT_EQ(mesh->lightMapUVs[3].u, 1.0f - kLightMapHalfTexel);
}

// A bake of two triangles whose vertex normals lean across their hard edge
// (test::LeaningEdge), lit by a light-emitting square in front of them: triangle A
// is baked on its front, and its part next to the edge, where the blended vertex
// normals face away from the square, takes the square's light as the rest of A.
TEST(LeaningEdgeBake, TheSideBakedIsTheWindingsAndTakesItsLight) {
    RaytraceImpl renderer;
    const int material = test::AddPlainMaterial(renderer.scene);
    test::LeaningEdge::Add(renderer.scene, test::Word(material, material));
    // At x = 5, facing +x: its corners run counter-clockwise seen from there.
    const float colour[3] = {40, 40, 40};
    const float square[18] = {5, -6, -6, 5, 6, -6, 5, 6, 6, 5, -6, -6, 5, 6, 6, 5, -6, 6};
    renderer.scene.AppendLEMLight(colour, 2, square);
    renderer.useLEM = 1;
    renderer.FinishScene(nullptr);

    LightMapRunSettings settings;
    settings.renderer = &renderer;
    settings.meshSize = 0.05f;
    const LightMapRunResult result = LightMapThreadProc(settings);
    ASSERT_EQ(result.outcome, LightMapRunResult::Outcome::Done);
    ASSERT_TRUE(result.baked);
    result.baked->HandBackInto(renderer);

    const Mesh& mesh = *renderer.scene.meshes.at(0);
    ASSERT_EQ(mesh.lightMapIndex.Size(), 2u);
    const auto page = static_cast<std::size_t>(mesh.lightMapIndex[test::LeaningEdge::kTriangleA]);
    ASSERT_LT(page, renderer.scene.lightMapTextures.size());
    // The baked light at barycentric weights w of A's corners (far corner first).
    const auto light = [&](std::array<float, 3> w) {
        float u = 0, v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const Vec2f& corner = mesh.lightMapUVs[3 * test::LeaningEdge::kTriangleA + k];
            u += w[k] * corner.u, v += w[k] * corner.v;
        }
        return SampleLightMap(renderer.scene.lightMapTextures[page], u, v).r;
    };
    const std::array<float, 3> nearTheEdge = {0.1f, 0.45f, 0.45f};
    const std::array<float, 3> blended = test::LeaningEdge::Normal(test::LeaningEdge::kTriangleA, nearTheEdge);
    ASSERT_GT(blended[0], 0.0f) << "there the blended vertex normal faces away from the square";
    const float far = light({0.8f, 0.1f, 0.1f}), near = light(nearTheEdge);
    EXPECT_GT(far, 1.0f) << "the square lights A";
    EXPECT_GT(near, 0.6f * far) << "next to the edge as well";
}
