#pragma once
// A parameter block as the host model stores it: an array of integers holding the
// byte count, then each whole little-endian 32-bit word, then, when the count is
// not a multiple of 4, one integer holding the last 1 to 3 bytes in its low bytes.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vl {

// A parameter block's bytes, as the viewer stores them in the host model.
using ParameterBytes = std::vector<std::uint8_t>;
// Asks the host for one stored block; nothing when the model has none.
using ParameterLoader = std::function<std::optional<ParameterBytes>(const char* name)>;

// The host's answer for one stored block. A host that is there but did not answer
// in time, or whose answer failed or cannot be read, says nothing of what the
// model holds: a caller that would later overwrite the block must not take that
// for "nothing stored".
struct StoredParameter {
    bool answered = false;
    std::optional<ParameterBytes> bytes;  // none: the model holds nothing under the name
};
using StoredParameterLoader = std::function<StoredParameter(const char* name)>;

std::vector<std::int32_t> ParameterBytesToArray(std::span<const std::uint8_t> bytes);

// nullopt when the array is empty, its count is negative or it holds fewer
// integers than the count needs. Elements past those are not read.
std::optional<std::vector<std::uint8_t>> ParameterArrayToBytes(std::span<const std::int32_t> array);

}  // namespace vl
