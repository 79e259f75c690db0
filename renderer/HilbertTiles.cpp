#include "renderer/HilbertTiles.h"

#include <algorithm>

namespace vl {
namespace {

struct HilbertStep {
    unsigned char rowBit;
    unsigned char columnBit;
    unsigned char nextState;
};

// [state][base-4 digit]
constexpr HilbertStep kHilbertStateTable[4][4] = {
    {{0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 3}},
    {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 2}},
    {{1, 1, 3}, {1, 0, 2}, {0, 0, 2}, {0, 1, 1}},
    {{1, 1, 2}, {0, 1, 3}, {0, 0, 3}, {1, 0, 0}},
};

// The square of 2^level x 2^level cells whose first cell is firstCell, at row and
// column, entered in the table's state.
void AppendSquare(const TileGrid& grid, int state, int level, int firstCell, int row, int column,
                  std::vector<CurveTile>& tiles) {
    if (row >= grid.tilesY || column >= grid.tilesX) return;
    if (level == 0) {
        tiles.push_back({firstCell, column, row});
        return;
    }
    const int half = 1 << (level - 1);
    const int quarter = 1 << (2 * (level - 1));
    for (int d = 0; d < 4; ++d) {
        const HilbertStep& step = kHilbertStateTable[state][d];
        AppendSquare(grid, step.nextState, level - 1, firstCell + d * quarter, row + step.rowBit * half,
                     column + step.columnBit * half, tiles);
    }
}

}  // namespace

TileGrid TileGrid::ForImage(int width, int height) {
    TileGrid grid;
    if (width <= 0 || height <= 0) return grid;
    grid.tilesX = (width + kTileSize - 1) / kTileSize;
    grid.tilesY = (height + kTileSize - 1) / kTileSize;
    unsigned span = static_cast<unsigned>(std::max(grid.tilesX - 1, grid.tilesY - 1));
    while (span != 0) {
        ++grid.curveOrder;
        span >>= 1;
    }
    grid.curveCells = 1 << (2 * grid.curveOrder);
    return grid;
}

TileCoord HilbertCellToTile(int cell, int curveOrder) {
    // The leading zero digits of the 32-digit number only toggle the state between
    // 0 and 1, an even number of times in all: the first real digit reads state 0.
    int state = 0;
    TileCoord tile{0, 0};
    for (int digit = curveOrder - 1; digit >= 0; --digit) {
        const int d = (cell >> (2 * digit)) & 3;
        const HilbertStep& step = kHilbertStateTable[state][d];
        tile.row = 2 * tile.row + step.rowBit;
        tile.column = 2 * tile.column + step.columnBit;
        state = step.nextState;
    }
    return tile;
}

std::vector<CurveTile> GridTilesInCurveOrder(const TileGrid& grid) {
    std::vector<CurveTile> tiles;
    if (grid.curveCells == 0) return tiles;
    tiles.reserve(static_cast<std::size_t>(grid.tilesX) * static_cast<std::size_t>(grid.tilesY));
    AppendSquare(grid, 0, grid.curveOrder, 0, 0, 0, tiles);
    return tiles;
}

}  // namespace vl
