#pragma once
// 8x8-pixel tiles of an image, visited along a Hilbert curve so that tiles under
// way at once lie close together.

#include <vector>

namespace vl {

constexpr int kTileSize = 8;

struct TileGrid {
    int tilesX = 0;
    int tilesY = 0;
    int curveOrder = 0;  // bits of max(tilesX - 1, tilesY - 1)
    int curveCells = 0;  // 4^curveOrder; 0 for an empty image

    static TileGrid ForImage(int width, int height);
};

struct TileCoord {
    int row;
    int column;
};

// Cell n of the curve of the given order (rows from the bottom, columns from the left).
TileCoord HilbertCellToTile(int cell, int curveOrder);

struct CurveTile {
    int cell;
    int column;
    int row;
};

// The grid's tiles in curve order, each with its cell. The curve's squares that lie
// wholly outside the grid are passed over whole: a capture's supersampled grid
// fills a sixteenth of its curve, and looking at every cell took most of a second.
// Throws std::bad_alloc.
std::vector<CurveTile> GridTilesInCurveOrder(const TileGrid& grid);

}  // namespace vl
