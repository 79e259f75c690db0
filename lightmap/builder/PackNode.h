#pragma once
// The binary-tree rectangle packer of light-map pages and of 16 x 16 blocks of
// small charts. A leaf takes a chart by splitting into the chart and two
// children (the leftovers below and to the right); nodes come from a NodePool
// and die with it, all at once.

#include <boost/pool/pool.hpp>

#include <cstddef>

namespace vl {

struct LightMapChart;

struct PackNode {
    LightMapChart* chart = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    PackNode* first = nullptr;
    PackNode* second = nullptr;
    // The widest and the highest free leaf of the subtree, and the longest shorter
    // side of one (or more): subtrees that cannot take a chart are skipped without
    // changing which leaf takes it. The shorter side tells a page's long thin
    // leftovers from room for a square block of small charts.
    int freeWidthBound = 0;
    int freeHeightBound = 0;
    int freeSideBound = 0;

    // The node that took the chart, or null; on success freeWidth and freeHeight
    // hold that node's size before it took it.
    static PackNode* Insert(PackNode* node, LightMapChart* chart, class NodePool& pool, int& freeWidth,
                            int& freeHeight);
    // Page coordinates for every chart of the subtree: first child's subtree, the
    // second's, then the node's own chart (block sub-charts get the block's offset).
    static void AssignCoordinates(const PackNode* node);
    // Recomputes the free-leaf bounds of the subtree (after an insertion is undone).
    static void RefreshBounds(PackNode* node);
};

// Where a NodePool's blocks come from. The pool doubles its block each time it
// grows, and a large model's packing ends with blocks of tens of megabytes: those
// come on large pages, faulted in on all cores, as the bake's triangle records do.
struct NodePoolBlocks {
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    static char* malloc(size_type bytes);
    static void free(char* block);
};

// Fixed-size blocks for PackNodes, 32 to a chunk. Not thread-safe; one per build.
class NodePool {
public:
    NodePool() : pool_(sizeof(PackNode), 32, 0) {}
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    // Throws std::bad_alloc when the pool cannot grow.
    PackNode* Make(int x, int y, int width, int height);
    void Free(PackNode* node) { pool_.ordered_free(node); }
    // Frees every node at once.
    void Purge() { pool_.purge_memory(); }

private:
    boost::pool<NodePoolBlocks> pool_;
};

// Page texel coordinates into the chart's triangles and normalised ones into
// the owning node's light-map records.
void WriteChartUVs(LightMapChart& chart);

}  // namespace vl
