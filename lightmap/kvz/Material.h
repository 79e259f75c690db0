#pragma once
// A surface description that can put itself on the graphics library: prepare
// uploads what it needs and sets the blend flag, bind chooses the shader, release
// frees what it uploaded.

#include "lightmap/kvz/Serializable.h"

namespace vl::kvz {

struct RenderContext;

class Material : public Serializable {
public:
    virtual void bind(RenderContext& context) = 0;
    virtual void prepare(RenderContext& context) = 0;
    virtual void release() = 0;
    virtual bool isTransparent() const = 0;
};

}  // namespace vl::kvz
