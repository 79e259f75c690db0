#pragma once
// Something drawn over the scene; the scene only refers to overlays and releases
// their graphics-library objects with its own. No kind of overlay exists here.

#include "lightmap/kvz/Serializable.h"

namespace vl::kvz {

class Overlay : public Serializable {
public:
    virtual void ReleaseGL() = 0;
};

}  // namespace vl::kvz
