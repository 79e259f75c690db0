#pragma once
// The tile loop's own lane work on the lanes of the vector path (VectorPath.h): a
// tile's primary rays, and its colours into the image with the Quick pass's bytes.
// The same values as the loops of RenderPasses.cpp, which serve the baseline path
// and the tiles that the image's edge cuts.

#include "renderer/RayPacket.h"
#include "renderer/RenderImage.h"
#include "renderer/VectorPath.h"

#include <cstdint>

namespace vl {

// The functions below run on the path.
bool WideTilesServe(VectorPath path);

// The primary rays of the tile at (column, row): one per pixel through the image
// plane, each lane's colour, weight and medium as a ray from the eye starts.
void StartPrimaryRaysWide(VectorPath path, RayPacket& p, const CameraFrame& frame, int column, int row);

// A tile wholly inside the image into it and, when output is given, its bytes into
// the Quick pass's output (ToneMapQuick of the same pixels), a row of eight pixels
// to an AVX2 vector on either path.
void StoreWholeTileWide(const RayPacket& p, RenderImage& image, int column, int row, std::uint8_t* output, int pitch);

}  // namespace vl
