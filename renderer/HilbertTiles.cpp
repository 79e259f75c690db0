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

}  // namespace vl
