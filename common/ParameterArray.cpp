/*
 * Packs a parameter block's bytes into the host's integer array and unpacks it again. The count
 * goes first so that the reader knows how many bytes of the last integer are real.
 */
#include "ParameterArray.h"

#include <cstring>

namespace vl {

std::vector<std::int32_t> ParameterBytesToArray(std::span<const std::uint8_t> bytes) {
    std::vector<std::int32_t> array;
    // Room for one count, the whole words, and at most one tail.
    array.reserve(2 + bytes.size() / 4);
    array.push_back(static_cast<std::int32_t>(bytes.size()));
    const std::size_t whole = bytes.size() / 4;
    for (std::size_t w = 0; w < whole; ++w) {
        std::int32_t word;
        std::memcpy(&word, bytes.data() + 4 * w, 4);
        array.push_back(word);
    }
    // 6 bytes give [6, a word of bytes 0..3, a tail holding bytes 4 and 5], three integers.
    if (const std::size_t rest = bytes.size() % 4; rest != 0) {
        std::uint32_t tail = 0;
        // tail starts at zero, so the high bytes not copied into stay zero.
        std::memcpy(&tail, bytes.data() + 4 * whole, rest);
        array.push_back(static_cast<std::int32_t>(tail));
    }
    return array;
}

std::optional<std::vector<std::uint8_t>> ParameterArrayToBytes(std::span<const std::int32_t> array) {
    if (array.empty() || array[0] < 0) return std::nullopt;
    const std::size_t count = static_cast<std::size_t>(array[0]);
    const std::size_t whole = count / 4;
    const std::size_t rest = count % 4;
    // A count of 6 needs 1 + 1 + 1 = 3 integers.
    if (array.size() < 1 + whole + (rest != 0 ? 1 : 0)) return std::nullopt;
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t w = 0; w < whole; ++w) std::memcpy(bytes.data() + 4 * w, &array[1 + w], 4);
    // The tail comes from the element after the words, so extra elements appended
    // by a script cannot stand in for it.
    if (rest != 0) std::memcpy(bytes.data() + 4 * whole, &array[1 + whole], rest);
    return bytes;
}

}  // namespace vl
