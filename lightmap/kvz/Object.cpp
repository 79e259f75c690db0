/*
 * Reads and writes an object as its name, a part count and, per part, a 20-byte header followed by
 * the raw vertices and 16-bit indices, and releases the parts' graphics-library objects.
 * registerRefs numbers each part's material and what that material refers to, so that write can
 * later emit those materials as references, and read resolves them against objects already loaded.
 * read checks every count and index before it allocates, and it replaces the part list only after
 * all parts have been read.
 */
#include "lightmap/kvz/Object.h"

#include "lightmap/kvz/Material.h"
#include "lightmap/kvz/SerialReader.h"
#include "lightmap/kvz/SerialWriter.h"

namespace vl::kvz {

namespace {

// flag, material reference, vertex count, index count
constexpr std::size_t kPartHeaderBytes = 20;
// Eight floats per vertex: position, normal and uv, at 4 bytes each.
constexpr std::size_t kVertexBytes = 32;
constexpr std::size_t kIndexBytes = 2;

}  // namespace

Object::~Object() { ReleaseGL(); }

void Object::AddPart(std::int32_t flag, const std::vector<Vertex>& vertices, const std::vector<std::uint16_t>& indices,
                     std::shared_ptr<Material> material) {
    parts_.emplace_back(flag, vertices, indices, std::move(material));
}

void Object::AddPart(std::int32_t flag, std::vector<Vertex>&& vertices, std::vector<std::uint16_t>&& indices,
                     std::shared_ptr<Material> material) {
    parts_.emplace_back(flag, std::move(vertices), std::move(indices), std::move(material));
}

void Object::ReleaseGL() {
    for (Renderable& part : parts_) part.ReleaseGL();
    bounds_ = BoundingBox();
}

void Object::registerRefs(SerialWriter& writer) const {
    for (const Renderable& part : parts_) {
        // A part without a material writes a null reference, so there is nothing to number for it.
        if (!part.GetMaterial()) continue;
        writer.registerRef(*part.GetMaterial());
        part.GetMaterial()->registerRefs(writer);
    }
}

void Object::write(SerialWriter& writer) const {
    writer.writeString(name_);
    writer.writeCount(parts_.size());
    for (const Renderable& part : parts_) {
        writer.writeInt32(part.GetFlag());
        writer.writeRef(part.GetMaterial());
        writer.writeInt32(part.GetVertexCount());
        writer.writeInt32(part.GetIndexCount());
        for (const Vertex& v : part.GetVertices()) {
            writer.writeFloats(v.position.data(), 3);
            writer.writeFloats(v.normal.data(), 3);
            writer.writeFloats(v.uv.data(), 2);
        }
        for (const std::uint16_t index : part.GetIndices()) writer.writeUInt16(index);
    }
}

void Object::read(SerialReader& reader) {
    name_ = reader.readString();
    const std::size_t partCount = reader.readCount(kPartHeaderBytes, "parts");
    // Parts are gathered locally so that a throw part way through leaves parts_ as it was.
    std::vector<Renderable> parts;
    parts.reserve(partCount);
    for (std::size_t p = 0; p < partCount; ++p) {
        const std::int32_t flag = reader.readInt32();
        std::shared_ptr<Material> material = reader.readRef<Material>();
        const std::size_t vertexCount = reader.readCount(kVertexBytes, "vertices");
        const std::size_t indexCount = reader.readCount(kIndexBytes, "indices");
        // Each count was checked on its own, but together they can still overrun: with 100 bytes
        // left, 3 vertices (96 bytes) and 4 indices (8 bytes) each pass alone yet need 104.
        if (vertexCount * kVertexBytes + indexCount * kIndexBytes > reader.remaining()) {
            reader.fail("a part's " + std::to_string(vertexCount) + " vertices and " + std::to_string(indexCount) +
                        " indices exceed the " + std::to_string(reader.remaining()) + " bytes left.");
        }
        std::vector<Vertex> vertices(vertexCount);
        for (Vertex& v : vertices) {
            reader.readFloats(v.position.data(), 3);
            reader.readFloats(v.normal.data(), 3);
            reader.readFloats(v.uv.data(), 2);
        }
        std::vector<std::uint16_t> indices(indexCount);
        for (std::uint16_t& index : indices) {
            index = reader.readUInt16();
            // An index at or past the vertex count would point outside the part's vertices when
            // the part is drawn or baked.
            if (index >= vertexCount) {
                reader.fail("index " + std::to_string(index) + " of a part with " + std::to_string(vertexCount) +
                            " vertices.");
            }
        }
        parts.emplace_back(flag, std::move(vertices), std::move(indices), std::move(material));
    }
    parts_ = std::move(parts);
}

}  // namespace vl::kvz
