/*
 * Tests the Hilbert ordering of tiles and the tile grid made for an image size, the tone mapping
 * of float RGB images into B, G, R byte rows padded to four bytes, the edge mask built from those
 * bytes, and the per-worker ray packet pool. The curve and grid tests compare listed tiles against
 * cells computed one at a time with HilbertCellToTile. The tone tests build RenderImage inputs
 * with MakeImage and check exact bytes truncated from the curve. The edge-mask tests check the
 * whole-picture mask against one built in bands of rows.
 */
#include "renderer/HilbertTiles.h"
#include "renderer/RayPacket.h"
#include "renderer/ToneMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace vl {
namespace {

// Lists all 4^order cells of the curve as (row, column) pairs in curve order.
std::vector<std::pair<int, int>> CurveOf(int order) {
    std::vector<std::pair<int, int>> cells;
    for (int n = 0; n < (1 << (2 * order)); ++n) {
        const TileCoord tile = HilbertCellToTile(n, order);
        cells.emplace_back(tile.row, tile.column);
    }
    return cells;
}

TEST(HilbertTiles, OrderOneAndTwoVisitTheCellsInCurveOrder) {
    // Order 1 visits (0,0), (0,1), (1,1), (1,0).
    EXPECT_EQ(CurveOf(1), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    EXPECT_EQ(CurveOf(2), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {1, 2},
                                                           {2, 2}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {2, 1}, {2, 0}, {3, 0}}));
}

TEST(HilbertTiles, EveryOrderIsAContinuousPathOverAllCells) {
    for (int order = 1; order <= 6; ++order) {
        const auto cells = CurveOf(order);
        std::set<std::pair<int, int>> seen(cells.begin(), cells.end());
        // Equal sizes mean no cell repeats, so 4^order distinct cells cover the whole grid.
        EXPECT_EQ(seen.size(), cells.size()) << "order " << order;
        for (std::size_t i = 1; i < cells.size(); ++i) {
            // Consecutive cells must be one step apart in Manhattan distance; ASSERT stops at the
            // first break rather than reporting every later step.
            const int step = std::abs(cells[i].first - cells[i - 1].first) + std::abs(cells[i].second - cells[i - 1].second);
            ASSERT_EQ(step, 1) << "order " << order << " cell " << i;
        }
    }
}

