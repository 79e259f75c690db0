#include "extension/RubyCallbacks.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/ParameterArray.h"
#include "common/TextConversion.h"
#include "extension/RubyArguments.h"
#include "extension/RubyBoundary.h"

namespace vl {

namespace {

constexpr long kSceneElements = 21;
constexpr long kCameraInfoElements = 13;
constexpr long kShadowInfoElements = 10;

struct Invocation {
    VALUE receiver;
    ID method;
    int argc;
    const VALUE* argv;
};

VALUE Invoke(VALUE data) {
    const auto* call = reinterpret_cast<const Invocation*>(data);
    return rb_funcallv(call->receiver, call->method, call->argc, call->argv);
}

void Complain(const char* method, const std::string& what) {
    std::fprintf(stderr, "Vellicor: the answer of %s %s; the viewer gets no data\n", method, what.c_str());
}

// Reads a callback's result with the conversions of RubyArguments; one that
// cannot be read is reported and answered as no data.
template <typename T, typename F>
std::optional<T> Read(const char* method, F&& read) {
    try {
        return read();
    } catch (const ruby::RubyRaised&) {
        Complain(method, "could not be read: " + ruby::TakePendingError());
    } catch (const ruby::RubyError& e) {
        Complain(method, e.message);
    } catch (const std::exception& e) {
        Complain(method, e.what());
    }
    return std::nullopt;
}

VALUE Floats(std::initializer_list<float> values) {
    VALUE array = rb_ary_new_capa(static_cast<long>(values.size()));
    for (float v : values) rb_ary_push(array, DBL2NUM(v));
    return array;
}

VALUE Text(const std::string& ansi) {
    return rb_utf8_str_new(ansi.data(), static_cast<long>(ansi.size()));
}

// The record holds 4095 code units and the NUL; a pair is never cut in half.
std::u16string FitSceneName(std::u16string name) {
    constexpr std::size_t limit = SceneRecord::kNameUnits - 1;
    if (name.size() > limit) {
        std::size_t end = limit;
        if (name[end - 1] >= 0xD800 && name[end - 1] <= 0xDBFF) --end;
        name.resize(end);
    }
    return name;
}

}  // namespace

RubyCallbacks::RubyCallbacks(VALUE callbacks, std::function<void()> onQuit)
    : callbacks_(callbacks), onQuit_(std::move(onQuit)) {}

bool RubyCallbacks::Call(const char* method, int argc, const VALUE* argv, VALUE* result) const {
    Invocation call{callbacks_, rb_intern(method), argc, argv};
    return ruby::ProtectAndReport(method, Invoke, reinterpret_cast<VALUE>(&call), result);
}

void RubyCallbacks::OnReload() {
    Call("on_reload", 0, nullptr);
}

void RubyCallbacks::OnCameraChangedByGui(const CameraChangedRecord& r) {
    VALUE argv[1] = {Floats({r.eye[0], r.eye[1], r.eye[2], r.direction[0], r.direction[1], r.direction[2], r.up[0],
                             r.up[1], r.up[2], r.fieldOfView})};
    Call("on_camera_changed_by_gui", 1, argv);
}

void RubyCallbacks::OnDatetimeUpdated(const DatetimeRecord& r) {
    VALUE argv[1] = {Floats({float(r.year), float(r.month), float(r.day), float(r.hour), float(r.minute),
                             float(r.second)})};
    Call("on_datetime_updated", 1, argv);
}

void RubyCallbacks::OnRendererQuit() {
    Call("on_renderer_quit", 0, nullptr);
    // Ends the connection: this object may be gone afterwards.
    auto onQuit = std::move(onQuit_);
    if (onQuit) onQuit();
}

void RubyCallbacks::SaveParameters(const std::string& name, std::span<const std::uint8_t> data) {
    const std::vector<std::int32_t> words = ParameterBytesToArray(data);
    VALUE array = rb_ary_new_capa(static_cast<long>(words.size()));
    for (std::int32_t w : words) rb_ary_push(array, INT2NUM(w));
    VALUE argv[2] = {Text(name), array};
    Call("save_parameters", 2, argv);
}

void RubyCallbacks::RemoveAttribute(const std::string& name) {
    VALUE argv[1] = {Text(name)};
    Call("remove_attribute", 1, argv);
}

std::optional<std::vector<SceneRecord>> RubyCallbacks::OnGetScenes() {
    VALUE list = Qnil;
    if (!Call("on_get_scenes", 0, nullptr, &list)) return std::nullopt;
    return Read<std::vector<SceneRecord>>("on_get_scenes", [&] {
        const long count = ruby::ArrayLength(list) / kSceneElements;
        std::vector<SceneRecord> scenes(static_cast<std::size_t>(count));
        for (long i = 0; i < count; ++i) {
            SceneRecord& s = scenes[static_cast<std::size_t>(i)];
            const long e = i * kSceneElements;
            s.name = FitSceneName(Utf8ToUtf16(ruby::ToBytes(ruby::Element(list, e))));
            ruby::ReadFloats(list, e + 1, 3, s.eye);
            ruby::ReadFloats(list, e + 4, 3, s.direction);
            ruby::ReadFloats(list, e + 7, 3, s.up);
            s.fieldOfView = ruby::ToFloat(ruby::Element(list, e + 10));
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
    VALUE info = Qnil;
    if (!Call("on_request_camera_info", 0, nullptr, &info)) return std::nullopt;
    return Read<CameraInfoRecord>("on_request_camera_info", [&] {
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
    VALUE info = Qnil;
    if (!Call("on_request_shadow_info", 0, nullptr, &info)) return std::nullopt;
    return Read<ShadowInfoRecord>("on_request_shadow_info", [&] {
        ruby::RequireLength(info, kShadowInfoElements, "on_request_shadow_info");
        float place[3];
        std::int32_t t[7];
        ruby::ReadFloats(info, 0, 3, place);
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

std::optional<std::vector<std::uint8_t>> RubyCallbacks::LoadParameters(const std::string& name) {
    VALUE argv[1] = {Text(name)};
    VALUE stored = Qnil;
    if (!Call("load_parameters", 1, argv, &stored) || NIL_P(stored)) return std::nullopt;
    return Read<std::vector<std::uint8_t>>("load_parameters", [&] {
        const long length = ruby::ArrayLength(stored);
        std::vector<std::int32_t> words(static_cast<std::size_t>(length));
        ruby::ReadInt32s(stored, 0, length, words.data());
        auto bytes = ParameterArrayToBytes(words);
        if (!bytes) throw ruby::RubyError{rb_eArgError, "holds fewer integers than its byte count needs"};
        return std::move(*bytes);
    });
}

}  // namespace vl
