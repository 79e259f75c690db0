#pragma once
// One part of an object: a triangle list with 16-bit indices and one material.
// A part owns its graphics-library buffers, so it moves but never copies; its
// destructor releases the material's graphics objects and deletes the buffers.

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <vector>

namespace vl::kvz {

class Material;

struct Vertex {
    Eigen::Vector3f position = Eigen::Vector3f::Zero();
    Eigen::Vector3f normal = Eigen::Vector3f::Zero();
    Eigen::Vector2f uv = Eigen::Vector2f::Zero();
};
static_assert(sizeof(Vertex) == 32);

class Renderable {
public:
    // Parts with flag 0 are baked.
    Renderable(std::int32_t flag, std::vector<Vertex> vertices, std::vector<std::uint16_t> indices,
               std::shared_ptr<Material> material);
    Renderable(Renderable&& other) noexcept;
    Renderable& operator=(Renderable&& other) noexcept;
    Renderable(const Renderable&) = delete;
    Renderable& operator=(const Renderable&) = delete;
    ~Renderable();

    // The material's graphics objects and this part's buffers.
    void ReleaseGL();

    std::int32_t GetFlag() const { return flag_; }
    const std::shared_ptr<Material>& GetMaterial() const { return material_; }
    std::int32_t GetVertexCount() const { return static_cast<std::int32_t>(vertices_.size()); }
    std::int32_t GetIndexCount() const { return static_cast<std::int32_t>(indices_.size()); }
    const std::vector<Vertex>& GetVertices() const { return vertices_; }
    const std::vector<std::uint16_t>& GetIndices() const { return indices_; }
    // The builder de-indexes parts in place; keep the indices below the vertex count.
    std::vector<Vertex>& Vertices() { return vertices_; }
    std::vector<std::uint16_t>& Indices() { return indices_; }
    unsigned GetVertexBuffer() const { return vertexBuffer_; }
    unsigned GetIndexBuffer() const { return indexBuffer_; }

private:
    void DeleteBuffers();

    std::int32_t flag_;
    std::shared_ptr<Material> material_;
    std::vector<Vertex> vertices_;
    std::vector<std::uint16_t> indices_;
    unsigned vertexBuffer_ = 0;
    unsigned indexBuffer_ = 0;
};

}  // namespace vl::kvz
