#pragma once
// One 2048 x 2048 light-map page: the node bindings placed on it, its packing
// tree, the insertions of the binding being tried (to undo them when it does
// not fit) and, after the bake, its texture.

#include "lightmap/builder/PackNode.h"

#include <memory>
#include <vector>

namespace vl {

namespace kvz {
class Texture;
}

struct NodeBinding;

// Texels per side of every light-map page (builder, bake and solver).
constexpr int kLightMapPageSize = 2048;

struct PackTrial {
    PackNode* node = nullptr;
    int freeWidth = 0;
    int freeHeight = 0;
};

struct LightMapPage {
    std::vector<NodeBinding*> bindings;  // owned by the builder's binding list
    PackNode* root = nullptr;
    std::vector<PackTrial> trials;
    std::shared_ptr<kvz::Texture> lightMap;
};

}  // namespace vl
