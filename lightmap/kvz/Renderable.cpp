/*
 * Holds one part's geometry, its material and two graphics-library buffer names, where 0 means
 * none; moves hand the names over and leave 0 behind.
 */
#include "lightmap/kvz/Renderable.h"

#include "lightmap/kvz/Material.h"
#include "platform/gl/GraphicsApi.h"

#include <utility>

namespace vl::kvz {

Renderable::Renderable(std::int32_t flag, std::vector<Vertex> vertices, std::vector<std::uint16_t> indices,
                       std::shared_ptr<Material> material)
    : flag_(flag), material_(std::move(material)), vertices_(std::move(vertices)), indices_(std::move(indices)) {}

// The source is left with zero buffer names and a null material, so its destructor releases
// nothing.
Renderable::Renderable(Renderable&& other) noexcept
    : flag_(other.flag_),
      material_(std::move(other.material_)),
      vertices_(std::move(other.vertices_)),
      indices_(std::move(other.indices_)),
      vertexBuffer_(std::exchange(other.vertexBuffer_, 0u)),
      indexBuffer_(std::exchange(other.indexBuffer_, 0u)) {}

Renderable& Renderable::operator=(Renderable&& other) noexcept {
    if (this != &other) {
        // Frees this part's own buffers and material objects first; the self-check stops it from
        // freeing what it keeps.
        ReleaseGL();
        flag_ = other.flag_;
        material_ = std::move(other.material_);
        vertices_ = std::move(other.vertices_);
        indices_ = std::move(other.indices_);
        vertexBuffer_ = std::exchange(other.vertexBuffer_, 0u);
        indexBuffer_ = std::exchange(other.indexBuffer_, 0u);
    }
    return *this;
}

Renderable::~Renderable() { ReleaseGL(); }

void Renderable::ReleaseGL() {
    if (material_) material_->release();
    DeleteBuffers();
}

void Renderable::DeleteBuffers() {
    if (vertexBuffer_ != 0) gl::Graphics().DeleteBuffers(1, &vertexBuffer_);
    if (indexBuffer_ != 0) gl::Graphics().DeleteBuffers(1, &indexBuffer_);
    // Zeroing lets ReleaseGL run again, as the destructor does after an explicit call, without
    // deleting a buffer twice.
    vertexBuffer_ = 0;
    indexBuffer_ = 0;
}

}  // namespace vl::kvz
