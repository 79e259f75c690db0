#pragma once
// The renderer's request state, the kinds of request and the kinds of pass; apart
// from RaytraceImpl.h so that code driving a renderer through an interface of its
// own needs no more than these.

namespace vl {

enum class RenderState : int { Created = 0, Idle = 1, StopRequested = 2, Requested = 3, Rendering = 4 };

enum class RenderMode : int { Quick = 0, Interactive = 1, SunPreviewThenFull = 2, SunPreview = 3, Full = 4, Final = 5 };

enum class RenderPass : int { None = 0, Quick = 1, SunOnly = 2, Full = 3, Antialias = 4 };

}  // namespace vl
