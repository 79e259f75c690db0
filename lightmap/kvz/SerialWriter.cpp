/*
 * Appends values to a growing byte vector and, before anything is written, numbers the objects
 * that will be referred to. Each type id has a table that pairs the objects in registration order
 * with a map from object address to index. This lets writeRef turn a pointer into a type id and an
 * index, which the reader resolves by position.
 */
#include "lightmap/kvz/SerialWriter.h"

#include "common/ByteRecord.h"
#include "common/TextConversion.h"
#include "lightmap/kvz/SerialError.h"

#include <limits>

namespace vl::kvz {

void SerialWriter::registerRef(const Serializable& object) {
    TypeTable& table = tables_[object.typeId()];
    // emplace succeeds only for a new address, so a duplicate keeps its first index and the list
    // and map stay in step: registering A, B, A gives A index 0 and B index 1.
    if (table.index.emplace(&object, static_cast<int>(table.objects.size())).second) {
        table.objects.push_back(&object);
    }
}

int SerialWriter::indexOf(const Serializable& object) const {
    const auto table = tables_.find(object.typeId());
    if (table != tables_.end()) {
        const auto found = table->second.index.find(&object);
        if (found != table->second.index.end()) return found->second;
    }
    throw SerialError("Scene stream: an object of type " + std::to_string(object.typeId()) +
                      " is referred to but was never registered.");
}

void SerialWriter::writeInt32(std::int32_t value) {
    std::uint8_t b[4];
    PutField(b, 0, value);
    writeBytes(b, 4);
}

void SerialWriter::writeFloat(float value) {
    std::uint8_t b[4];
    PutField(b, 0, value);
    writeBytes(b, 4);
}

void SerialWriter::writeFloats(const float* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) writeFloat(values[i]);
}

void SerialWriter::writeByte(std::uint8_t value) { bytes_.push_back(value); }

void SerialWriter::writeUInt16(std::uint16_t value) {
    std::uint8_t b[2];
    PutField(b, 0, value);
    writeBytes(b, 2);
}

void SerialWriter::writeBytes(const std::uint8_t* bytes, std::size_t count) {
    bytes_.insert(bytes_.end(), bytes, bytes + count);
}

void SerialWriter::writeString(const std::u16string& text) {
    const std::string utf8 = Utf16ToUtf8(text);
    writeCount(utf8.size());
    writeBytes(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
}

void SerialWriter::writeVec3(const Eigen::Vector3f& v) { writeFloats(v.data(), 3); }

void SerialWriter::writeRef(const Serializable* object) {
    if (!object) {
        writeInt32(kNullTypeId);
        writeInt32(0);
        return;
    }
    // The index is looked up before anything is written, so an unregistered object throws without
    // leaving a lone type id in the stream.
    const int index = indexOf(*object);
    writeInt32(object->typeId());
    writeInt32(index);
}

void SerialWriter::writeCount(std::size_t count) {
    // The reader takes counts as int32, so a larger count would read back as negative.
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw SerialError("Scene stream: a list of " + std::to_string(count) + " entries is too long to write.");
    }
    writeInt32(static_cast<std::int32_t>(count));
}

const std::vector<const Serializable*>& SerialWriter::registered(int typeId) const {
    // A type that was never registered gets this shared empty list, so SaveScene writes its
    // section with a count of 0.
    static const std::vector<const Serializable*> none;
    const auto table = tables_.find(typeId);
    return table == tables_.end() ? none : table->second.objects;
}

std::vector<int> SerialWriter::registeredTypeIds() const {
    std::vector<int> ids;
    for (const auto& [id, table] : tables_) ids.push_back(id);
    return ids;
}

}  // namespace vl::kvz
