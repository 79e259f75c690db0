#pragma once
// A tile's own lane work in the pass loop: its primary rays, and its shaded colours
// into the image with the Quick pass's bytes. The vector path (VectorPath.h) decides
// the lanes: sixteen or eight rays at a time, and a row of eight pixels to an AVX2
// vector for the store; the baseline path, and the tiles that the image's edge
// cuts, take plain loops. Every path gives the same values.

#include "renderer/RayPacket.h"
#include "renderer/RenderImage.h"
#include "renderer/VectorPath.h"

#include <cstdint>

namespace vl {

// The primary rays of the tile at (column, row): one per pixel through the image
// plane, each lane's colour, weight and medium as a ray from the eye starts.
void StartPrimaryRays(VectorPath path, RayPacket& p, const CameraFrame& frame, int column, int row);

// The shaded tile into the image, clipped at its right and bottom edges, and its
// bytes (ToneMapQuick of those pixels) into the Quick pass's output when there is one.
void StoreTile(VectorPath path, const RayPacket& p, RenderImage& target, int column, int row,
               std::uint8_t* tileBytes, int pitch);

}  // namespace vl
