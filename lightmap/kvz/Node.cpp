/*
 * Holds a scene node's object, 4 x 4 matrix, light-map texture, per-part light-map records and
 * flags. It serialises them in a fixed order and frees its graphics resources when destroyed.
 * registerRefs covers the object, the object's own references and the light map, which write then
 * refers to.
 */
#include "lightmap/kvz/Node.h"

#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/SerialReader.h"
#include "lightmap/kvz/SerialWriter.h"
#include "lightmap/kvz/Texture.h"
#include "platform/gl/GraphicsApi.h"

#include <algorithm>

namespace vl::kvz {

namespace {

// One record as read: three colour floats, u and v, 4 bytes each.
constexpr std::size_t kUVRecordBytes = 20;

}  // namespace

Node::Node() : origin_(this) {}

Node::~Node() { ReleaseGL(); }

// Copies 16 floats, so the caller's array must hold at least 16.
void Node::SetObject(std::shared_ptr<Object> object, const float matrix[16]) {
    object_ = std::move(object);
    std::copy(matrix, matrix + 16, matrix_.begin());
}

// Deletes this node's buffers, then asks the object and the light map to release theirs; the
// destructor calls it.
void Node::ReleaseGL() {
    if (!buffers_.empty()) {
        gl::Graphics().DeleteBuffers(static_cast<int>(buffers_.size()), buffers_.data());
        buffers_.clear();
    }
    if (object_) object_->ReleaseGL();
    if (lightMap_) lightMap_->ReleaseGL();
}

void Node::registerRefs(SerialWriter& writer) const {
    if (object_) {
        writer.registerRef(*object_);
        object_->registerRefs(writer);
    }
    if (lightMap_) writer.registerRef(*lightMap_);
}

void Node::write(SerialWriter& writer) const {
    writer.writeString(name_);
    writer.writeFloats(matrix_.data(), 16);
    writer.writeRef(object_);
    writer.writeRef(lightMap_);
    // A count of lists, then each list's count and records.
    writer.writeCount(uvRecords_.size());
    for (const auto& list : uvRecords_) {
        writer.writeCount(list.size());
        for (const NodeUVRecord& record : list) {
            writer.writeFloats(record.colour.data(), 3);
            writer.writeFloat(record.u);
            writer.writeFloat(record.v);
        }
    }
    writer.writeInt32(flags_);
}

void Node::read(SerialReader& reader) {
    name_ = reader.readString();
    reader.readFloats(matrix_.data(), 16);
    object_ = reader.readRef<Object>();
    lightMap_ = reader.readRef<Texture>();
    // 4 is the per-element byte size given to readCount for the record lists.
    const std::size_t listCount = reader.readCount(4, "light-map record lists");
    std::vector<std::vector<NodeUVRecord>> lists(listCount);
    for (auto& list : lists) {
        list.resize(reader.readCount(kUVRecordBytes, "light-map records"));
        for (NodeUVRecord& record : list) {
            reader.readFloats(record.colour.data(), 3);
            record.u = reader.readFloat();
            record.v = reader.readFloat();
        }
    }
    // uvRecords_ is replaced only after every list has been read.
    uvRecords_ = std::move(lists);
    flags_ = reader.readInt32();
}

}  // namespace vl::kvz
