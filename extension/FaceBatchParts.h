#pragma once
// A batch of faces too large for one command, cut into parts that each fit the
// command block. Every part carries its own copy of the vertices its triangles
// use, with the triangles' indices renumbered into the part; the triangles keep
// their order and material words. The viewer appends each part to the open mesh
// as it would the whole batch, so the mesh looks the same. PartCut keeps that
// renumbering for any cutter: SendFacesInParts below, and the importer's for a face
// too large for one part (SkpImporterSurfaces.cpp).
//
// Threads: plain values, used by one thread.

#include "common/FunctionRef.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vl {

// Which vertices of a face or batch the part in hand carries, under their numbers
// in the part.
class PartCut {
public:
    explicit PartCut(std::size_t sourceVertices) : local_(sourceVertices, kNeverTaken) {}

    // Source vertex v's number in the part in hand. One that is not there yet is
    // copied in by add(v), which answers its number in the part (nullopt when the
    // vertex cannot be read: Take answers nullopt then).
    template <typename Add>
    std::optional<std::int32_t> Take(std::int32_t v, Add&& add) {
        std::int32_t& local = local_[static_cast<std::size_t>(v)];
        if (local >= 0) return local;
        const std::optional<std::int32_t> added = add(v);
        if (!added) return std::nullopt;
        local = *added;
        taken_.push_back(v);
        return local;
    }
    // The part in hand is sent: the next one carries none of its vertices.
    void NextPart() {
        for (const std::int32_t v : taken_) local_[static_cast<std::size_t>(v)] = kTakenBefore;
        taken_.clear();
    }
    // Vertices in the part in hand.
    std::size_t InPart() const { return taken_.size(); }
    // Whether some part has taken source vertex v.
    bool EverTaken(std::int32_t v) const { return local_[static_cast<std::size_t>(v)] != kNeverTaken; }

private:
    static constexpr std::int32_t kNeverTaken = -1;
    static constexpr std::int32_t kTakenBefore = -2;

    std::vector<std::int32_t> local_;  // per source vertex: its number in the part in hand, or a mark
    std::vector<std::int32_t> taken_;  // the source vertices in the part in hand
};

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
