/*
 * Reads fixed-size values from a caller-owned buffer by advancing a single offset; each read first
 * passes require, so nothing past the end is touched. Counts are bounded by the bytes left before
 * anything is allocated for them. Objects read so far are kept in per-type tables, in the order
 * add receives them, so that lookup can resolve references against them.
 */
#include "lightmap/kvz/SerialReader.h"

#include "common/ByteRecord.h"
#include "common/TextConversion.h"
#include "lightmap/kvz/SerialError.h"

#include <cstring>

namespace vl::kvz {

void SerialReader::fail(const std::string& message) const {
    throw SerialError("Scene stream, byte " + std::to_string(offset_) + ": " + message);
}

void SerialReader::require(std::size_t bytes) {
    // Comparing with remaining, rather than adding to the offset, keeps the test from wrapping
    // around.
    if (bytes > remaining()) {
        fail("truncated; " + std::to_string(bytes) + " bytes needed, " + std::to_string(remaining()) + " left.");
    }
}

std::int32_t SerialReader::readInt32() {
    require(4);
    const auto value = GetField<std::int32_t>(data_ + offset_, 0);
    offset_ += 4;
    return value;
}

float SerialReader::readFloat() {
    require(4);
    const auto value = GetField<float>(data_ + offset_, 0);
    offset_ += 4;
    return value;
}

void SerialReader::readFloats(float* values, std::size_t count) {
    require(count * 4);
    GetFloats(data_ + offset_, 0, values, count);
    offset_ += count * 4;
}

std::uint8_t SerialReader::readByte() {
    require(1);
    return data_[offset_++];
}

std::uint16_t SerialReader::readUInt16() {
    require(2);
    const auto value = GetField<std::uint16_t>(data_ + offset_, 0);
    offset_ += 2;
    return value;
}

void SerialReader::readBytes(std::uint8_t* bytes, std::size_t count) {
    require(count);
    if (count > 0) std::memcpy(bytes, data_ + offset_, count);
    offset_ += count;
}

std::u16string SerialReader::readString() {
    // One byte per element bounds the length by the bytes left, so the copy below stays inside the
    // buffer; the length counts UTF-8 bytes.
    const std::size_t length = readCount(1, "string bytes");
    const std::string utf8(reinterpret_cast<const char*>(data_ + offset_), length);
    offset_ += length;
    return Utf8ToUtf16(utf8);
}

Eigen::Vector3f SerialReader::readVec3() {
    Eigen::Vector3f v;
    readFloats(v.data(), 3);
    return v;
}

std::size_t SerialReader::readCount(std::size_t elementBytes, const char* what) {
    const std::int32_t count = readInt32();
    if (count < 0) fail(std::string("negative count of ") + what + " (" + std::to_string(count) + ").");
    // Dividing the bytes left, instead of multiplying the count, cannot overflow: with 100 bytes
    // left and 32-byte elements, 100 / 32 is 3, so a count of 4 fails.
    if (static_cast<std::size_t>(count) > remaining() / elementBytes) {
        fail(std::string("count of ") + what + " (" + std::to_string(count) + ") exceeds the " +
             std::to_string(remaining()) + " bytes left.");
    }
    return static_cast<std::size_t>(count);
}

std::shared_ptr<Serializable> SerialReader::lookup(int typeId, int index) const {
    const auto table = tables_.find(typeId);
    // An unseen type counts as 0 objects, so every index fails before the missing table would be
    // used.
    const std::size_t available = table == tables_.end() ? 0 : table->second.size();
    if (index < 0 || static_cast<std::size_t>(index) >= available) {
        fail("reference to object " + std::to_string(index) + " of type " + std::to_string(typeId) + ", but " +
             std::to_string(available) + " of that type were read before it.");
    }
    return table->second[static_cast<std::size_t>(index)];
}

void SerialReader::add(std::shared_ptr<Serializable> object) {
    const int typeId = object->typeId();
    tables_[typeId].push_back(std::move(object));
}

}  // namespace vl::kvz
