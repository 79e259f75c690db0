/*
 * Cuts a batch of faces into AppendFaces parts that stay within maxBytes. Each triangle's three
 * indices pass through PartCut::Take, which copies a vertex into the part the first time that part
 * uses it. Before adding a triangle, the loop flushes if three new vertices and one more triangle
 * would not fit. Flush sends the part and resets the cut, so the next part copies its own
 * vertices.
 */
#include "extension/FaceBatchParts.h"

#include "common/IpcCommand.h"

namespace vl {

void SendFacesInParts(std::int32_t vertexCount, const float* vertices, std::int32_t triangleCount,
                      const std::int32_t* triangles, std::size_t maxBytes, FacePartSink send) {
    using namespace AppendFacesCommand;
    constexpr std::size_t kVertexBytes = kFloatsPerVertex * sizeof(float);
    constexpr std::size_t kTriangleBytes = kIntsPerTriangle * sizeof(std::int32_t);
    // This is the same bound as the check in the loop applied to an empty part, so an empty part
    // always fits one triangle and never needs a flush.
    if (vertexCount <= 0 || triangleCount <= 0 || maxBytes < kVertices + 3 * kVertexBytes + kTriangleBytes) return;

    PartCut cut(static_cast<std::size_t>(vertexCount));
    std::vector<float> partVertices;
    std::vector<std::int32_t> partTriangles;
    auto flush = [&] {
        if (partTriangles.empty()) return;
        send(static_cast<std::int32_t>(cut.InPart()), partVertices.data(),
             static_cast<std::int32_t>(partTriangles.size() / kIntsPerTriangle), partTriangles.data());
        cut.NextPart();
        partVertices.clear();
        partTriangles.clear();
    };
    const auto add = [&](std::int32_t v) -> std::optional<std::int32_t> {
        const float* vertex = vertices + static_cast<std::size_t>(v) * kFloatsPerVertex;
        partVertices.insert(partVertices.end(), vertex, vertex + kFloatsPerVertex);
        // add runs before Take records v, so InPart() is the number the vertex just got: the first
        // vertex of a part is 0.
        return static_cast<std::int32_t>(cut.InPart());
    };

    for (std::int32_t t = 0; t < triangleCount; ++t) {
        const std::int32_t* triangle = triangles + static_cast<std::size_t>(t) * kIntsPerTriangle;
        bool inside = true;
        // The range check keeps Take's lookup and the vertex copy inside the batch.
        for (int k = 0; k < 3; ++k) inside = inside && triangle[k] >= 0 && triangle[k] < vertexCount;
        if (!inside) continue;
        // Room for the worst case, three new vertices.
        const std::size_t partTriangleCount = partTriangles.size() / kIntsPerTriangle;
        if (kVertices + (cut.InPart() + 3) * kVertexBytes + (partTriangleCount + 1) * kTriangleBytes > maxBytes) flush();
        for (int k = 0; k < 3; ++k) partTriangles.push_back(*cut.Take(triangle[k], add));
        // The fourth int is passed on unchanged.
        partTriangles.push_back(triangle[3]);
    }
    flush();
}

}  // namespace vl
