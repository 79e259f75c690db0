// Chart and page packing: LightMapBuilder::PackSmallCharts, PackPages,
// SplitNode and AssignAtlasCoordinates.

#include "lightmap/builder/LightMapBuilder.h"
#include "lightmap/builder/ParallelFor.h"

#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/Scene.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace vl {

namespace {

// Side in texels of the square block charts that PackSmallCharts packs small charts into.
constexpr int kBlockSide = 16;
// Charts with either side above this stay as they are; any chart up to 8 x 8 is tried on an empty
// 16 x 16 block when the current block is full.
constexpr int kSmallChartSide = 8;
// 16-bit indices: a new part takes at most this many vertices.
constexpr std::size_t kMaxPartVertices = 65536;

using ChartList = std::vector<std::unique_ptr<LightMapChart>>;

// Walks the trials newest first, because a later insert may have split a node that an earlier one
// created. Walking them the other way could free nodes that later trials still point to. For each
// trial it frees the split-off children, clears the chart's place to -1 and gives the node back
// its free size. It then refreshes the tree's bounds.
void Undo(LightMapPage& page, NodePool& pool) {
    for (auto trial = page.trials.rbegin(); trial != page.trials.rend(); ++trial) {
        PackNode* node = trial->node;
        pool.Free(node->first);
        pool.Free(node->second);
        node->first = node->second = nullptr;
        node->chart->x = node->chart->y = -1;
        node->chart = nullptr;
        node->width = trial->freeWidth;
        node->height = trial->freeHeight;
    }
    page.trials.clear();
    PackNode::RefreshBounds(page.root);
}

// A new node over a new object that holds the charts' triangles, one part per
// material (more when a material's vertices exceed 16-bit indices); the
// triangles' part and vertex numbers follow them into it.
std::shared_ptr<kvz::Node> MoveIntoNewNode(const kvz::Node& old, ChartList& charts, NodeBinding& binding,
                                           const std::vector<std::shared_ptr<kvz::Material>>& materials) {
    // The map is ordered by material number, so parts come out in ascending material order. Within
    // one material, the charts' own triangles come before their sub-charts' triangles.
    std::map<int, std::vector<LightMapTriangle*>> groups;
    for (auto& chart : charts) {
        chart->binding = &binding;
        for (auto& t : chart->triangles) groups[t->material].push_back(t.get());
    }
    for (auto& chart : charts) {
        for (auto& sub : chart->subCharts) {
            sub->binding = &binding;
            for (auto& t : sub->triangles) groups[t->material].push_back(t.get());
        }
    }
    // Each triangle's old part and vertex numbers point into this source object until the loop
    // below rewrites them.
    const kvz::Object& source = *old.GetObject();
    auto object = std::make_shared<kvz::Object>();
    auto node = std::make_shared<kvz::Node>();
    // The new node copies the old node's matrix, origin and flags, so only its geometry differs.
    node->SetObject(object, old.GetMatrix().data());
    node->SetOrigin(old.GetOrigin());
    node->SetFlags(old.GetFlags());
    std::vector<kvz::Vertex> vertices;
    std::vector<std::uint16_t> indices;
    for (auto& [material, triangles] : groups) {
        // Ends the current part. Skipping when there are no vertices keeps a part from being
        // empty, for example when a part was just flushed at the limit.
        auto flush = [&] {
            if (vertices.empty()) return;
            object->AddPart(0, vertices, indices, materials.at(material));
            vertices.clear();
            indices.clear();
        };
        for (LightMapTriangle* t : triangles) {
            // For example, with 65534 vertices in the part, 65534 + 3 > 65536, so the part is
            // flushed and the triangle starts a new one.
            if (vertices.size() + 3 > kMaxPartVertices) flush();
            const auto& from = source.GetParts().at(t->part).GetVertices();
            for (int c = 0; c < 3; ++c) {
                // Vertices are copied per corner, not shared, so each triangle adds three new
                // vertices and each index is simply the vertex's position in the part.
                vertices.push_back(from.at(t->index[c]));
                t->index[c] = static_cast<std::uint16_t>(vertices.size() - 1);
                indices.push_back(t->index[c]);
            }
            // The part being built gets the number equal to the count of parts already added,
            // which is the index AddPart will give it when flush runs.
            t->part = static_cast<int>(object->GetParts().size());
        }
        flush();
    }
    // One record list per part. Parts whose flag is 0 get one default record per vertex; other
    // parts keep an empty list.
    auto& records = node->UVRecords();
    records.resize(object->GetParts().size());
    for (std::size_t p = 0; p < records.size(); ++p)
        if (object->GetParts()[p].GetFlag() == 0) records[p].assign(object->GetParts()[p].GetVertices().size(), {});
    return node;
}

}  // namespace

