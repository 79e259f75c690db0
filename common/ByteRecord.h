#pragma once
// Little-endian field access at byte offsets of a record. Both processes run on
// x86-64, so host order is the wire order; memcpy keeps unaligned fields legal.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vl {

static_assert(std::endian::native == std::endian::little, "the IPC records are little-endian");

template <typename T>
inline void PutField(std::uint8_t* record, std::size_t offset, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(record + offset, &value, sizeof(T));
}

template <typename T>
inline T GetField(const std::uint8_t* record, std::size_t offset) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

inline void PutFloats(std::uint8_t* record, std::size_t offset, const float* values, std::size_t count) {
    std::memcpy(record + offset, values, count * sizeof(float));
}

inline void GetFloats(const std::uint8_t* record, std::size_t offset, float* values, std::size_t count) {
    std::memcpy(values, record + offset, count * sizeof(float));
}

}  // namespace vl
