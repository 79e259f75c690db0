// Charts: grouping a node's triangles by plane, and laying each chart out in
// texels (size, orientation, splits, grid charts).

#include "BuilderFixtures.h"

#include "lightmap/kvz/DefaultMaterial.h"
#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/Scene.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace vl {
namespace {

using Eigen::Vector3f;
using test::MakeQuad;
using test::MakeTriangle;

// Gathers up to three triangles in the order given, skipping the null defaults.
std::vector<std::unique_ptr<LightMapTriangle>> List(std::unique_ptr<LightMapTriangle> a,
                                                    std::unique_ptr<LightMapTriangle> b = nullptr,
                                                    std::unique_ptr<LightMapTriangle> c = nullptr) {
    std::vector<std::unique_ptr<LightMapTriangle>> list;
    for (auto* t : {&a, &b, &c})
        if (*t) list.push_back(std::move(*t));
    return list;
}

// Triangle counts of the binding's charts, in chart order.
std::vector<std::size_t> ChartSizes(const NodeBinding& binding) {
    std::vector<std::size_t> sizes;
    for (const auto& chart : binding.charts) sizes.push_back(chart->triangles.size());
    return sizes;
}

// A small triangle in the plane z = d facing +z.
std::unique_ptr<LightMapTriangle> Floor(float d, float x = 0.0f) {
    // A triangle with legs of 1 in the plane z = d; x moves it along the plane.
    return MakeTriangle({x, 0, d}, {x + 1, 0, d}, {x, 1, d});
}

TEST(LightMapCharts, PlaneWindowsOpenAtTheSmallestOffsetAndAreNotChained) {
    LightMapBuilder builder;
    NodeBinding binding;
    // The plane offsets are 0.12, 0 and 0.05. The window that opens at 0 takes 0.05 but not 0.12,
    // even though 0.12 lies only 0.07 from 0.05: a window is measured from where it opened, not
    // from its last member.
    builder.BuildCharts(binding, List(Floor(0.12f), Floor(0.0f), Floor(0.05f)));
    EXPECT_EQ(ChartSizes(binding), (std::vector<std::size_t>{2, 1}));
    // The chart's triangles start with the lowest offset.
    EXPECT_EQ(binding.charts[0]->triangles[0]->position[0].z(), 0.0f);
    EXPECT_EQ(binding.charts[0]->triangles[1]->position[0].z(), 0.05f);
    for (const auto& chart : binding.charts) {
        EXPECT_EQ(chart->binding, &binding);
        // A fresh chart is unplaced (x = -1) and projected.
        EXPECT_EQ(chart->x, -1);
        EXPECT_EQ(chart->kind, LightMapChart::kProjected);
    }
}

TEST(LightMapCharts, NormalWindowsSplitByXZAndY) {
    struct Case {
        Vector3f a, b;
        std::size_t charts;
    };
    // s makes (0.5, 0, s) a unit normal.
    const float s = std::sqrt(1.0f - 0.5f * 0.5f);
    const Case cases[] = {
        {{0.5f, 0.0f, s}, {0.5005f, 0.0f, s}, 1},
        {{0.5f, 0.0f, s}, {0.502f, 0.0f, s}, 2},
        // Opposite walls of a room symmetric about y = 0: same offset, x and z.
        {{0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 2},
    };
    for (const Case& c : cases) {
        LightMapBuilder builder;
        NodeBinding binding;
        // The second triangle is moved 5 along x so that the two never coincide.
        auto first = Floor(0.0f), second = Floor(0.0f, 5.0f);
        first->faceNormal = c.a;
        second->faceNormal = c.b;
        first->normal = {c.a, c.a, c.a};
        second->normal = {c.b, c.b, c.b};
        // Both planes at offset -1 along their own normal.
        first->position[0] = -c.a;
        second->position[0] = -c.b;
        builder.BuildCharts(binding, List(std::move(first), std::move(second)));
        EXPECT_EQ(binding.charts.size(), c.charts) << c.b.transpose();
    }
}

TEST(LightMapCharts, ZeroAreaTrianglesAreDropped) {
    LightMapBuilder builder;
    NodeBinding binding;
    // Collinear corners give zero area. The triangle is dropped, leaving one chart with the one
    // floor triangle.
    auto flat = MakeTriangle({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
    EXPECT_EQ(flat->area, 0.0f);
    builder.BuildCharts(binding, List(std::move(flat), Floor(0.0f)));
    EXPECT_EQ(ChartSizes(binding), (std::vector<std::size_t>{1}));
}

TEST(LightMapCharts, MaterialsAreNumberedByFirstUse) {
    auto a = std::make_shared<kvz::DefaultMaterial>(), b = std::make_shared<kvz::DefaultMaterial>();
    auto scene = std::make_shared<kvz::Scene>();
    // Nodes are added in the order b, a, b, so b is numbered first and a second; the repeated b
    // adds no new entry.
    scene->AddNode(test::MakeNode({{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}}, b));
    scene->AddNode(test::MakeNode({{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}}, a));
    scene->AddNode(test::MakeNode({{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}}, b));
    LightMapBuilder builder;
    builder.scene = scene;
    builder.CollectTextures();
    ASSERT_EQ(builder.materials.size(), 2u);
    EXPECT_EQ(builder.materials[0], b);
    EXPECT_EQ(builder.materials[1], a);
    EXPECT_EQ(builder.materialIndex.at(a), 1);
}

// One binding holding one chart of the given triangles, parameterised.
struct Laid {
    LightMapBuilder builder;
    std::vector<std::unique_ptr<NodeBinding>> list;
    // meshSize must be set before ParameterizeCharts, which reads it when sizing the chart.
    Laid(std::vector<std::unique_ptr<LightMapTriangle>> triangles, float meshSize) {
        builder.meshSize = meshSize;
        list.push_back(std::make_unique<NodeBinding>());
        auto chart = std::make_unique<LightMapChart>();
        chart->binding = list[0].get();
        chart->triangles = std::move(triangles);
        list[0]->charts.push_back(std::move(chart));
        builder.ParameterizeCharts(list);
    }
    const LightMapChart& Chart(std::size_t i = 0) const { return *list[0]->charts.at(i); }
};

// Corners sit on texel points, so a chart of width w spans 0..w - 1. The check allows a 1e-3 slack
// for rounding.
void ExpectInside(const LightMapChart& chart) {
    for (const auto& t : chart.triangles) {
        for (const auto& uv : t->chartUV) {
            EXPECT_GE(uv.x(), -1e-3f);
            EXPECT_GE(uv.y(), -1e-3f);
            EXPECT_LE(uv.x(), chart.width - 1 + 1e-3f);
            EXPECT_LE(uv.y(), chart.height - 1 + 1e-3f);
        }
    }
}

TEST(LightMapParameterization, ChartSizesFollowTheMeshSize) {
    {
        // At mesh size 2, the 100 x 50 quad gives 100 / 2 + 1 = 51 by 50 / 2 + 1 = 26.
        Laid laid(MakeQuad({0, 0, 0}, {100, 0, 0}, {0, 50, 0}), 2.0f);
        EXPECT_EQ(laid.Chart().kind, LightMapChart::kProjected);
        EXPECT_EQ(laid.Chart().width, 51);
        EXPECT_EQ(laid.Chart().height, 26);
        ExpectInside(laid.Chart());
    }
    {
        // 3-4-5: the first axis runs along the side of length 5.
        Laid laid(List(MakeTriangle({0, 0, 0}, {4, 0, 0}, {0, 3, 0})), 1.0f);
        // The hypotenuse of 5 gives 5 + 1 = 6. The height over it is 12 / 5 = 2.4, which gives 4.
        EXPECT_EQ(laid.Chart().width, 6);
        EXPECT_EQ(laid.Chart().height, 4);
        ExpectInside(laid.Chart());
    }
    {
        Laid laid(MakeQuad({0, 0, 0}, {3000, 0, 0}, {0, 10, 0}), 1.0f);
        // The 3000-long side is held to 1023 texels, while the short side keeps 10 + 1 = 11.
        EXPECT_EQ(laid.Chart().width, 1023);
        EXPECT_EQ(laid.Chart().height, 11);
        ExpectInside(laid.Chart());
    }
    {
        // Extent 1.005 x 5: not a grid chart (height >= 3).
        Laid laid(MakeQuad({0, 0, 0}, {1.005f, 0, 0}, {0, 5, 0}), 1.0f);
        // An extent of 1.005 gives width 2, not 3. The height of 6 keeps this a projected chart.
        EXPECT_EQ(laid.Chart().kind, LightMapChart::kProjected);
        EXPECT_EQ(laid.Chart().width, 2);
        EXPECT_EQ(laid.Chart().height, 6);
    }
}

TEST(LightMapParameterization, TinyChartsBecomeGrids) {
    struct Case {
        int triangles;
        int side;
    };
    // Each case fits a square of side 2 * ceil(sqrt(triangles)): 1 gives 2, 2 gives 4, 5 gives 6.
    for (const Case c : {Case{1, 2}, Case{2, 4}, Case{5, 6}}) {
        std::vector<std::unique_ptr<LightMapTriangle>> list;
        for (int i = 0; i < c.triangles; ++i)
            list.push_back(MakeTriangle({0.1f * i, 0, 0}, {0.1f * i + 0.1f, 0, 0}, {0.1f * i, 0.4f, 0}));
        Laid laid(std::move(list), 1.0f);
        ASSERT_EQ(laid.list[0]->charts.size(), 1u);
        EXPECT_EQ(laid.Chart().kind, LightMapChart::kGrid) << c.triangles;
        EXPECT_EQ(laid.Chart().width, c.side) << c.triangles;
        EXPECT_EQ(laid.Chart().height, c.side) << c.triangles;
    }
}

TEST(LightMapParameterization, PlanesNearlyAlongYGetTexelsByTheirTrueSize) {
    // Just outside the 3 degree test: the first axis comes from n.z and n.x.
    const float ny = 0.998f, nz = std::sqrt(1.0f - ny * ny);
    // ny = 0.998 tilts the plane about 3.6 degrees from y, so the normal is not treated as along
    // y.
    const Vector3f n(0.0f, ny, nz);
    const Vector3f u = Vector3f(1, 0, 0), v = n.cross(u).normalized();
    std::vector<std::unique_ptr<LightMapTriangle>> list = MakeQuad({0, 0, 0}, 10.0f * u, 10.0f * v);
    // The extra triangle covers 20..30 along u, so the chart spans 30 by 10 texels: 31 x 11.
    list.push_back(MakeTriangle(20.0f * u, 30.0f * u, 20.0f * u + 10.0f * v));  // two pieces: not a full rectangle
    Laid laid(std::move(list), 1.0f);
    ASSERT_EQ(laid.list[0]->charts.size(), 1u);
    EXPECT_EQ(laid.Chart().width, 31);
    EXPECT_EQ(laid.Chart().height, 11);
}

TEST(LightMapParameterization, SparseChartsFallApartIntoSingleTriangles) {
    // Horizontal to y: always through the minimum-area rectangle, filled far below 0.3.
    std::vector<std::unique_ptr<LightMapTriangle>> list;
    // Both triangles lie in the plane y = 0, 100 units apart in x and z. Their covering rectangle
    // is mostly empty, so the chart is split into one chart per triangle.
    list.push_back(MakeTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}));
    list.push_back(MakeTriangle({100, 0, 100}, {100, 0, 101}, {101, 0, 100}));
    Laid laid(std::move(list), 0.5f);
    ASSERT_EQ(laid.list[0]->charts.size(), 2u);
    for (const auto& chart : laid.list[0]->charts) {
        EXPECT_EQ(chart->triangles.size(), 1u);
        EXPECT_EQ(chart->binding, laid.list[0].get());
        // With legs of 1 at mesh size 0.5, each single-triangle chart is 4 texels wide.
        EXPECT_EQ(chart->width, 4);
    }
}

}  // namespace
}  // namespace vl

