/*
 * Fills the empty texels of each projected chart, whether placed alone or inside a block, from
 * their covered neighbours. The fill runs over the chart rectangles that ForEachDilatedChart
 * visits. Both entry points share one template and differ only in the texel type and in how a
 * texel's offset is found: byte rows have a caller-given stride, while float rows are packed at
 * the page width.
 */
#include "lightmap/builder/LightMapDilation.h"

#include "lightmap/builder/LightMapChart.h"
#include "lightmap/builder/LightMapPage.h"

#include <algorithm>
#include <vector>

namespace vl {

namespace {

// Grid charts are skipped, both placed alone and inside a block. A block itself is never visited;
// only its sub-charts are, and by the time dilation runs their x and y already hold page texels.
template <class Visit>
void ForEachDilatedChart(const LightMapPage& page, Visit visit) {
    for (const NodeBinding* binding : page.bindings) {
        for (const auto& chart : binding->charts) {
            if (!chart->IsBlock()) {
                if (chart->kind == LightMapChart::kProjected) visit(*chart);
                continue;
            }
            for (const auto& sub : chart->subCharts)
                if (sub->kind == LightMapChart::kProjected) visit(*sub);
        }
    }
}

// T: byte or float; offset(x, y) gives the first channel of texel (x, y).
template <class T, class Offset>
void Dilate(const LightMapPage& page, T* colours, std::size_t length, const std::int32_t* materials, Offset offset) {
    const std::vector<T> copy(colours, colours + length);
    constexpr int W = kLightMapPageSize;
    ForEachDilatedChart(page, [&](const LightMapChart& chart) {
        // The rectangle is clamped to the page and made inclusive. For example, x = 2040 and width
        // = 16 give x1 = min(2056, 2048) - 1 = 2047.
        const int x0 = std::max(chart.x, 0), y0 = std::max(chart.y, 0);
        const int x1 = std::min(chart.x + chart.width, W) - 1, y1 = std::min(chart.y + chart.height, W) - 1;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                // Only texels whose material is exactly -1 are filled. The neighbour test below
                // skips every negative material, so a filled texel never feeds another one.
                if (materials[static_cast<std::size_t>(y) * W + x] != -1) continue;
                double sum[3] = {0, 0, 0};
                int count = 0;
                // The 3 x 3 window is clamped to the chart's rectangle, so a neighbouring chart's
                // texels never take part.
                for (int ny = std::max(y - 1, y0); ny <= std::min(y + 1, y1); ++ny) {
                    for (int nx = std::max(x - 1, x0); nx <= std::min(x + 1, x1); ++nx) {
                        if ((nx == x && ny == y) || materials[static_cast<std::size_t>(ny) * W + nx] < 0) continue;
                        const std::size_t at = offset(nx, ny);
                        for (int a = 0; a < 3; ++a) sum[a] += copy[at + a];
                        ++count;
                    }
                }
                if (count == 0) continue;
                const std::size_t at = offset(x, y);
                for (int a = 0; a < 3; ++a) {
                    // Bytes take a truncating integer average: neighbours 10 and 11 give 21 / 2 =
                    // 10. Floats keep the fraction.
                    if constexpr (std::is_integral_v<T>)
                        colours[at + a] = static_cast<T>(static_cast<int>(sum[a]) / count);
                    else
                        colours[at + a] = static_cast<T>(static_cast<float>(sum[a]) / static_cast<float>(count));
                }
            }
        }
    });
}

}  // namespace

void DilateLightMapBytes(const LightMapPage& page, std::uint8_t* colours, int rowBytes,
                         const std::int32_t* materials) {
    Dilate(page, colours, static_cast<std::size_t>(rowBytes) * kLightMapPageSize, materials,
           [rowBytes](int x, int y) { return static_cast<std::size_t>(y) * rowBytes + 3 * static_cast<std::size_t>(x); });
}

void DilateLightMapFloats(const LightMapPage& page, float* colours, const std::int32_t* materials) {
    constexpr std::size_t W = kLightMapPageSize;
    Dilate(page, colours, W * W * 3, materials,
           [](int x, int y) { return (static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x)) * 3; });
}

}  // namespace vl
