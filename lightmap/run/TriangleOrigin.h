#pragma once
// Where a triangle handed to the bake came from: the node and part it went into
// and the renderer mesh and triangle whose light-map values it gets back.

#include <memory>

namespace vl {

namespace kvz {
class Material;
class Node;
}  // namespace kvz

struct TriangleOrigin {
    // Held, not borrowed: page packing may take the node out of the scene's list.
    std::shared_ptr<kvz::Node> node;
    int part = 0;      // part of the node's object
    int triangle = 0;  // triangle within that part
    std::shared_ptr<kvz::Material> material;
    int mesh = 0;              // index in the renderer scene's mesh list
    int rendererTriangle = 0;  // triangle of that mesh
    // Converted as its back side (normals negated); the split hand-back matches it so.
    bool back = false;
};

}  // namespace vl
