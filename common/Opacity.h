#pragma once
// Where a material stops being opaque: the renderer's shading and the light-map
// bake both treat an opacity below this as see-through.

namespace vl {

// Below this opacity a material blends (and lets light through) instead of hiding
// what lies behind it.
inline constexpr float kOpaqueThreshold = 0.99f;

}  // namespace vl
