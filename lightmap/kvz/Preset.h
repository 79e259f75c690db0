#pragma once
// A stored view of the scene; the scene only refers to presets. No kind of preset
// exists here.

#include "lightmap/kvz/Serializable.h"

namespace vl::kvz {

class Preset : public Serializable {};

}  // namespace vl::kvz
