/*
 * Turns each viewer message into a call of the named Ruby method on the callback object. Every
 * bridge first opens a Scope, which holds the connection and returns early when it is ending. Call
 * then builds the arguments and calls the method inside ProtectCallback by way of Invoke.
 * Notifications run under Guarded, so no C++ exception leaves them. Requests read the Ruby result
 * through Read, which reports what it cannot read and answers nothing; results are flat arrays
 * read at fixed offsets.
 */
#include "extension/RubyCallbacks.h"

#include <algorithm>
#include <type_traits>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "common/ParameterArray.h"
#include "common/TextConversion.h"
#include "extension/RubyArguments.h"
#include "extension/RubyBoundary.h"

namespace vl {

namespace {

// One scene: name; eye, direction and up (three each); field of view; apply-date flag; six
// date-time integers; latitude, longitude and extra: 1 + 9 + 1 + 1 + 6 + 3 = 21.
constexpr long kSceneElements = 21;
// Eye, direction and up (nine), field of view, and pivot (three): 13.
constexpr long kCameraInfoElements = 13;
// Three floats (north angle, latitude, longitude) and seven integers (date, time and time zone).
constexpr long kShadowInfoElements = 10;

// save_parameters takes the most, two; argv is sized for it.
constexpr int kMaxArguments = 2;

template <typename Build>
struct Invocation {
    VALUE receiver;
    const char* method;
    Build* build;
};

template <typename Build>
VALUE Invoke(VALUE data) {
    // data is the address of an Invocation on Call's stack, which outlives this synchronous
    // rb_protect.
    const auto* call = reinterpret_cast<const Invocation<Build>*>(data);
    VALUE argv[kMaxArguments];
    // Building runs here, under rb_protect, so an allocation that raises while making the
    // arguments is caught along with the call.
    const int argc = (*call->build)(argv);
    // The name is interned at each call, so the method is looked up anew every time.
    return rb_funcallv(call->receiver, rb_intern(call->method), argc, argv);
}

int NoArguments(VALUE*) {
    return 0;
}

// Whatever C++ throws in a bridge stops there: the bridge answers no data.
template <typename F>
auto Guarded(const char* method, F&& bridge) -> decltype(bridge()) {
    try {
        return bridge();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Vellicor: %s failed: %s\n", method, e.what());
    } catch (...) {
        std::fprintf(stderr, "Vellicor: %s failed\n", method);
    }
    // A bridge with a result answers its value-initialized default, for example false for Call's
    // bool.
    if constexpr (!std::is_void_v<decltype(bridge())>) return {};
}

constexpr const char* kNoData = "the viewer gets no data";

void Complain(const char* method, const std::string& what, const char* outcome) {
    std::fprintf(stderr, "Vellicor: the answer of %s %s; %s\n", method, what.c_str(), outcome);
}

// Reads a callback's result with the conversions of RubyArguments; one that
// cannot be read is reported (with what the viewer gets instead) and read as nothing.
// The conversions run Ruby code too: what they raise past an ordinary error is kept.
template <typename T, typename F>
std::optional<T> Read(const char* method, F&& read, const char* outcome = kNoData) {
    try {
        return read();
    } catch (const ruby::RubyRaised& raised) {
        // An ordinary error is taken from errinfo for the report; anything else was kept and goes
        // unreported.
        if (!ruby::KeptUnlessOrdinary(raised.tag))
            Complain(method, "could not be read: " + ruby::TakePendingError(), outcome);
    } catch (const ruby::RubyError& e) {
        Complain(method, e.message, outcome);
    } catch (const std::exception& e) {
        Complain(method, e.what(), outcome);
    }
    return std::nullopt;
}

VALUE Floats(std::initializer_list<float> values) {
    VALUE array = rb_ary_new_capa(static_cast<long>(values.size()));
    // Each float widens to double and becomes a Ruby Float.
    for (float v : values) rb_ary_push(array, DBL2NUM(v));
    return array;
}

VALUE Text(const std::string& ansi) {
    // The bytes go through unchanged, tagged as UTF-8.
    return rb_utf8_str_new(ansi.data(), static_cast<long>(ansi.size()));
}

// The record holds 4095 code units and the NUL; a pair is never cut in half.
std::u16string FitSceneName(std::u16string name) {
    constexpr std::size_t limit = SceneRecord::kNameUnits - 1;
    if (name.size() > limit) {
        std::size_t end = limit;
        // Example: 5000 units with a high surrogate at index 4094 are cut to 4094 units, dropping
        // that half rather than keeping it without its low half.
        if (name[end - 1] >= 0xD800 && name[end - 1] <= 0xDBFF) --end;
        name.resize(end);
    }
    return name;
}

}  // namespace

bool RubyCallbacks::IsCallbackObject(VALUE object) {
    static constexpr const char* kNames[] = {"on_reload", "on_camera_changed_by_gui", "on_datetime_updated",
                                             "on_renderer_quit", "save_parameters", "remove_attribute",
                                             "on_get_scenes", "on_request_camera_info", "on_request_shadow_info",
                                             "load_parameters"};
    bool answers = false;
    ruby::Protect([&] {
        // rb_respond_to may run Ruby code (respond_to? overrides), hence Protect; the || stops
        // asking once one name is answered.
        for (const char* name : kNames) answers = answers || rb_respond_to(object, rb_intern(name)) != 0;
    });
    return answers;
}

RubyCallbacks::RubyCallbacks(VALUE callbacks, Hooks hooks) : callbacks_(callbacks), hooks_(std::move(hooks)) {}

class RubyCallbacks::Scope {
public:
    // keptBefore_ records a jump already kept, so only one kept during this bridge reaches jumped;
    // held_ is null when there is no hold hook.
    explicit Scope(const RubyCallbacks& callbacks)
        : callbacks_(callbacks), keptBefore_(ruby::JumpKept()),
          held_(callbacks.hooks_.hold ? callbacks.hooks_.hold() : nullptr) {}
    // Hands the jump on before the connection is let go: the hook may need it.
    ~Scope() {
        if (!keptBefore_ && ruby::JumpKept() && callbacks_.hooks_.jumped) callbacks_.hooks_.jumped();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // The connection is not ending: the callback may run.
    explicit operator bool() const { return held_ != nullptr; }

private:
    const RubyCallbacks& callbacks_;
    const bool keptBefore_;
    // Last: letting go of it may end the connection, and this object with it.
    std::shared_ptr<void> held_;
};

template <typename Build>
bool RubyCallbacks::Call(const char* method, Build&& build, VALUE* result) const {
    // While a jump is kept, no Ruby code runs here and the callback reads as failed.
    if (ruby::JumpKept()) return false;
    using B = std::remove_reference_t<Build>;
    // The Invocation and build both live on this frame for the whole rb_protect.
    Invocation<B> call{callbacks_, method, &build};
    return ruby::ProtectCallback(method, Invoke<B>, reinterpret_cast<VALUE>(&call), result);
}

void RubyCallbacks::OnReload() {
    const Scope scope(*this);
    if (!scope) return;
    Guarded("on_reload", [&] { Call("on_reload", NoArguments); });
}

void RubyCallbacks::OnCameraChangedByGui(const CameraChangedRecord& r) {
    const Scope scope(*this);
    if (!scope) return;
    Guarded("on_camera_changed_by_gui", [&] {
        Call("on_camera_changed_by_gui", [&](VALUE* argv) {
            // Ten floats in one array argument: eye, direction, up, then field of view.
            argv[0] = Floats({r.eye[0], r.eye[1], r.eye[2], r.direction[0], r.direction[1], r.direction[2], r.up[0],
                              r.up[1], r.up[2], r.fieldOfView});
            return 1;
        });
    });
}

void RubyCallbacks::OnDatetimeUpdated(const DatetimeRecord& r) {
    const Scope scope(*this);
    if (!scope) return;
    Guarded("on_datetime_updated", [&] {
        Call("on_datetime_updated", [&](VALUE* argv) {
            // The six date-time integers are sent as floats, in one array.
            argv[0] = Floats({float(r.year), float(r.month), float(r.day), float(r.hour), float(r.minute),
                              float(r.second)});
            return 1;
        });
    });
}

void RubyCallbacks::OnRendererQuit() {
    const Scope scope(*this);
    if (!scope) return;
    Guarded("on_renderer_quit", [&] { Call("on_renderer_quit", NoArguments); });
    // Ends the connection, whatever the callback did: the scope keeps it until it returns.
    if (hooks_.quit) hooks_.quit();
}

void RubyCallbacks::SaveParameters(const std::string& name, std::span<const std::uint8_t> data) {
    const Scope scope(*this);
    if (!scope) return;
    Guarded("save_parameters", [&] {
        // Converted before Call, outside rb_protect; a C++ exception from it stops at Guarded, and
        // nothing is called.
        const std::vector<std::int32_t> words = ParameterBytesToArray(data);
        Call("save_parameters", [&](VALUE* argv) {
            VALUE array = rb_ary_new_capa(static_cast<long>(words.size()));
            for (std::int32_t w : words) rb_ary_push(array, INT2NUM(w));
            argv[0] = Text(name);
            argv[1] = array;
            return 2;
        });
    });
}

void RubyCallbacks::RemoveAttribute(const std::string& name) {
    const Scope scope(*this);
    if (!scope) return;
    Guarded("remove_attribute", [&] {
        Call("remove_attribute", [&](VALUE* argv) {
            argv[0] = Text(name);
            return 1;
        });
    });
}

std::optional<std::vector<SceneRecord>> RubyCallbacks::OnGetScenes() {
    const Scope scope(*this);
    if (!scope) return std::nullopt;
    VALUE list = Qnil;
    // A failed or skipped call answers no data before anything is read.
    if (!Call("on_get_scenes", NoArguments, &list)) return std::nullopt;
    return Read<std::vector<SceneRecord>>("on_get_scenes", [&] {
        // Integer division drops a tail too short for a scene: 45 elements give 2 scenes, and the
        // last 3 are ignored. A non-Array raises TypeError, which Read reports.
        const long count = ruby::ArrayLength(list) / kSceneElements;
        // Before anything is made of them: the viewer takes no more.
        if (count > static_cast<long>(SceneList::kMaxScenes))
            throw std::length_error("holds " + std::to_string(count) + " scenes, more than the " +
                                    std::to_string(SceneList::kMaxScenes) + " the viewer takes");
        std::vector<SceneRecord> scenes(static_cast<std::size_t>(count));
        for (long i = 0; i < count; ++i) {
            SceneRecord& s = scenes[static_cast<std::size_t>(i)];
            const long e = i * kSceneElements;
            // Element answers nil past the end, which the conversions refuse, so an array
            // shortened by a conversion's Ruby code fails the read instead of being read beyond
            // its end.
            s.name = FitSceneName(Utf8ToUtf16(ruby::ToBytes(ruby::Element(list, e))));
            ruby::ReadFloats(list, e + 1, 3, s.eye);
            ruby::ReadFloats(list, e + 4, 3, s.direction);
            ruby::ReadFloats(list, e + 7, 3, s.up);
            s.fieldOfView = ruby::ToFloat(ruby::Element(list, e + 10));
            // Any positive integer sets applyDate; zero or a negative value clears it.
            s.applyDate = ruby::ToInt32(ruby::Element(list, e + 11)) > 0;
            ruby::ReadInt32s(list, e + 12, 6, s.dateTime);
            s.latitude = ruby::ToFloat(ruby::Element(list, e + 18));
            s.longitude = ruby::ToFloat(ruby::Element(list, e + 19));
            s.extra = ruby::ToFloat(ruby::Element(list, e + 20));
        }
        return scenes;
    });
}

std::optional<CameraInfoRecord> RubyCallbacks::OnRequestCameraInfo() {
    const Scope scope(*this);
    if (!scope) return std::nullopt;
    VALUE info = Qnil;
    if (!Call("on_request_camera_info", NoArguments, &info)) return std::nullopt;
    return Read<CameraInfoRecord>("on_request_camera_info", [&] {
        // Fewer than 13 elements raise ArgumentError, which Read reports; any beyond 13 are
        // ignored.
        ruby::RequireLength(info, kCameraInfoElements, "on_request_camera_info");
        float v[kCameraInfoElements];
        ruby::ReadFloats(info, 0, kCameraInfoElements, v);
        CameraInfoRecord r;
        std::copy(v, v + 3, r.eye);
        std::copy(v + 3, v + 6, r.direction);
        std::copy(v + 6, v + 9, r.up);
        r.fieldOfView = v[9];
        std::copy(v + 10, v + 13, r.pivot);
        return r;
    });
}

std::optional<ShadowInfoRecord> RubyCallbacks::OnRequestShadowInfo() {
    const Scope scope(*this);
    if (!scope) return std::nullopt;
    VALUE info = Qnil;
    if (!Call("on_request_shadow_info", NoArguments, &info)) return std::nullopt;
    return Read<ShadowInfoRecord>("on_request_shadow_info", [&] {
        ruby::RequireLength(info, kShadowInfoElements, "on_request_shadow_info");
        float place[3];
        std::int32_t t[7];
        ruby::ReadFloats(info, 0, 3, place);
        // Elements 3 to 9: year, month, day, hour, minute, second and time zone.
        ruby::ReadInt32s(info, 3, 7, t);
        ShadowInfoRecord r;
        r.northAngle = place[0];
        r.latitude = place[1];
        r.longitude = place[2];
        r.year = t[0];
        r.month = t[1];
        r.day = t[2];
        r.hour = t[3];
        r.minute = t[4];
        r.second = t[5];
        r.timeZone = t[6];
        return r;
    });
}

// A load that raised or answered what cannot be read says nothing of what the
// model holds: the viewer is told so, and keeps what is stored.
StoredParameter RubyCallbacks::LoadParameters(const std::string& name) {
    const Scope scope(*this);
    // {} reads as not answered, so the viewer keeps what is stored.
    if (!scope) return {};
    VALUE stored = Qnil;
    const bool called = Call(
        "load_parameters",
        [&](VALUE* argv) {
            argv[0] = Text(name);
            return 1;
        },
        &stored);
    if (!called) return {};
    // nil is the one answer that means nothing is stored: answered, with no bytes.
    if (NIL_P(stored)) return {true, std::nullopt};
    auto bytes = Read<std::vector<std::uint8_t>>(
        "load_parameters",
        [&] {
            const long length = ruby::ArrayLength(stored);
            std::vector<std::int32_t> words(static_cast<std::size_t>(length));
            ruby::ReadInt32s(stored, 0, length, words.data());
            auto read = ParameterArrayToBytes(words);
            // A word list too short for its byte count is refused like any other unreadable
            // answer.
            if (!read) throw ruby::RubyError{rb_eArgError, "holds fewer integers than its byte count needs"};
            return std::move(*read);
        },
        "the viewer is told it could not be read");
    // An unreadable answer returns {}, like a failed call, and never the nothing-stored answer of
    // nil.
    if (!bytes) return {};
    return {true, std::move(bytes)};
}

}  // namespace vl
