#pragma once
// Writing side of the scene model's byte format: the little-endian primitives and,
// per type id, the numbering of the objects that references may name. Objects are
// numbered 0, 1, 2 ... per type in order of first registration; writing a
// reference to an object that was never registered throws SerialError, since any
// index written for it would name another object.

#include "lightmap/kvz/Serializable.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vl::kvz {

class SerialWriter {
public:
    void registerRef(const Serializable& object);
    // Throws SerialError when the object was never registered.
    int indexOf(const Serializable& object) const;

    void writeInt32(std::int32_t value);
    void writeFloat(float value);
    void writeFloats(const float* values, std::size_t count);
    void writeByte(std::uint8_t value);
    void writeUInt16(std::uint16_t value);
    void writeBytes(const std::uint8_t* bytes, std::size_t count);
    // int32 byte count, then UTF-8 without a terminator.
    void writeString(const std::u16string& text);
    void writeVec3(const Eigen::Vector3f& v);
    // (type id, index); null as (0, 0).
    void writeRef(const Serializable* object);
    template <typename T>
    void writeRef(const std::shared_ptr<T>& object) {
        writeRef(static_cast<const Serializable*>(object.get()));
    }
    template <typename T>
    void writeRefList(const std::vector<std::shared_ptr<T>>& objects) {
        writeCount(objects.size());
        for (const auto& object : objects) writeRef(object);
    }
    // A list length as int32; throws SerialError beyond its range.
    void writeCount(std::size_t count);

    // The registered objects of one type id, by index.
    const std::vector<const Serializable*>& registered(int typeId) const;
    // Every type id that has registered objects, ascending.
    std::vector<int> registeredTypeIds() const;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    struct TypeTable {
        std::unordered_map<const Serializable*, int> index;
        std::vector<const Serializable*> objects;
    };

    std::vector<std::uint8_t> bytes_;
    std::map<int, TypeTable> tables_;
};

}  // namespace vl::kvz