// Replaces each binding's charts with its large charts plus 16 x 16 block charts that hold the
// small ones as sub-charts. Charts are sorted by area ascending (stable), then walked from the
// back, so the largest are handled first.
void LightMapBuilder::PackSmallCharts(std::vector<std::unique_ptr<NodeBinding>>& list) {
    // Bindings are independent of each other: their blocks are packed side by side,
    // each binding's from nodes of its own (a block's tree is done with once its
    // charts have their places in it).
    ParallelFor(list.size(), [&](std::size_t b) {
        // A cancellation thrown here is carried out by ParallelFor after every binding has run.
        StopIfCancelled();
        std::unique_ptr<NodeBinding>& binding = list[b];
        NodePool blockNodes;
        ChartList& charts = binding->charts;
        std::stable_sort(charts.begin(), charts.end(), [](const auto& a, const auto& b) {
            return a->width * a->height < b->width * b->height;
        });
        ChartList result;
        PackNode* root = nullptr;
        std::unique_ptr<LightMapChart> block;
        auto open = [&] {
            root = blockNodes.Make(0, 0, kBlockSide, kBlockSide);
            block = std::make_unique<LightMapChart>();
            block->width = block->height = kBlockSide;
            block->binding = binding.get();
        };
        open();
        for (auto chart = charts.rbegin(); chart != charts.rend(); ++chart) {
            // A large chart moves into the result as it is, in descending area order, interleaved
            // with finished blocks.
            if ((*chart)->width > kSmallChartSide || (*chart)->height > kSmallChartSide) {
                result.push_back(std::move(*chart));
                continue;
            }
            int freeWidth = 0, freeHeight = 0;
            // When the block is full, the finished block goes into the result and the chart is
            // placed in a freshly opened one; the second Insert's result is not checked.
            if (!PackNode::Insert(root, chart->get(), blockNodes, freeWidth, freeHeight)) {
                result.push_back(std::move(block));
                open();
                PackNode::Insert(root, chart->get(), blockNodes, freeWidth, freeHeight);
            }
            block->subCharts.push_back(std::move(*chart));
        }
        // A block is always opened first, so a binding with only large charts would otherwise add
        // an empty block.
        if (!block->subCharts.empty()) result.push_back(std::move(block));
        charts = std::move(result);
    });
}

