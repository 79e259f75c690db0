/*
 * Supplies and runs the page packer. NodePoolBlocks gives the boost pool its chunks: small ones
 * come from malloc, and those of 2 MiB or more come from large pages tracked by address.
 * NodePool::Make builds leaves whose free bounds equal their size. Insert descends the tree, first
 * child before second, and skips any subtree whose bounds rule the chart out, then splits the leaf
 * it reaches. RefreshBounds rebuilds the bounds after the caller undoes insertions, and
 * AssignCoordinates finally walks the tree to turn placements into UV records.
 */
#include "lightmap/builder/PackNode.h"

#include "lightmap/builder/LightMapChart.h"
#include "lightmap/builder/LightMapPage.h"
#include "lightmap/kvz/Node.h"

#include "platform/thread/LargeBlock.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>

namespace vl {

namespace {

// Blocks smaller than this come from the heap.
constexpr std::size_t kLargeBlockBytes = std::size_t{2} << 20;

// The large blocks handed out, by address (the pool frees a block by its address alone).
struct LargeBlocks {
    std::mutex lock;
    std::map<char*, platform::LargeBlock> blocks;
};

LargeBlocks& TheLargeBlocks() {
    static LargeBlocks* blocks = new LargeBlocks;  // never destroyed: pools may outlive statics
    return *blocks;
}

}  // namespace

char* NodePoolBlocks::malloc(size_type bytes) {
    // A small request is never recorded in the map. Free therefore treats any address it cannot
    // find there as a malloc block.
    if (bytes < kLargeBlockBytes) return static_cast<char*>(std::malloc(bytes));
    try {
        platform::LargeBlock block(bytes);
        auto* data = static_cast<char*>(block.Data());
        LargeBlocks& large = TheLargeBlocks();
        std::lock_guard guard(large.lock);
        large.blocks.emplace(data, std::move(block));
        return data;
    } catch (const std::bad_alloc&) {
        // Make turns this null into std::bad_alloc, so allocation failure still reaches Build as
        // bad_alloc.
        return nullptr;  // the pool reports it
    }
}

void NodePoolBlocks::free(char* block) {
    LargeBlocks& large = TheLargeBlocks();
    {
        std::lock_guard guard(large.lock);
        if (large.blocks.erase(block) > 0) return;
    }
    std::free(block);
}

PackNode* NodePool::Make(int x, int y, int width, int height) {
    void* memory = pool_.malloc();
    if (!memory) throw std::bad_alloc();
    PackNode* node = new (memory) PackNode;
    node->x = x, node->y = y, node->width = width, node->height = height;
    node->freeWidthBound = width, node->freeHeightBound = height;
    node->freeSideBound = std::min(width, height);
    return node;
}

namespace {

void TakeBounds(PackNode* node) {
    node->freeWidthBound = std::max(node->first->freeWidthBound, node->second->freeWidthBound);
    node->freeHeightBound = std::max(node->first->freeHeightBound, node->second->freeHeightBound);
    node->freeSideBound = std::max(node->first->freeSideBound, node->second->freeSideBound);
}

}  // namespace

void PackNode::RefreshBounds(PackNode* node) {
    if (!node) return;
    if (!node->first) {
        // A leaf holding a chart offers no room; an empty leaf offers its whole size.
        node->freeWidthBound = node->chart ? 0 : node->width;
        node->freeHeightBound = node->chart ? 0 : node->height;
        node->freeSideBound = std::min(node->freeWidthBound, node->freeHeightBound);
        return;
    }
    RefreshBounds(node->first);
    RefreshBounds(node->second);
    TakeBounds(node);
}

PackNode* PackNode::Insert(PackNode* node, LightMapChart* chart, NodePool& pool, int& freeWidth, int& freeHeight) {
    // The bounds are subtree maxima, so if the chart exceeds any one of them, no leaf below can
    // take it. The shorter-side test also prunes a subtree of long thin leftovers when asked for a
    // near-square chart.
    if (node->freeWidthBound < chart->width || node->freeHeightBound < chart->height ||
        node->freeSideBound < std::min(chart->width, chart->height))
        return nullptr;
    if (node->first) {
        PackNode* taken = Insert(node->first, chart, pool, freeWidth, freeHeight);
        if (!taken) taken = Insert(node->second, chart, pool, freeWidth, freeHeight);
        if (taken) TakeBounds(node);
        return taken;
    }
    if (node->chart || node->width < chart->width || node->height < chart->height) return nullptr;
    const int leftoverWidth = node->width - chart->width;
    const int leftoverHeight = node->height - chart->height;
    // The cut goes along the larger leftover. For example, a 100 x 40 leaf taking a 30 x 20 chart
    // leaves 70 wide and 20 high. It becomes first = 30 x 20 below the chart and second = 70 x 40
    // to its right. Otherwise the right strip is only as high as the chart and the strip below
    // spans the full width.
    if (leftoverHeight < leftoverWidth) {
        node->first = pool.Make(node->x, node->y + chart->height, chart->width, leftoverHeight);
        node->second = pool.Make(node->x + chart->width, node->y, leftoverWidth, node->height);
    } else {
        node->first = pool.Make(node->x + chart->width, node->y, leftoverWidth, chart->height);
        node->second = pool.Make(node->x, node->y + chart->height, node->width, leftoverHeight);
    }
    node->chart = chart;
    chart->x = node->x;
    chart->y = node->y;
    // The size before shrinking is reported so a PackTrial can restore it when the binding's
    // insertions are undone.
    freeWidth = node->width;
    freeHeight = node->height;
    node->width = chart->width;
    node->height = chart->height;
    // The node now has children, so its own bounds come only from them; the chart's area no longer
    // counts as free.
    TakeBounds(node);
    return node;
}

void PackNode::AssignCoordinates(const PackNode* node) {
    if (!node) return;
    AssignCoordinates(node->first);
    AssignCoordinates(node->second);
    LightMapChart* chart = node->chart;
    if (!chart) return;
    if (!chart->IsBlock()) {
        if (chart->kind == LightMapChart::kProjected) WriteChartUVs(*chart);
        return;
    }
    for (auto& sub : chart->subCharts) {
        // This converts block-relative positions to page positions in place.
        sub->x += chart->x;
        sub->y += chart->y;
        if (sub->kind == LightMapChart::kProjected) WriteChartUVs(*sub);
    }
}

void WriteChartUVs(LightMapChart& chart) {
    constexpr float W = kLightMapPageSize;
    auto& records = chart.binding->node->UVRecords();
    for (auto& t : chart.triangles) {
        for (int k = 0; k < 3; ++k) {
            Eigen::Vector2f& uv = t->chartUV[k];
            uv += Eigen::Vector2f(float(chart.x), float(chart.y));
            // at() throws std::out_of_range when a triangle's part or vertex number lies outside
            // the node's records.
            kvz::NodeUVRecord& record = records.at(t->part).at(t->index[k]);
            // Adding 0.5 aims at texel centres, and v is flipped. For example, texel (0, 0) gives
            // u = 0.5 / 2048 and v = 1 - 0.5 / 2048.
            record.u = (uv.x() + 0.5f) / W;
            record.v = 1.0f - (uv.y() + 0.5f) / W;
            record.colour.setZero();
        }
    }
}

}  // namespace vl
