// The bake's page side: triangle and grid-chart rasterisation, dilation, the
// page texture, and a whole Build of a small scene.

#include "BuilderFixtures.h"

#include "lightmap/builder/LightMapDilation.h"
#include "lightmap/builder/PageTexture.h"
#include "lightmap/builder/TriangleRasterizer.h"
#include "lightmap/kvz/DefaultMaterial.h"
#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/Scene.h"
#include "lightmap/kvz/Texture.h"
#include "lightmap/lm/Lighting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace vl {
namespace {

using Eigen::Vector2f;
using Eigen::Vector3f;
constexpr int W = kLightMapPageSize;

// The rasterizer is built from raw pointers into the three vectors, so they must be declared above
// it: members are constructed in declaration order, and the buffers have to exist before their
// data() is taken. Materials start at -1, the value these tests read as uncovered.
struct SmallPage {
    static constexpr int kSide = 32;
    std::vector<float> positions = std::vector<float>(kSide * kSide * 3, 0.0f);
    std::vector<float> normals = std::vector<float>(kSide * kSide * 3, 0.0f);
    std::vector<std::int32_t> materials = std::vector<std::int32_t>(kSide * kSide, -1);
    TriangleRasterizer rasterizer{positions.data(), normals.data(), materials.data(), kSide, kSide};
    // Texel points double as positions, so a texel's position shows where it was sampled.
    void Draw(Vector2f a, Vector2f b, Vector2f c, int material) {
        // Each corner has position (x, y, 0), normal +z and page point (x, y). The interpolated
        // position of a texel is therefore its own sample point on the page.
        const TriangleRasterizer::Corner corners[3] = {{Vector3f(a.x(), a.y(), 0), Vector3f(0, 0, 1), a},
                                                       {Vector3f(b.x(), b.y(), 0), Vector3f(0, 0, 1), b},
                                                       {Vector3f(c.x(), c.y(), 0), Vector3f(0, 0, 1), c}};
        rasterizer.Draw(corners, material);
    }
    int Material(int x, int y) const { return materials[y * kSide + x]; }
};

// The triangle lies within column 10 and spans y 5.7 to 6.1. The test expects exactly one texel,
// (10, 6), to take material 7.
TEST(LightMapRasterization, AThinTriangleStillMarksTheTexelItCrosses) {
    SmallPage page;
    page.Draw({10.2f, 5.7f}, {10.4f, 5.9f}, {10.3f, 6.1f}, 7);
    EXPECT_EQ(page.Material(10, 6), 7);
    int marked = 0;
    // Counts every texel that holds a material index; -1 is left on texels that no triangle
    // touched.
    for (int m : page.materials) marked += m >= 0;
    EXPECT_EQ(marked, 1);
}

TEST(LightMapRasterization, SpansFillTheTriangleAndInterpolate) {
    SmallPage page;
    // A right triangle with legs of 8 texels, from (2, 2) along x to (10, 2) and along y to (2,
    // 10).
    page.Draw({2, 2}, {10, 2}, {2, 10}, 3);
    for (int y = 0; y < SmallPage::kSide; ++y) {
        for (int x = 0; x < SmallPage::kSide; ++x) {
            // The hypotenuse is the line x + y = 12, and texels on it count as inside. For
            // example, (10, 2) is inside and (11, 2) is outside.
            const bool inside = x >= 2 && y >= 2 && x + y <= 12;
            EXPECT_EQ(page.Material(x, y), inside ? 3 : -1) << x << "," << y;
        }
    }
    // Texel (5, 4) in row-major order is index 4 * 32 + 5 = 133. Its position must come out as (5,
    // 4), so texels are sampled at their integer coordinates, not at the half-texel point.
    const std::size_t texel = 4 * SmallPage::kSide + 5;
    EXPECT_NEAR(page.positions[texel * 3], 5.0f, 1e-4f);
    EXPECT_NEAR(page.positions[texel * 3 + 1], 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(page.normals[texel * 3 + 2], 1.0f);
}

// A page at full size, W x W texels, with three floats per texel for positions and normals. The
// products are computed in std::size_t.
struct FullPage {
    std::vector<float> positions = std::vector<float>(std::size_t(W) * W * 3, 0.0f);
    std::vector<float> normals = std::vector<float>(std::size_t(W) * W * 3, 0.0f);
    std::vector<std::int32_t> materials = std::vector<std::int32_t>(std::size_t(W) * W, -1);
};

// A 4 x 4 grid chart at page (100, 200) holds three triangles. Each triangle takes a 2 x 2 cell,
// two cells per row: triangle i goes to cell column i % 2 and cell row i / 2. Triangle 1 therefore
// lands at x 102..103, row 200, and triangle 2 at x 100..101, rows 202..203.
TEST(LightMapRasterization, GridChartsTakeTwoByTwoCellsRowByRow) {
    auto node = test::MakeNode({}, std::make_shared<kvz::DefaultMaterial>());
    // Nine UV records, one for each corner index 3i .. 3i + 2 that the triangles below use.
    // RasterizeGridChart writes them.
    node->UVRecords().assign(1, std::vector<kvz::NodeUVRecord>(9));
    NodeBinding binding;
    binding.node = node;
    LightMapChart chart;
    chart.kind = LightMapChart::kGrid;
    chart.width = chart.height = 4;
    chart.x = 100, chart.y = 200;
    chart.binding = &binding;
    for (int i = 0; i < 3; ++i) {
        // Material 10 + i lets each texel show which triangle filled it.
        auto t = test::MakeTriangle({float(i), 0, 0}, {float(i) + 1, 0, 0}, {float(i), 1, 0}, 10 + i);
        t->index = {std::uint16_t(3 * i), std::uint16_t(3 * i + 1), std::uint16_t(3 * i + 2)};
        chart.triangles.push_back(std::move(t));
    }
    FullPage page;
    LightMapBuilder::RasterizeGridChart(chart, page.positions.data(), page.normals.data(), page.materials.data());
    // Triangle 2: row 1, column 0; texels (0,0), (1,0), (0,1), (1,1) of its cell take corners 0, 1, 2, 2.
    const int corner[4] = {0, 1, 2, 2};
    for (int cell = 0; cell < 4; ++cell) {
        // Cell texel (cell % 2, cell / 2) sits at page (100 + cell % 2, 202 + cell / 2). For
        // example, cell 3 is (101, 203).
        const std::size_t texel = std::size_t(202 + cell / 2) * W + 100 + cell % 2;
        EXPECT_EQ(page.materials[texel], 12);
        EXPECT_EQ(Vector3f(page.positions[texel * 3], page.positions[texel * 3 + 1], page.positions[texel * 3 + 2]),
                  chart.triangles[2]->position[corner[cell]]);
    }
    EXPECT_EQ(page.materials[std::size_t(200) * W + 103], 11);  // triangle 1: row 0, column 1
    const auto& records = node->GetUVRecords()[0];
    // Record 7 is triangle 2's corner 1, at texel (101, 202). u is (101 + 0.5) / W. v flips the
    // row to count from the bottom, (W - 202 - 1 + 0.5) / W.
    EXPECT_FLOAT_EQ(records[7].u, 101.5f / W);
    EXPECT_FLOAT_EQ(records[7].v, (W - 202 - 1 + 0.5f) / W);
    EXPECT_FLOAT_EQ(records[8].v, (W - 203 - 1 + 0.5f) / W);
    // chartUV keeps the flipped row without the half texel. Corner 2 at page (100, 203) becomes
    // (100, W - 204).
    EXPECT_EQ(chart.triangles[2]->chartUV[2], Vector2f(100, W - 203 - 1));
}

// Two charts side by side: A over x 10..13, B over x 6..9, rows 10..13.
struct DilationPage {
    // Both charts belong to one binding on one page and touch at x 9 | 10. This lets the test
    // check that dilation never crosses from one chart into its neighbour.
    NodeBinding binding;
    LightMapPage page;
    std::vector<std::int32_t> materials = std::vector<std::int32_t>(std::size_t(W) * W, -1);
    DilationPage() {
        binding.charts.push_back(test::MakeSizedChart(4, 4, &binding));
        binding.charts.push_back(test::MakeSizedChart(4, 4, &binding));
        binding.charts[0]->x = 10, binding.charts[1]->x = 6;
        binding.charts[0]->y = binding.charts[1]->y = 10;
        page.bindings.push_back(&binding);
    }
};

TEST(LightMapDilation, EmptyTexelsAverageCoveredNeighboursOfTheirOwnChart) {
    DilationPage d;
    // Material 0 marks a texel as covered; every other texel stays at -1.
    auto cover = [&](int x, int y) { d.materials[std::size_t(y) * W + x] = 0; };
    // In A: a column at x = 11 (values 100, 101, 102 for rows 10..12); in B one texel at (9, 11).
    for (int y = 10; y <= 12; ++y) cover(11, y);
    cover(9, 11);
    // Byte pages are addressed by a row stride from PageRowBytes, with three bytes per texel at
    // offset 3 * x. Float pages hold three floats per texel, W per row.
    const int rowBytes = lm::Lighting::PageRowBytes(W);
    std::vector<std::uint8_t> bytes(std::size_t(rowBytes) * W, 0);
    std::vector<float> floats(std::size_t(W) * W * 3, 0.0f);
    auto set = [&](int x, int y, int value) {
        for (int a = 0; a < 3; ++a) {
            bytes[std::size_t(y) * rowBytes + 3 * x + a] = std::uint8_t(value);
            floats[(std::size_t(y) * W + x) * 3 + a] = float(value);
        }
    };
    // Column x = 11 gets values 100, 101 and 102 for rows 10..12.
    for (int y = 10; y <= 12; ++y) set(11, y, 90 + y);
    set(9, 11, 250);
    // Both dilations run on the same coverage, so the byte and float results agree except where
    // integer division truncates.
    DilateLightMapBytes(d.page, bytes.data(), rowBytes, d.materials.data());
    DilateLightMapFloats(d.page, floats.data(), d.materials.data());
    auto byteAt = [&](int x, int y) { return int(bytes[std::size_t(y) * rowBytes + 3 * x]); };
    auto floatAt = [&](int x, int y) { return floats[(std::size_t(y) * W + x) * 3]; };
    // (10, 11) sits at A's left edge: only (11, 10..12) count, never B's (9, 11).
    EXPECT_EQ(byteAt(10, 11), 101);
    // (100 + 101 + 102) / 3 = 101, exactly, in both the byte and the float form.
    EXPECT_FLOAT_EQ(floatAt(10, 11), 101.0f);
    // (10, 13): one neighbour, (11, 12).
    EXPECT_EQ(byteAt(10, 13), 102);
    // (12, 10): (11, 10) and (11, 11), integer division for bytes.
    EXPECT_EQ(byteAt(12, 10), 100);
    // (100 + 101) / 2 gives 100.5 as a float and 100 as a byte.
    EXPECT_FLOAT_EQ(floatAt(12, 10), 100.5f);
    // Two texels away from any covered texel: unchanged; B's own ring is B's texel's.
    EXPECT_EQ(byteAt(13, 11), 0);
    // (8, 11) is inside B, and its only covered neighbour is (9, 11), so it copies 250.
    EXPECT_EQ(byteAt(8, 11), 250);
    EXPECT_EQ(byteAt(9, 11), 250);
}

TEST(LightMapPageTexture, PagesBecomeBottomUpRgbaTextures) {
    // A channel at 0.5 is expected to give the byte 128.
    EXPECT_EQ(lm::Lighting::ColorByte(0.5f, 0.0f, 0.0f), 128);

    std::vector<float> colours(std::size_t(W) * W * 3, 0.0f);
    colours[5 * 3] = 0.1f, colours[5 * 3 + 1] = 0.2f, colours[5 * 3 + 2] = 0.3f;  // page row 0, texel 5
    // The float texture holds four floats per texel, RGBA, so each row is W * 16 bytes.
    const auto floats = MakeFloatPageTexture(colours.data());
    EXPECT_EQ(floats->GetTextureUnit(), 1);
    EXPECT_EQ(floats->GetWidth(), W);
    EXPECT_EQ(floats->GetHeight(), W);
    EXPECT_EQ(floats->GetFormat(), 8);
    EXPECT_EQ(floats->GetRowBytes(), W * 16);
    EXPECT_FALSE(floats->HasAlpha());
    EXPECT_EQ(floats->GetMinFilter(), 9729);
    EXPECT_EQ(floats->GetMagFilter(), 9729);
    EXPECT_EQ(floats->GetWrapS(), 33071);
    EXPECT_EQ(floats->GetWrapT(), 33071);
    ASSERT_EQ(floats->GetDataLength(), W * W * 16);
    float texel[4];
    // Page row 0 is stored as texture row W - 1, because the texture is bottom-up. Texel 5 starts
    // 5 * 16 bytes into that row, and alpha is filled with 1.
    std::memcpy(texel, floats->GetData() + std::size_t(W - 1) * W * 16 + 5 * 16, sizeof texel);
    EXPECT_EQ(texel[0], 0.1f);
    EXPECT_EQ(texel[2], 0.3f);
    EXPECT_EQ(texel[3], 1.0f);

    const int rowBytes = lm::Lighting::PageRowBytes(W);
    std::vector<std::uint8_t> bytes(std::size_t(rowBytes) * W, 0);
    // The byte page has three bytes per texel, while the packed texture has four. Page row W - 1
    // becomes the first texture row, and alpha is filled with 255 on every texel, including those
    // of the last row.
    bytes[std::size_t(W - 1) * rowBytes + 0] = 128;  // page row 2047, texel 0
    bytes[std::size_t(W - 1) * rowBytes + 2] = 7;
    const auto packed = MakeBytePageTexture(bytes.data(), rowBytes);
    EXPECT_EQ(packed->GetFormat(), 1);
    EXPECT_EQ(packed->GetRowBytes(), W * 4);
    ASSERT_EQ(packed->GetDataLength(), W * W * 4);
    const std::uint8_t* top = packed->GetData();
    EXPECT_EQ(top[0], 128);
    EXPECT_EQ(top[2], 7);
    EXPECT_EQ(top[3], 255);
    EXPECT_EQ(top[std::size_t(W) * 4 * (W - 1) + 3], 255);
}

// A 20 x 20 floor facing up in open sky.
std::shared_ptr<kvz::Scene> FloorScene() {
    // Two triangles cover the square 0..20 in x and y at z = 0.
    auto scene = std::make_shared<kvz::Scene>();
    scene->AddNode(test::MakeNode({{Vector3f(0, 0, 0), Vector3f(20, 0, 0), Vector3f(20, 20, 0)},
                                   {Vector3f(0, 0, 0), Vector3f(20, 20, 0), Vector3f(0, 20, 0)}},
                                  std::make_shared<kvz::DefaultMaterial>()));
    return scene;
}

// Progress callbacks are plain functions, so they log into this global. Each test clears it before
// a run.
std::vector<std::wstring> progressTexts;
// Returns 0 and only records the report's text.
std::uint8_t RecordProgress(int, const wchar_t* text, int) {
    progressTexts.push_back(text);
    return 0;
}

TEST(LightMapBuild, AFloorIsBakedOntoOnePage) {
    auto scene = FloorScene();
    progressTexts.clear();
    LightMapBuilder builder;
    // A mesh size of 1 lays the 20-unit floor over about 21 texels per side. After Build the
    // builder's pages are empty, but the node keeps its light map.
    builder.Build(scene, 1.0f, 1, 1, 1, RecordProgress, nullptr);
    EXPECT_TRUE(builder.pages.empty());
    ASSERT_GE(progressTexts.size(), 2u);
    EXPECT_EQ(progressTexts[0], L"Preparing the lightmap generation... 1 / 2");
    EXPECT_EQ(progressTexts[1], L"Preparing the lightmap generation... 2 / 2");

    const auto& node = scene->GetNodes().at(0);
    const auto map = node->GetLightMap();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->GetFormat(), 8);
    const auto& records = node->GetUVRecords().at(0);
    ASSERT_EQ(records.size(), 6u);
    for (const auto& r : records) {
        // The chart lies at the start of the page. Because v flips rows, page rows near 0 give v
        // close to 1.
        EXPECT_GT(r.u, 0.0f);
        EXPECT_LT(r.u, 21.0f / W);
        EXPECT_GT(r.v, 1.0f - 21.0f / W);
        // The sky reaches the texel under every corner.
        const int x = int(r.u * W), row = int(r.v * W);  // texture rows are bottom-up, as v
        // Texture rows count from the bottom just as v does, so row = int(v * W) indexes the
        // texture directly, 16 bytes per texel.
        float texel[4];
        std::memcpy(texel, map->GetData() + (std::size_t(row) * W + x) * 16, sizeof texel);
        EXPECT_GT(texel[0], 0.1f);
        EXPECT_EQ(texel[3], 1.0f);
    }
}

// The run's cancel latch, set as a progress report comes (whose answer does not
// cancel): the build ends there, each report at its own stage (the preparation's
// two, the solver's first), and leaves no light maps.
std::atomic<bool> runCancelled{false};
// The report count, starting at 1, at which the latch is set.
std::size_t latchAtReport = 0;
std::uint8_t LatchAtReport(int, const wchar_t* text, int) {
    progressTexts.push_back(text);
    // Equality makes the latch fire once, on exactly that report.
    if (progressTexts.size() == latchAtReport) runCancelled = true;
    return 0;
}

TEST(LightMapBuild, TheRunsCancelLatchEndsTheBuildWithoutMaps) {
    // Reports 1 and 2 come from the preparation, and report 3 is the solver's first.
    for (const std::size_t report : {1u, 2u, 3u}) {
        auto scene = FloorScene();
        progressTexts.clear();
        runCancelled = false;
        latchAtReport = report;
        LightMapBuilder builder;
        // The builder reads the latch through this pointer; the callback's return value plays no
        // part in cancelling.
        builder.cancelled = &runCancelled;
        builder.Build(scene, 1.0f, 1, 1, 1, LatchAtReport, nullptr);
        EXPECT_FALSE(scene->GetNodes().at(0)->GetLightMap()) << "latched at report " << report;
        EXPECT_TRUE(builder.pages.empty());
        // The preparation ends at once; of the page, only reports already under way follow.
        if (report < 3) {
            EXPECT_EQ(progressTexts.size(), report);
        } else {
            EXPECT_LT(progressTexts.size(), 13u) << "the page's eleven reports and the two before";
        }
    }
}

TEST(LightMapBuild, ANodeWithoutTrianglesGetsNoBindingAndNoPage) {
    auto scene = std::make_shared<kvz::Scene>();
    auto object = std::make_shared<kvz::Object>();
    // The node's one part has two vertices and no indices, so it yields no triangles.
    object->AddPart(0, {kvz::Vertex{}, kvz::Vertex{}}, {}, std::make_shared<kvz::DefaultMaterial>());
    auto node = std::make_shared<kvz::Node>();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    node->SetObject(object, identity);
    scene->AddNode(node);
    LightMapBuilder builder;
    builder.Build(scene, 2.0f, 1, 1, 1, nullptr, nullptr);
    // The pages entry of stageTimes stays 0, and the node gets no light map. It still gets one UV
    // record list, which is empty.
    EXPECT_EQ(builder.stageTimes.pages, 0u);
    EXPECT_FALSE(node->GetLightMap());
    ASSERT_EQ(node->GetUVRecords().size(), 1u);
    EXPECT_TRUE(node->GetUVRecords()[0].empty());
}

TEST(LightMapBuild, ARunTooBigForTheMachineIsRefusedWithoutMaps) {
    auto scene = FloorScene();
    LightMapBuilder builder;
    // The floor's estimate is above what PageMemoryBytes gives for zero pages.
    EXPECT_GT(LightMapBuilder::EstimateMemoryBytes(*scene, 1.0f, true), LightMapBuilder::PageMemoryBytes(0, true));
    // The limit sits one byte below the memory of a single page, so the floor, which needs one
    // page, cannot be baked.
    builder.memoryLimit = LightMapBuilder::PageMemoryBytes(1, true) - 1;
    try {
        builder.Build(scene, 1.0f, 1, 1, 1, nullptr, nullptr);
        FAIL() << "the run was not refused";
    } catch (const LightMapError& error) {
        // The refusal is a LightMapError whose message advises a larger mesh size, and the node is
        // left without a light map.
        EXPECT_NE(std::string(error.what()).find("Choose a larger mesh size."), std::string::npos);
    }
    EXPECT_FALSE(scene->GetNodes().at(0)->GetLightMap());
}

}  // namespace
}  // namespace vl
