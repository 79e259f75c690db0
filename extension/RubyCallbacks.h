#pragma once
// The receiver's bridges to Ruby: each message of the viewer becomes one call of
// a Ruby method on the callback object given to init_renderer, looked up by name
// at each call; for the viewer's requests the Ruby result becomes the answer.
//
// They run on a Ruby thread of the host, with Ruby's lock: the one that pumps its
// message loop, or the one whose prepare_renderer waits. Each holds its connection while it runs (Hooks::hold), so
// a quit or init_renderer from inside a callback ends the connection once the
// callback has returned. A callback that raises an ordinary error (StandardError),
// or whose result cannot be read, is reported on stderr and answered as "no data"
// (load_parameters' as not answered, so that a failure never reads as "nothing
// stored"). An interrupt, exit, throw or Thread#kill inside one is kept
// (ruby::KeepJump) and handed on (Hooks::jumped) to reach the host as Ruby would
// deliver it; no callback runs while one is kept. Nothing leaves through the
// receiver, and no callback holds the IPC client's lock.

#include <ruby.h>

#include <functional>
#include <memory>

#include "extension/IpcCallbacks.h"

namespace vl {

class RubyCallbacks final : public IpcCallbacks {
public:
    struct Hooks {
        // What keeps the connection while a callback runs; null once it is ending
        // (nothing is called then).
        std::function<std::shared_ptr<void>()> hold;
        // A jump left a callback and is kept: it must reach the host.
        std::function<void()> jumped;
        // Runs after on_renderer_quit (also when Ruby could not be called) to end the connection.
        std::function<void()> quit;
    };

    // callbacks: the Ruby object (kept alive by the caller).
    RubyCallbacks(VALUE callbacks, Hooks hooks);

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
    // One bridge's run: holds the connection, and hands a jump kept meanwhile on.
    class Scope;

    // Calls the method with the arguments that build writes into argv (it returns
    // their count); building and calling both run under rb_protect. False when
    // either raised (reported, or kept), or when a kept jump keeps Ruby from running.
    template <typename Build>
    bool Call(const char* method, Build&& build, VALUE* result = nullptr) const;

    VALUE callbacks_;
    Hooks hooks_;
};

}  // namespace vl
