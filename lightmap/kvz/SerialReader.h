#pragma once
// Reading side of the scene model's byte format. Nothing in the stream is trusted:
// every read is checked against the bytes left, every count before anything is
// allocated for it, and every reference against the objects read so far. A check
// that fails throws SerialError naming the byte offset; an invalid UTF-8 string
// throws utf8_conversion_error. A reference to an object of another class than
// expected reads as null.

#include "lightmap/kvz/Serializable.h"

#include <Eigen/Core>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vl::kvz {

class SerialReader {
public:
    SerialReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::int32_t readInt32();
    float readFloat();
    void readFloats(float* values, std::size_t count);
    std::uint8_t readByte();
    std::uint16_t readUInt16();
    void readBytes(std::uint8_t* bytes, std::size_t count);
    std::u16string readString();
    Eigen::Vector3f readVec3();
    // An int32 count of elements of elementBytes each; throws when it is negative
    // or more than the bytes left could hold. `what` names it in the error.
    std::size_t readCount(std::size_t elementBytes, const char* what);

    // Null for a type id of 0 or less and for an object that is not a T.
    template <typename T>
    std::shared_ptr<T> readRef() {
        const std::int32_t typeId = readInt32();
        const std::int32_t index = readInt32();
        if (typeId <= 0) return nullptr;
        return std::dynamic_pointer_cast<T>(lookup(typeId, index));
    }
    // References that read as null are left out: list elements are never null.
    template <typename T>
    void readRefList(std::vector<std::shared_ptr<T>>& list) {
        const std::size_t count = readCount(8, "references");
        list.reserve(list.size() + count);
        for (std::size_t i = 0; i < count; ++i) {
            if (auto object = readRef<T>()) list.push_back(std::move(object));
        }
    }
    // Throws SerialError when no object of that type id and index has been read.
    std::shared_ptr<Serializable> lookup(int typeId, int index) const;
    // Appends a read object to the table of its type id.
    void add(std::shared_ptr<Serializable> object);

    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return size_ - offset_; }
    // Throws SerialError with the message and the current offset.
    [[noreturn]] void fail(const std::string& message) const;

private:
    void require(std::size_t bytes);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
    std::map<int, std::vector<std::shared_ptr<Serializable>>> tables_;
};

}  // namespace vl::kvz
