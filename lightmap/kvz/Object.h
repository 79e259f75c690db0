#pragma once
// A named mesh of the scene model: its parts, each with a material, and a bounding
// box kept outside the byte format.

#include "lightmap/kvz/BoundingBox.h"
#include "lightmap/kvz/Renderable.h"
#include "lightmap/kvz/Serializable.h"

#include <string>
#include <vector>

namespace vl::kvz {

class Object final : public Serializable {
public:
    Object() = default;
    ~Object() override;

    int typeId() const override { return kObjectTypeId; }
    void registerRefs(SerialWriter& writer) const override;
    void write(SerialWriter& writer) const override;
    void read(SerialReader& reader) override;

    // Copies both lists into a new part; its counts come from their sizes.
    void AddPart(std::int32_t flag, const std::vector<Vertex>& vertices, const std::vector<std::uint16_t>& indices,
                 std::shared_ptr<Material> material);
    // The same with lists the caller gives up (a bake's million triangles are not copied).
    void AddPart(std::int32_t flag, std::vector<Vertex>&& vertices, std::vector<std::uint16_t>&& indices,
                 std::shared_ptr<Material> material);
    // Every part's material and buffers; the bounding box becomes empty again.
    void ReleaseGL();

    void SetName(const std::u16string& name) { name_ = name; }
    const std::u16string& GetName() const { return name_; }
    const std::vector<Renderable>& GetParts() const { return parts_; }
    std::vector<Renderable>& Parts() { return parts_; }
    const BoundingBox& GetBounds() const { return bounds_; }

private:
    std::u16string name_;
    std::vector<Renderable> parts_;
    BoundingBox bounds_;
};

}  // namespace vl::kvz
