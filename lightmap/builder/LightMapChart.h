#pragma once
// A chart: triangles of one plane laid out together on a light-map page, or a
// 16 x 16 block of small charts (subCharts, placed relative to the block). A
// binding ties one scene node to the charts of its triangles; all of a node's
// charts land on one page. Charts own their triangles and sub-charts, bindings
// their charts.

#include "lightmap/builder/LightMapTriangle.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vl {

namespace kvz {
class Node;
}

struct NodeBinding;

struct LightMapChart {
    // Laid out by its own projection; grid charts put each triangle in a 2 x 2 cell.
    static constexpr std::uint8_t kProjected = 0;
    static constexpr std::uint8_t kGrid = 1;

    std::uint8_t kind = kProjected;
    int width = 0;  // texels
    int height = 0;
    int x = -1;  // on the page, or in the block for a sub-chart
    int y = -1;
    std::vector<std::unique_ptr<LightMapTriangle>> triangles;
    std::vector<std::unique_ptr<LightMapChart>> subCharts;
    NodeBinding* binding = nullptr;

    bool IsBlock() const { return !subCharts.empty(); }
};

struct NodeBinding {
    std::shared_ptr<kvz::Node> node;
    std::vector<std::unique_ptr<LightMapChart>> charts;
};

}  // namespace vl