// Triangle records come from a shared arena: a reservation's records lie side by
// side, and records made and deleted on several threads at once keep their values.
TEST(LightMapTriangles, RecordsOfAReservationLieSideBySideAndThreadsShareTheArena) {
    using vl::LightMapTriangle;
    {
        // After a reservation of 1000, each of the next 1000 records is expected exactly
        // sizeof(LightMapTriangle) after the one before.
        LightMapTriangle::Reserve(1000);
        std::vector<std::unique_ptr<LightMapTriangle>> records;
        for (int i = 0; i < 1000; ++i) records.push_back(std::make_unique<LightMapTriangle>());
        for (int i = 1; i < 1000; ++i)
            ASSERT_EQ(reinterpret_cast<char*>(records[i].get()) - reinterpret_cast<char*>(records[i - 1].get()),
                      static_cast<std::ptrdiff_t>(sizeof(LightMapTriangle)));
    }
    // Each round makes 500 records tagged with the thread's seed and frees the oldest 250, so 5000
    // records remain after 20 rounds. Every survivor must still carry its own thread's seed.
    auto churn = [](int seed) {
        std::vector<std::unique_ptr<LightMapTriangle>> records;
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 500; ++i) {
                records.push_back(std::make_unique<LightMapTriangle>());
                records.back()->part = seed * 100000 + round * 1000 + i;
            }
            records.erase(records.begin(), records.begin() + 250);  // some go back to the arena
        }
        for (const auto& record : records) EXPECT_EQ(record->part / 100000, seed);
    };
    // Two extra threads and this one churn the arena at the same time.
    std::thread a(churn, 1), b(churn, 2);
    churn(3);
    a.join();
    b.join();
}
