// Packing: the rectangle tree, blocks of small charts, first-fit pages with
// undo, node splitting and the coordinates written back.

#include "BuilderFixtures.h"

#include "lightmap/kvz/DefaultMaterial.h"
#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/Scene.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace vl {
namespace {

using Eigen::Vector2f;
using Eigen::Vector3f;
using test::MakeSizedChart;

// Writes a node as "(x,y wxh" followed by "c" when a chart occupies it, then its first and second
// subtrees, with "-" for an empty child.
std::string Tree(const PackNode* node) {
    if (!node) return "-";
    std::ostringstream out;
    out << "(" << node->x << "," << node->y << " " << node->width << "x" << node->height << " "
        << (node->chart ? "c" : "") << Tree(node->first) << Tree(node->second) << ")";
    return out.str();
}

TEST(LightMapPacking, ALeafSplitsAlongItsSmallerLeftover) {
    NodePool pool;
    // A 16 x 8 leaf takes a 10 x 8 chart. The leftover width is 6 and the leftover height is 0.
    PackNode* leaf = pool.Make(0, 0, 16, 8);
    auto chart = MakeSizedChart(10, 8);
    int freeWidth = 0, freeHeight = 0;
    ASSERT_EQ(PackNode::Insert(leaf, chart.get(), pool, freeWidth, freeHeight), leaf);
    EXPECT_EQ(freeWidth, 16);
    EXPECT_EQ(freeHeight, 8);
    // The leaf shrinks to the chart. An empty 10x0 strip goes below it and the 6x8 free area to
    // its right.
    EXPECT_EQ(Tree(leaf), "(0,0 10x8 c(0,8 10x0 --)(10,0 6x8 --))");
    EXPECT_EQ(chart->x, 0);
    // The other way round: leftover height 6 >= leftover width 0.
    PackNode* tall = pool.Make(4, 4, 8, 16);
    auto second = MakeSizedChart(8, 10);
    ASSERT_EQ(PackNode::Insert(tall, second.get(), pool, freeWidth, freeHeight), tall);
    // Here the 6 x 10... free area of 8x6 goes below the chart and an empty 0x10 strip to its
    // right.
    EXPECT_EQ(Tree(tall), "(4,4 8x10 c(12,4 0x10 --)(4,14 8x6 --))");
    auto tooBig = MakeSizedChart(9, 7);
    // A 9-wide chart fits in neither the 8-wide leftover nor the zero-width strip, so Insert
    // returns null.
    EXPECT_EQ(PackNode::Insert(tall, tooBig.get(), pool, freeWidth, freeHeight), nullptr);
}

TEST(LightMapPacking, SmallChartsGoIntoBlocksOfSixteen) {
    LightMapBuilder builder;
    builder.nodePool = std::make_unique<NodePool>();
    std::vector<std::unique_ptr<NodeBinding>> list;
    list.push_back(std::make_unique<NodeBinding>());
    NodeBinding& binding = *list[0];
    binding.charts.push_back(MakeSizedChart(20, 4, &binding));
    // Twenty 8 x 8 charts fill four to a 16 x 16 block: five full blocks.
    for (int i = 0; i < 20; ++i) binding.charts.push_back(MakeSizedChart(8, 8, &binding));
    binding.charts.push_back(MakeSizedChart(2, 2, &binding));
    builder.PackSmallCharts(list);
    // The 20 x 4 chart is the largest: first; then five full blocks and one with the 2 x 2.
    ASSERT_EQ(binding.charts.size(), 7u);
    EXPECT_EQ(binding.charts[0]->width, 20);
    for (int b = 1; b <= 5; ++b) {
        const LightMapChart& block = *binding.charts[b];
        EXPECT_EQ(block.subCharts.size(), 4u);
        EXPECT_EQ(block.width, 16);
        EXPECT_EQ(block.binding, &binding);
        EXPECT_EQ(block.kind, LightMapChart::kProjected);
        // The fourth sub-chart sits at (8, 8) inside its block.
        EXPECT_EQ(block.subCharts[3]->x, 8);
        EXPECT_EQ(block.subCharts[3]->y, 8);
    }
    EXPECT_EQ(binding.charts[6]->subCharts.size(), 1u);
}

struct Packing {
    LightMapBuilder builder;
    std::vector<std::unique_ptr<NodeBinding>> list;
    Packing() { builder.nodePool = std::make_unique<NodePool>(); }
    NodeBinding& Add(std::shared_ptr<kvz::Node> node = nullptr) {
        list.push_back(std::make_unique<NodeBinding>());
        list.back()->node = std::move(node);
        return *list.back();
    }
};

TEST(LightMapPacking, ABindingThatFailsOnAnOlderPageLeavesItUntouched) {
    Packing p;
    NodeBinding& first = p.Add();
    // Three 1000 x 1000 charts fit on page 0, two per row.
    for (int i = 0; i < 3; ++i) first.charts.push_back(MakeSizedChart(1000, 1000, &first));
    p.builder.PackPages(p.list);
    ASSERT_EQ(p.builder.pages.size(), 1u);
    const std::string before = Tree(p.builder.pages[0].root);

    std::vector<std::unique_ptr<NodeBinding>> later;
    later.push_back(std::make_unique<NodeBinding>());
    NodeBinding& second = *later[0];
    for (int i = 0; i < 2; ++i) second.charts.push_back(MakeSizedChart(1000, 1000, &second));
    // Two more cannot both fit in page 0's last slot. The whole binding goes to a new page, and
    // page 0's tree is restored exactly, as the Tree strings show.
    p.builder.PackPages(later);
    ASSERT_EQ(p.builder.pages.size(), 2u);
    EXPECT_EQ(Tree(p.builder.pages[0].root), before);
    EXPECT_EQ(p.builder.pages[0].bindings, (std::vector<NodeBinding*>{&first}));
    EXPECT_EQ(p.builder.pages[1].bindings, (std::vector<NodeBinding*>{&second}));
    EXPECT_EQ(second.charts[0]->x, 0);
    // On page 1 the two charts sit side by side at x 0 and 1000.
    EXPECT_EQ(second.charts[1]->x, 1000);
}

TEST(LightMapPacking, ANodeTooBigForAPageIsSplitAndTheRestStartsAgainAtPageZero) {
    auto material = std::make_shared<kvz::DefaultMaterial>();
    auto scene = std::make_shared<kvz::Scene>();
    std::vector<std::array<Vector3f, 3>> small = {{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}};
    std::vector<std::array<Vector3f, 3>> five;
    for (int i = 0; i < 5; ++i) five.push_back({Vector3f(i, 0, 0), Vector3f(i + 1, 0, 0), Vector3f(i, 1, 0)});
    auto other = test::MakeNode(small, material);
    auto big = test::MakeNode(five, material);
    scene->AddNode(other);
    scene->AddNode(big);
    // Fifteen UV records per node, three for each of up to five triangles.
    for (auto& node : scene->GetNodes()) node->UVRecords().assign(1, std::vector<kvz::NodeUVRecord>(15));

    Packing p;
    p.builder.scene = scene;
    p.builder.materials = {material};
    p.builder.materialIndex[material] = 0;
    NodeBinding& a = p.Add(other);
    // One 1000 x 1000 chart for node a leaves three such slots on page 0. Node b needs five.
    a.charts.push_back(MakeSizedChart(1000, 1000, &a));
    NodeBinding& b = p.Add(big);
    for (int i = 0; i < 5; ++i) {
        b.charts.push_back(MakeSizedChart(1000, 1000, &b));
        auto t = test::MakeTriangle(five[i][0], five[i][1], five[i][2]);
        t->index = {std::uint16_t(3 * i), std::uint16_t(3 * i + 1), std::uint16_t(3 * i + 2)};
        b.charts.back()->triangles.push_back(std::move(t));
    }
    p.builder.PackPages(p.list);

    // Page 0 could not take all five, a fresh page 1 took four; the fifth moved
    // to a second node, which went back to page 0.
    ASSERT_EQ(p.list.size(), 3u);
    ASSERT_EQ(p.builder.pages.size(), 2u);
    NodeBinding* na = p.list[1].get();
    NodeBinding* nb = p.list[2].get();
    EXPECT_EQ(p.builder.pages[0].bindings, (std::vector<NodeBinding*>{p.list[0].get(), nb}));
    EXPECT_EQ(p.builder.pages[1].bindings, (std::vector<NodeBinding*>{na}));
    EXPECT_EQ(na->charts.size(), 4u);
    EXPECT_EQ(nb->charts.size(), 1u);
    EXPECT_EQ(nb->charts[0]->binding, nb);
    // The split-off node fits back on page 0, next to a's chart at x 1000.
    EXPECT_EQ(nb->charts[0]->x, 1000);

    // The scene holds both halves where the node stood.
    ASSERT_EQ(scene->GetNodes().size(), 3u);
    EXPECT_EQ(scene->GetNodes()[1], na->node);
    EXPECT_EQ(scene->GetNodes()[2], nb->node);
    // The first half remembers the node it was split from.
    EXPECT_EQ(na->node->GetOrigin(), big.get());
    const auto& partA = na->node->GetObject()->GetParts();
    ASSERT_EQ(partA.size(), 1u);
    // Four triangles at three vertices each give 12 vertices and 12 UV records.
    EXPECT_EQ(partA[0].GetVertexCount(), 12);
    EXPECT_EQ(partA[0].GetMaterial(), material);
    EXPECT_EQ(na->node->GetUVRecords()[0].size(), 12u);
    // The fifth triangle is now triangle 0 of the second node, with its own vertices.
    const LightMapTriangle& moved = *nb->charts[0]->triangles[0];
    // The moved triangle is renumbered from 0 against the new node's own vertex list.
    EXPECT_EQ(moved.index, (std::array<std::uint16_t, 3>{0, 1, 2}));
    EXPECT_EQ(nb->node->GetObject()->GetParts()[0].GetVertices()[1].position, Vector3f(5, 0, 0));
    EXPECT_EQ(nb->node->GetObject()->GetParts()[0].GetVertices()[1].uv, Vector2f(1, 13));
}

TEST(LightMapPacking, AChartLargerThanAPageStopsTheRun) {
    Packing p;
    NodeBinding& a = p.Add();
    // At 2100 wide, the chart is larger than any page, so PackPages throws.
    a.charts.push_back(MakeSizedChart(2100, 4, &a));
    EXPECT_THROW(p.builder.PackPages(p.list), LightMapError);
}

TEST(LightMapPacking, PlacedChartsWriteTheirPageCoordinates) {
    auto material = std::make_shared<kvz::DefaultMaterial>();
    auto node = test::MakeNode({{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
                                {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}},
                               material);
    node->UVRecords().assign(1, std::vector<kvz::NodeUVRecord>(6));
    Packing p;
    NodeBinding& a = p.Add(node);
    a.charts.push_back(MakeSizedChart(30, 30, &a));
    // Grid charts are placed but their UV records are not written here; the test expects records
    // 3..5 to stay 0.
    a.charts.push_back(MakeSizedChart(4, 4, &a));  // a grid chart: left for the bake
    a.charts[1]->kind = LightMapChart::kGrid;
    for (int i = 0; i < 2; ++i) {
        auto t = test::MakeTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        t->index = {std::uint16_t(3 * i), std::uint16_t(3 * i + 1), std::uint16_t(3 * i + 2)};
        t->chartUV = {Vector2f(0, 0), Vector2f(29, 0), Vector2f(0, 29)};
        a.charts[i]->triangles.push_back(std::move(t));
    }
    p.builder.PackSmallCharts(p.list);
    p.builder.PackPages(p.list);
    p.builder.AssignAtlasCoordinates();
    const auto& records = node->GetUVRecords()[0];
    // The big chart sits at (0, 0), the block with the grid chart at (30, 0).
    EXPECT_FLOAT_EQ(records[1].u, 29.5f / 2048);
    EXPECT_FLOAT_EQ(records[1].v, 1.0f - 0.5f / 2048);
    EXPECT_FLOAT_EQ(records[2].v, 1.0f - 29.5f / 2048);
    // chartUV itself is left in chart space; only the records get page coordinates.
    EXPECT_EQ(a.charts[0]->triangles[0]->chartUV[2], Vector2f(0, 29));
    // The 30-wide chart takes x 0..29, so the block holding the grid chart starts at x 30.
    EXPECT_EQ(a.charts[1]->subCharts[0]->x, 30);
    for (int k = 3; k < 6; ++k) EXPECT_EQ(records[k].u, 0.0f);
}

}  // namespace
}  // namespace vl
