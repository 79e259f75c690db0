#pragma once
// A light of the scene model; kind follows the renderer's LightKind numbering.

#include "lightmap/kvz/Serializable.h"

namespace vl::kvz {

class Light : public Serializable {
public:
    int GetKind() const { return kind_; }

protected:
    explicit Light(int kind) : kind_(kind) {}
    int kind_;
};

}  // namespace vl::kvz
