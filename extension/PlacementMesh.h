#pragma once
// A placement's mesh in the viewer while the importer sends it in parts. Each part
// (a FaceBatch in the placement's own frame) is placed by the placement's
// transform and appended to the open mesh. The mesh, a static mesh or a
// billboard, is begun with the first part that has a triangle; once the open mesh
// would pass its vertex limit it is ended and another of the same kind (a
// billboard with the same pivot and facing) takes the rest. A part without a
// triangle is not sent: the bounds of its vertices go as two unused vertices with
// the next part, or before the end, so that the model's bounds in the viewer are
// those of the whole batch. Host thread only; one per placement.

#include "extension/Matrix4.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vl {

class IpcInterface;

// One vertex of a batch, after the batch-local transform (w kept).
struct BatchVertex {
    float x, y, z, w;
    float nx, ny, nz;
    float frontU, frontV, backU, backV;
};

// Triangles in the coordinates of the definition or group they come from.
struct FaceBatch {
    std::vector<BatchVertex> vertices;
    std::vector<std::int32_t> triangles;  // three batch-local indices and the packed material word each
    std::int32_t TriangleCount() const { return static_cast<std::int32_t>(triangles.size() / 4); }
    // The bytes of its AppendFaces command, and what the host holds of it.
    std::size_t CommandBytes() const { return CommandBytes(vertices.size(), triangles.size() / 4); }
    static std::size_t CommandBytes(std::size_t vertexCount, std::size_t triangleCount);
    std::size_t HostBytes() const {
        return vertices.size() * sizeof(BatchVertex) + triangles.size() * sizeof(std::int32_t);
    }
};

class PlacementMesh {
public:
    // ipc may be null (nothing is sent). buffer holds the sent vertices of a part;
    // the importer lends one to every placement.
    PlacementMesh(IpcInterface* ipc, const Matrix4& placing, bool billboard, std::int64_t vertexLimit,
                  std::vector<float>& buffer);
    PlacementMesh(const PlacementMesh&) = delete;
    PlacementMesh& operator=(const PlacementMesh&) = delete;

    // Appends part (a part without a triangle sends nothing).
    void Send(const FaceBatch& part);
    // Keeps the bounds of part's vertices (or of one vertex) for the next part.
    void Hold(const FaceBatch& part);
    void Hold(const BatchVertex& vertex);
    // Ends the open mesh, after the bounds still held unless cut short (a stopped import).
    void End(bool cutShort);
    // Vertices that travel with the next part besides its own.
    std::size_t HeldVertices() const { return held_ ? 2 : 0; }

private:
    void EndMesh();

    IpcInterface* ipc_;
    Matrix4 placing_;
    Matrix4 normals_;
    bool mirrors_;                          // placing_ turns the winding around
    std::vector<std::int32_t> reversed_;    // a mirrored part's triangles, their winding turned back
    bool billboard_;
    std::int64_t vertexLimit_;
    std::vector<float>& buffer_;
    bool open_ = false;
    std::int64_t vertices_ = 0;  // in the mesh open now
    std::optional<std::array<float, 6>> held_;  // low x, y, z, high x, y, z, in world coordinates
};

}  // namespace vl
