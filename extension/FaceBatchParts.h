#pragma once
// A batch of faces too large for one command, cut into parts that each fit the
// command block. Every part carries its own copy of the vertices its triangles
// use, with the triangles' indices renumbered into the part; the triangles keep
// their order and material words. The viewer appends each part to the open mesh
// as it would the whole batch, so the mesh looks the same.

#include "common/FunctionRef.h"

#include <cstddef>
#include <cstdint>

namespace vl {

// One part: vertexCount vertices of 10 floats, triangleCount triangles of 4 int32.
using FacePartSink = FunctionRef<void(std::int32_t vertexCount, const float* vertices, std::int32_t triangleCount,
                                      const std::int32_t* triangles)>;

// Sends the batch in parts whose AppendFaces command needs at most maxBytes.
// Triangles with an index outside the batch are left out, as the viewer would
// drop them, and so are vertices that no triangle uses. maxBytes must hold one
// triangle with its three vertices.
void SendFacesInParts(std::int32_t vertexCount, const float* vertices, std::int32_t triangleCount,
                      const std::int32_t* triangles, std::size_t maxBytes, FacePartSink send);

}  // namespace vl