TEST(HilbertTiles, GridOfAnImage) {
    struct Case {
        int width, height, tilesX, tilesY, order, cells;
    };
    // The cases fit tiles of 8 pixels rounded up (17 x 9 gives 3 x 2, 1280 x 720 gives 160 x 90),
    // the smallest order with 2^order at least the longer side in tiles (3 needs order 2, 160
    // needs 8), and 4^order cells; a zero side gives an empty grid.
    const Case cases[] = {
        {17, 9, 3, 2, 2, 16}, {1, 1, 1, 1, 0, 1}, {8, 8, 1, 1, 0, 1}, {9, 1, 2, 1, 1, 4},
        {1280, 720, 160, 90, 8, 65536}, {0, 5, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TileGrid grid = TileGrid::ForImage(c.width, c.height);
        EXPECT_EQ(grid.tilesX, c.tilesX) << c.width << "x" << c.height;
        EXPECT_EQ(grid.tilesY, c.tilesY) << c.width << "x" << c.height;
        EXPECT_EQ(grid.curveOrder, c.order) << c.width << "x" << c.height;
        EXPECT_EQ(grid.curveCells, c.cells) << c.width << "x" << c.height;
    }
    // 17 x 9: six of the sixteen cells are tiles.
    const TileGrid grid = TileGrid::ForImage(17, 9);
    int tiles = 0;
    for (int n = 0; n < grid.curveCells; ++n) {
        const TileCoord t = HilbertCellToTile(n, grid.curveOrder);
        if (t.column < grid.tilesX && t.row < grid.tilesY) ++tiles;
    }
    // The 3 x 2 grid has 6 tiles; the other ten cells of the order-2 curve fall outside it.
    EXPECT_EQ(tiles, 6);
}

// The list a pass takes is the curve with its cells outside the grid left out.
TEST(HilbertTiles, GridTilesAreTheCurvesCellsInsideTheGridInOrder) {
    // Very tall and very wide sizes leave most of the curve's cells outside the grid.
    const std::pair<int, int> sizes[] = {{17, 9}, {1, 1}, {8, 8}, {9, 1}, {1280, 720}, {100, 3000}, {4100, 24}, {0, 5}};
    for (const auto& [width, height] : sizes) {
        const TileGrid grid = TileGrid::ForImage(width, height);
        std::vector<std::tuple<int, int, int>> expected;
        for (int n = 0; n < grid.curveCells; ++n) {
            const TileCoord t = HilbertCellToTile(n, grid.curveOrder);
            if (t.column < grid.tilesX && t.row < grid.tilesY) expected.emplace_back(n, t.column, t.row);
        }
        std::vector<std::tuple<int, int, int>> listed;
        for (const CurveTile& tile : GridTilesInCurveOrder(grid)) listed.emplace_back(tile.cell, tile.column, tile.row);
        EXPECT_EQ(listed, expected) << width << "x" << height;
        // The count equal to tilesX * tilesY shows each grid tile is listed once.
        EXPECT_EQ(listed.size(), static_cast<std::size_t>(grid.tilesX) * grid.tilesY) << width << "x" << height;
    }
}

TEST(ToneMapping, OutputPitchRoundsRowsToFourBytes) {
    // Three bytes per pixel rounded up to a multiple of 4: 1 pixel is 3 → 4, 4 pixels 12, 5 pixels
    // 15 → 16.
    EXPECT_EQ(OutputPitch(1), 4);
    EXPECT_EQ(OutputPitch(4), 12);
    EXPECT_EQ(OutputPitch(5), 16);
    EXPECT_EQ(OutputPitch(0), 0);
}

TEST(ToneMapping, ToneMapPixelCurve) {
    struct Case {
        float brightness, contrast, gamma, value;
        int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With no brightness or contrast and gamma 1 the value is scaled by 255 and truncated (0.5 →
    // 127.5 → 127); gamma 2 takes the square root (0.25 → 0.5 → 127); brightness 0.25 lifts 0.5 to
    // 0.75 → 191; values above 1 and infinity give 255, negatives and NaN give 0.
    const Case cases[] = {
        {0, 0, 1, 0.5f, 127},  {0, 0, 1, 1.0f, 255},  {0, 0, 1, 1.5f, 255},  {0, 0, 1, -0.2f, 0},
        {0, 0, 2, 0.25f, 127}, {0.25f, 0, 1, 0.5f, 191}, {0, 1, 1, 0.6f, 229},
        {0, 0, 2, -0.2f, 0},  // no real root of a negative base
        {0, 0, 1, nan, 0},     {0, 0, 1, std::numeric_limits<float>::infinity(), 255},
    };
    for (const Case& c : cases) {
        const ToneCurve curve = ToneCurve::From(c.brightness, c.contrast, c.gamma);
        const float rgb[3] = {c.value, c.value, c.value};
        float out[3];
        ToneMapPixel(curve.brightness, curve.k, curve.invGamma, rgb, out);
        for (float o : out) {
            EXPECT_FALSE(std::isnan(o));
            // The int cast truncates, so 127.5 must read as 127.
            EXPECT_EQ(static_cast<int>(o), c.expected)
                << "b " << c.brightness << " c " << c.contrast << " g " << c.gamma << " s " << c.value;
        }
    }
}

RenderImage MakeImage(int width, int height, const std::vector<float>& rgb) {
    RenderImage image;
    EXPECT_TRUE(image.Allocate(width, height, 1 << 20));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3 * width; ++x) image.Row(y)[x] = rgb[static_cast<std::size_t>(y * 3 * width + x)];
    return image;
}

TEST(ToneMapping, QuickPassTruncatesAndClampsWithoutCurve) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One row of R, G, B per pixel and the B, G, R bytes they give. Seven pixels: the
    // first four are mapped together, the last three one at a time.
    const std::vector<float> pixels = {0.999f, 0.5f, 0.0f, 1.5f, -0.2f, nan, 1.0f, 2.0f, 0.25f};
    const std::vector<std::uint8_t> bytes = {0, 127, 254, 0, 0, 255, 63, 255, 255};
    constexpr int kWidth = 7;
    std::vector<float> rgb;
    std::vector<std::uint8_t> expected;
    for (int x = 0; x < kWidth; ++x) {
        const std::size_t k = 3 * static_cast<std::size_t>(x % 3);
        rgb.insert(rgb.end(), pixels.begin() + k, pixels.begin() + k + 3);
        expected.insert(expected.end(), bytes.begin() + k, bytes.begin() + k + 3);
    }
    RenderImage image = MakeImage(kWidth, 1, rgb);
    // Seven pixels fill 21 bytes of a 24-byte pitch; the 0xAB fill shows whether the padding was
    // written.
    std::vector<std::uint8_t> out(OutputPitch(kWidth), 0xAB);
    ToneMapQuick(image, out.data(), OutputPitch(kWidth));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 3 * kWidth), expected);
    EXPECT_EQ(out[3 * kWidth], 0xAB);  // row padding untouched
}

