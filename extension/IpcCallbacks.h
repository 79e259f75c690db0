#pragma once
// What the extension does with the viewer's messages: the Ruby binding implements
// these and gives the object to IpcInterface::Open. They run on the host's thread,
// from the host loop's pump; the four requests (scenes, camera, shadow, load) also
// run inside IpcInterface::PrepareRendering's wait and inside the block messages'
// waits, as sent messages would. Records arrive checked; a malformed one is dropped
// before it gets here. A callback may end the connection (the binding destroys the
// IpcInterface once the callback returns): IpcInterface and its receiver touch
// nothing of theirs after a callback.

#include "common/IpcMessage.h"
#include "common/ParameterArray.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vl {

class IpcCallbacks {
public:
    virtual ~IpcCallbacks() = default;

    virtual void OnReload() {}
    // The next DoRendering is already marked to be dropped when these are called.
    virtual void OnCameraChangedByGui(const CameraChangedRecord&) {}
    virtual void OnDatetimeUpdated(const DatetimeRecord&) {}
    // The viewer is closing by its own window, or was lost; the binding ends the connection here.
    virtual void OnRendererQuit() {}
    virtual void SaveParameters(const std::string& /*name*/, std::span<const std::uint8_t> /*data*/) {}
    virtual void RemoveAttribute(const std::string& /*name*/) {}

    // Answers; nullopt answers "no data".
    virtual std::optional<std::vector<SceneRecord>> OnGetScenes() { return std::nullopt; }
    virtual std::optional<CameraInfoRecord> OnRequestCameraInfo() { return std::nullopt; }
    virtual std::optional<ShadowInfoRecord> OnRequestShadowInfo() { return std::nullopt; }
    // What the model stores under the name; not answered when the host's answer
    // failed, which the viewer must not take for "nothing stored".
    virtual StoredParameter LoadParameters(const std::string& /*name*/) { return {true, std::nullopt}; }
};

}  // namespace vl
