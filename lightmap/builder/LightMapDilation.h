#pragma once
// Widens the covered texels of a baked page by one ring, so that bilinear
// sampling at a chart's border never reads an empty texel: every empty texel
// inside a projected chart's rectangle takes the average of its covered
// neighbours inside the same rectangle (never a neighbouring chart's). Grid
// charts are left alone.

#include <cstdint>

namespace vl {

struct LightMapPage;

// Colours: 3 bytes a texel, rows rowBytes apart.
void DilateLightMapBytes(const LightMapPage& page, std::uint8_t* colours, int rowBytes,
                         const std::int32_t* materials);
// Colours: 3 floats a texel, rows of the page's width.
void DilateLightMapFloats(const LightMapPage& page, float* colours, const std::int32_t* materials);

}  // namespace vl