TEST(ToneMapping, OutputRowsStartAtTheBottomAndHoldBgr) {
    RenderImage image = MakeImage(1, 2, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f});
    std::vector<std::uint8_t> out(2 * OutputPitch(1), 0);
    // Without a super-sampled image or edge mask, each output pixel comes from the image alone.
    ToneMapCurve(image, ToneCurve::From(0, 0, 1), nullptr, 2, nullptr, out.data(), OutputPitch(1));
    EXPECT_EQ(out[0], 0);  // row 0 is red: B, G, R
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[4], 255);  // row 1 blue, one pitch (4 bytes) on
    EXPECT_EQ(out[6], 0);
}

TEST(ToneMapping, EdgePixelAveragesToneMappedSubsamples) {
    // Sub-samples 0, 0, 0.25, 0.25 at gamma 2: mean of the curve (63), not the curve of the mean (90).
    RenderImage image = MakeImage(1, 1, {0.125f, 0.125f, 0.125f});
    RenderImage super = MakeImage(2, 2, {0, 0, 0, 0, 0, 0, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f});
    const ToneCurve curve = ToneCurve::From(0, 0, 2);
    std::vector<std::uint8_t> out(4, 0);
    // An edge entry of -1 makes the pixel average its tone-mapped sub-samples: the square roots of
    // 0, 0, 0.25, 0.25 scale to 0, 0, 127.5, 127.5, mean 63.75 → 63; with 0 the pixel's own 0.125
    // gives √0.125 * 255 ≈ 90.1 → 90.
    int edge = -1;
    ToneMapCurve(image, curve, &super, 2, &edge, out.data(), 4);
    EXPECT_EQ(out[0], 63);
    EXPECT_EQ(out[1], 63);
    EXPECT_EQ(out[2], 63);
    int plain = 0;
    ToneMapCurve(image, curve, &super, 2, &plain, out.data(), 4);
    EXPECT_EQ(out[0], 90);
}

TEST(ToneMapping, EdgeMaskMarksDifferencesAboveFifteen) {
    struct Case {
        int dx, dy, difference;
        bool edge;
    };
    // Neighbour to the right, above, and diagonal; 15 is not an edge, 16 is.
    const Case cases[] = {{1, 0, 15, false}, {1, 0, 16, true}, {0, 1, 15, false},
                          {0, 1, 16, true},  {1, 1, 16, true}, {1, 1, -16, true}};
    for (const Case& c : cases) {
        const int width = 3, height = 3, pitch = OutputPitch(3);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(pitch * height), 100);
        // Offset dy * pitch + 3 dx + 1 is the neighbour's G byte.
        out[static_cast<std::size_t>(c.dy * pitch + 3 * c.dx + 1)] = static_cast<std::uint8_t>(100 + c.difference);
        std::vector<int> mask(width * height, 7);
        BuildEdgeMask(out.data(), pitch, width, height, mask.data());
        int marked = 0;
        for (int m : mask) marked += m == -1;
        EXPECT_EQ(mask[0], c.edge ? -1 : 0) << c.dx << "," << c.dy << " by " << c.difference;
        EXPECT_EQ(mask[c.dy * width + c.dx], c.edge ? -1 : 0);
        if (!c.edge) {
            EXPECT_EQ(marked, 0);
        }
    }
}