// First fit over pages. A binding's charts are tried in order on each page from page 0 on. A page
// that takes them all keeps them. A partial fit on an older page is undone and the next page is
// tried. A partial fit on a fresh page splits the binding, and the rest becomes the next binding
// in the list, so list.size() grows while the loop runs.
void LightMapBuilder::PackPages(std::vector<std::unique_ptr<NodeBinding>>& list) {
    for (std::size_t b = 0; b < list.size(); ++b) {
        StopIfCancelled();
        NodeBinding* binding = list[b].get();
        for (std::size_t p = 0;; ++p) {
            // A page is fresh only when every existing page has been tried; it is appended with an
            // empty root the size of a page.
            const bool fresh = p == pages.size();
            if (fresh) {
                pages.emplace_back();
                pages.back().root = nodePool->Make(0, 0, kLightMapPageSize, kLightMapPageSize);
            }
            LightMapPage& page = pages[p];
            // Only this binding's inserts are recorded, so Undo removes them and leaves earlier
            // bindings' charts on the page.
            page.trials.clear();
            std::size_t placed = 0;
            for (; placed < binding->charts.size(); ++placed) {
                int freeWidth = 0, freeHeight = 0;
                PackNode* node =
                    PackNode::Insert(page.root, binding->charts[placed].get(), *nodePool, freeWidth, freeHeight);
                if (!node) break;
                page.trials.push_back({node, freeWidth, freeHeight});
            }
            if (placed == binding->charts.size()) {
                page.bindings.push_back(binding);
                break;
            }
            // The charts did not all fit on an older page, so their places are undone and the next
            // page is tried.
            if (!fresh) {
                Undo(page, *nodePool);
                continue;
            }
            if (placed == 0) {
                // Splitting off nothing would try the same chart for ever.
                const LightMapChart& chart = *binding->charts.front();
                char text[200];
                std::snprintf(text, sizeof text,
                              "A light-map chart of %d x %d texels does not fit a page of %d x %d texels. "
                              "Choose a larger mesh size.",
                              chart.width, chart.height, kLightMapPageSize, kLightMapPageSize);
                // The error carries the first chart's size and the page size, formatted into a
                // 200-character buffer.
                throw LightMapError(text);
            }
            // Clearing the trials keeps the fitted charts' places on the fresh page; they stay
            // there under the first new binding.
            page.trials.clear();
            ChartList fitted(std::make_move_iterator(binding->charts.begin()),
                             std::make_move_iterator(binding->charts.begin() + placed));
            ChartList rest(std::make_move_iterator(binding->charts.begin() + placed),
                           std::make_move_iterator(binding->charts.end()));
            auto [first, second] = SplitNode(*binding, std::move(fitted), std::move(rest));
            list[b] = std::move(first);  // the old binding goes
            page.bindings.push_back(list[b].get());
            // The second binding sits at b + 1, so the next outer pass packs it, starting again
            // from page 0.
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(second));
            break;
        }
    }
}

// Builds a new node for each chart group through MoveIntoNewNode. The scene's node list gets the
// first node in the old node's place and the second right after it. With no scene, or when the old
// node is not in the list, the scene is left as it is.
std::pair<std::unique_ptr<NodeBinding>, std::unique_ptr<NodeBinding>> LightMapBuilder::SplitNode(
    NodeBinding& binding, std::vector<std::unique_ptr<LightMapChart>> placed,
    std::vector<std::unique_ptr<LightMapChart>> remaining) {
    auto first = std::make_unique<NodeBinding>();
    auto second = std::make_unique<NodeBinding>();
    const kvz::Node& old = *binding.node;
    first->node = MoveIntoNewNode(old, placed, *first, materials);
    second->node = MoveIntoNewNode(old, remaining, *second, materials);
    first->charts = std::move(placed);
    second->charts = std::move(remaining);

    if (scene) {
        auto& nodes = scene->Nodes();
        // Finds the old node by shared_ptr equality, that is, by the same node object.
        const auto at = std::find(nodes.begin(), nodes.end(), binding.node);
        if (at != nodes.end()) {
            *at = first->node;
            nodes.insert(at + 1, second->node);
        }
    }
    return {std::move(first), std::move(second)};
}

// For each page, turns the packing tree into chart coordinates, then drops the root and the
// trials, so page.root is null afterwards.
void LightMapBuilder::AssignAtlasCoordinates() {
    for (LightMapPage& page : pages) {
        PackNode::AssignCoordinates(page.root);
        page.root = nullptr;
        page.trials.clear();
    }
}

}  // namespace vl
