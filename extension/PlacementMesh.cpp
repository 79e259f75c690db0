/*
 * Turns batches of faces built once in a definition's coordinates into viewer commands for one
 * placement. Vertices go through the placing matrix, normals through its normal matrix, and the
 * winding is reversed when the matrix mirrors. A billboard or static mesh is opened at the first
 * part sent, and ended and reopened whenever the vertex limit would be passed. Bounds of vertices
 * held instead of sent travel as two extra vertices, and End closes the last mesh.
 */
#include "extension/PlacementMesh.h"

#include "common/IpcCommand.h"
#include "extension/IpcInterface.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vl {

namespace {

// The two corners of bounds (low, high) as sent vertices: normal +z, no texture coordinates.
void PutBoundsVertices(const std::array<float, 6>& bounds, float* out) {
    // out needs room for two vertices; the low corner comes first, then the high one.
    for (int corner = 0; corner < 2; ++corner, out += AppendFacesCommand::kFloatsPerVertex) {
        std::fill(out, out + AppendFacesCommand::kFloatsPerVertex, 0.0f);
        std::copy(bounds.begin() + 3 * corner, bounds.begin() + 3 * corner + 3, out);
        // Index 5 is the normal's z, in the layout Send writes.
        out[5] = 1.0f;
    }
}

}  // namespace

std::size_t FaceBatch::CommandBytes(std::size_t vertexCount, std::size_t triangleCount) {
    using namespace AppendFacesCommand;
    // For example, 100 vertices and 50 triangles take kVertices + 4000 + 800 bytes, at 10 floats
    // per vertex and 4 int32 per triangle.
    return kVertices + vertexCount * kFloatsPerVertex * sizeof(float) +
           triangleCount * kIntsPerTriangle * sizeof(std::int32_t);
}

PlacementMesh::PlacementMesh(IpcInterface* ipc, const Matrix4& placing, bool billboard, std::int64_t vertexLimit,
                             std::vector<float>& buffer)
    : ipc_(ipc), placing_(placing), normals_(placing.NormalMatrix()), mirrors_(placing.Mirrors()),
      billboard_(billboard), vertexLimit_(vertexLimit), buffer_(buffer) {}

void PlacementMesh::Send(const FaceBatch& part) {
    // An empty part sends nothing, and any bounds held stay held for the next part or End.
    if (part.triangles.empty() || !ipc_) return;
    const std::size_t vertexCount = part.vertices.size() + HeldVertices();
    // The two held bounds vertices count toward the limit. With a limit of 1000, 900 sent and a
    // part of 150, 1050 passes it, so the mesh ends and a new one starts; a part larger than the
    // limit on its own is still sent, into a fresh mesh.
    if (open_ && vertices_ + static_cast<std::int64_t>(vertexCount) > vertexLimit_) EndMesh();
    if (!open_) {
        billboard_ ? ipc_->StartBillboard() : ipc_->StartStaticMesh();
        open_ = true;
        vertices_ = 0;
    }
    buffer_.resize(vertexCount * AppendFacesCommand::kFloatsPerVertex);
    float* out = buffer_.data();
    for (const BatchVertex& v : part.vertices) {
        const auto p = placing_.Point({v.x, v.y, v.z, v.w});
        const auto n = Normalised(normals_.Direction({v.nx, v.ny, v.nz}));
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = n[0];
        out[4] = n[1];
        out[5] = n[2];
        out[6] = v.frontU;
        out[7] = v.frontV;
        out[8] = v.backU;
        out[9] = v.backV;
        out += AppendFacesCommand::kFloatsPerVertex;
    }
    // The bounds go after the part's vertices, so the triangles' indices still point at the part's
    // own vertices and no triangle uses the bounds.
    if (held_) PutBoundsVertices(*held_, out);
    held_.reset();
    const std::int32_t* triangles = part.triangles.data();
    if (mirrors_) {
        // The batch is built once for every placement: the corners are swapped as it is sent.
        reversed_ = part.triangles;
        // Each triangle is 4 words. Swapping its second and third index reverses the winding and
        // leaves the material word in place.
        for (std::size_t t = 0; t + 3 < reversed_.size(); t += 4) std::swap(reversed_[t + 1], reversed_[t + 2]);
        triangles = reversed_.data();
    }
    ipc_->AppendFaces(static_cast<std::int32_t>(vertexCount), buffer_.data(), part.TriangleCount(), triangles);
    vertices_ += static_cast<std::int64_t>(vertexCount);
}

void PlacementMesh::Hold(const FaceBatch& part) {
    for (const BatchVertex& v : part.vertices) Hold(v);
}

void PlacementMesh::Hold(const BatchVertex& v) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The first held vertex replaces the infinite bounds, so low and high both become its placed
    // position.
    std::array<float, 6>& b = held_ ? *held_ : held_.emplace(std::array<float, 6>{inf, inf, inf, -inf, -inf, -inf});
    const auto p = placing_.Point({v.x, v.y, v.z, v.w});
    for (std::size_t k = 0; k < 3; ++k) {
        b[k] = std::min(b[k], p[k]);
        b[3 + k] = std::max(b[3 + k], p[k]);
    }
}

void PlacementMesh::End(bool cutShort) {
    // Bounds held after the last part go into the mesh still open, as a part of their own.
    if (open_ && held_ && !cutShort) {
        buffer_.resize(2 * AppendFacesCommand::kFloatsPerVertex);
        PutBoundsVertices(*held_, buffer_.data());
        ipc_->AppendFaces(2, buffer_.data(), 0, nullptr);
    }
    held_.reset();
    EndMesh();
}

void PlacementMesh::EndMesh() {
    if (!open_) return;
    open_ = false;
    if (billboard_) {
        const auto pivot = placing_.Point({0, 0, 0, 1});
        // The facing is the placed y axis reversed (the matrix's second row, negated), normalised
        // so that scaling does not change it.
        const auto facing = Normalised({-placing_(1, 0), -placing_(1, 1), -placing_(1, 2)});
        ipc_->EndBillboard(pivot.data(), facing.data());
    } else {
        ipc_->EndStaticMesh();
    }
}

}  // namespace vl