TEST(ToneMapping, SingleRowOrColumnHasNoEdges) {
    for (auto [w, h] : {std::pair{4, 1}, std::pair{1, 4}}) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(OutputPitch(w) * h), 0);
        out[0] = 255;
        // The -1 fill checks that every entry is cleared, even next to the 255 byte in the first
        // pixel.
        std::vector<int> mask(static_cast<std::size_t>(w * h), -1);
        BuildEdgeMask(out.data(), OutputPitch(w), w, h, mask.data());
        for (int m : mask) EXPECT_EQ(m, 0);
    }
}

// The mask made in bands of rows (as the Antialias pass's workers make it) is the
// mask of every pair at once, on noisy pictures of odd sizes.
TEST(ToneMapping, EdgeMaskInBandsOfRowsMarksEveryPairOnce) {
    std::mt19937 random(47);
    for (auto [w, h] : {std::pair{7, 5}, std::pair{33, 17}, std::pair{2, 9}}) {
        const int pitch = OutputPitch(w);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(pitch * h));
        // Values from 0 to 40: about half the neighbour pairs differ by more than 15.
        for (auto& byte : out) byte = static_cast<std::uint8_t>(random() % 41);
        std::vector<int> pairs(static_cast<std::size_t>(w * h), 0);
        // The reference marks both pixels of each right, down and diagonal pair that differ by
        // more than 15 in any byte, starting from all zeros.
        auto compare = [&](int x, int y, int dx, int dy) {
            const std::uint8_t* a = &out[static_cast<std::size_t>(y * pitch + 3 * x)];
            const std::uint8_t* b = &out[static_cast<std::size_t>((y + dy) * pitch + 3 * (x + dx))];
            bool differs = false;
            for (int c = 0; c < 3; ++c) differs = differs || std::abs(a[c] - b[c]) > 15;
            if (differs) pairs[static_cast<std::size_t>(y * w + x)] = pairs[static_cast<std::size_t>((y + dy) * w + x + dx)] = -1;
        };
        for (int y = 0; y + 1 < h; ++y) {
            for (int x = 0; x + 1 < w; ++x) {
                compare(x, y, 1, 0);
                compare(x, y, 0, 1);
                compare(x, y, 1, 1);
            }
        }
        // Band sizes 1, 2, 3 and h; the last band may end past h, e.g. rows 4 to 6 when h is 5,
        // and pairs across band borders must still be marked as in the whole picture.
        for (int rows : {1, 2, 3, h}) {
            std::vector<int> mask(static_cast<std::size_t>(w * h), 7);
            for (int first = 0; first < h; first += rows) BuildEdgeMaskRows(out.data(), pitch, w, h, mask.data(), first, first + rows);
            EXPECT_EQ(mask, pairs) << w << " x " << h << " in bands of " << rows;
        }
    }
}

TEST(RayPacketPool, WorkersTakeAndReturnOnlyTheirOwnPackets) {
    RayPacketPool pool;
    // Two workers with three packets each, as the three takes from worker 0 and the three left for
    // worker 1 show.
    ASSERT_TRUE(pool.Allocate(2, 3));
    RayPacket* taken[3];
    for (auto& p : taken) ASSERT_NE(p = pool.Take(0), nullptr);
    EXPECT_EQ(pool.Take(0), nullptr);  // exhausted, never an invalid pointer
    EXPECT_EQ(pool.Available(1), 3u);
    pool.Return(0, taken[2]);
    // The packet returned last is taken first.
    EXPECT_EQ(pool.Take(0), taken[2]);  // from the back
    pool.Reset();
    EXPECT_EQ(pool.Available(0), 3u);
    // A worker count over kMaxWorkers fails, and the pool is left empty afterwards.
    EXPECT_FALSE(pool.Allocate(kMaxWorkers + 1, 1));
    EXPECT_TRUE(pool.Empty());
}

}  // namespace
}  // namespace vl
