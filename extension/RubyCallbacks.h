#pragma once
// The receiver's bridges to Ruby: each message of the viewer becomes one call of
// a Ruby method on the callback object given to init_renderer, looked up by name
// at each call; for the viewer's requests the Ruby result becomes the answer.
//
// They run on the host's Ruby thread (from its message loop, or inside the waits
// of prepare_renderer). A Ruby exception in a callback, or a result that cannot
// be read, is reported on stderr and answered as "no data" (load_parameters'
// as not answered, so that a failure never reads as "nothing stored"); it never
// leaves through the receiver and never holds the IPC client's lock.

#include <ruby.h>

#include <functional>

#include "extension/IpcCallbacks.h"

namespace vl {

class RubyCallbacks final : public IpcCallbacks {
public:
    // callbacks: the Ruby object (kept alive by the caller); onQuit runs after
    // on_renderer_quit to end the connection.
    RubyCallbacks(VALUE callbacks, std::function<void()> onQuit);

    // Whether object answers at least one of the callbacks (respond_to?, run under
    // rb_protect): a String or nil is no callback object. The others it lacks are
    // reported when the viewer asks for them.
    static bool IsCallbackObject(VALUE object);

    void OnReload() override;
    void OnCameraChangedByGui(const CameraChangedRecord& record) override;
    void OnDatetimeUpdated(const DatetimeRecord& record) override;
    void OnRendererQuit() override;
    void SaveParameters(const std::string& name, std::span<const std::uint8_t> data) override;
    void RemoveAttribute(const std::string& name) override;
    std::optional<std::vector<SceneRecord>> OnGetScenes() override;
    std::optional<CameraInfoRecord> OnRequestCameraInfo() override;
    std::optional<ShadowInfoRecord> OnRequestShadowInfo() override;
    StoredParameter LoadParameters(const std::string& name) override;

private:
    // Calls the method with the arguments that build writes into argv (it returns
    // their count); building and calling both run under rb_protect. False when
    // either raised (reported).
    template <typename Build>
    bool Call(const char* method, Build&& build, VALUE* result = nullptr) const;

    VALUE callbacks_;
    std::function<void()> onQuit_;
};

}  // namespace vl
