#pragma once
// The packed material word of a triangle as it crosses the IPC and sits in the
// renderer's meshes: the front material id in the low 16 bits, the back id in the
// high 16. Both sides read it as an unsigned word, so every id is 0..65535.

#include <cstdint>

namespace vl {

// An id outside 0..65535 is sent as 0, the default material.
constexpr std::int32_t PackMaterialIds(std::int32_t front, std::int32_t back) {
    const auto clip = [](std::int32_t id) { return static_cast<std::uint32_t>(id >= 0 && id <= 0xFFFF ? id : 0); };
    return static_cast<std::int32_t>((clip(back) << 16) | clip(front));
}

constexpr int FrontMaterialId(std::int32_t word) {
    return static_cast<int>(static_cast<std::uint32_t>(word) & 0xFFFFu);
}
constexpr int BackMaterialId(std::int32_t word) {
    return static_cast<int>((static_cast<std::uint32_t>(word) >> 16) & 0xFFFFu);
}

}  // namespace vl
