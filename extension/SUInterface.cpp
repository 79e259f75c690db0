#include "extension/SUInterface.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <functional>
#include <optional>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <ruby/thread.h>

#include "common/IpcCommand.h"
#include "common/LivenessLimits.h"
#include "common/TextConversion.h"
#include "extension/IpcInterface.h"
#include "extension/ModelTitle.h"
#include "extension/RubyArguments.h"
#include "extension/RubyBoundary.h"
#include "extension/RubyCallbacks.h"
#include "extension/SkpImporter.h"
#include "extension/ViewerLiveness.h"
#include "platform/hostdoc/DocumentRegistry.h"
#include "platform/hostloop/HostLoop.h"
#include "platform/ipc/PollWait.h"
#include "platform/thread/ThreadPlatform.h"

namespace vl {

namespace {

using ruby::ArrayLength;
using ruby::Element;
using ruby::ReadFloats;
using ruby::ReadInt32s;
using ruby::ReadTriangles;
using ruby::RequireLength;
using ruby::RubyError;
using ruby::ToFloat;
using ruby::ToInt32;
using ruby::ToWord32;

// One viewer connection: the client, the bridges it calls, and what the methods
// keep for it. Shared: the state holds the current one, and every method and every
// callback of a connection holds it while it runs, so that a quit, an init_renderer
// or the viewer's own end met inside them ends it only once the last of them has let
// go. Ruby code may run anywhere inside (a callback, an argument's to_f).
//
// Its client is used by one thread at a time (IpcInterface.h): the methods of one
// thread, nested or not, hold the turn while they run, and another thread's method
// waits for it. A quit or init_renderer does not wait: it stops the other thread's
// call (which then raises that the viewer was closed) and gives it a moment to let
// go, so that the viewer is closed by the quit itself.
struct Connection {
    explicit Connection(VALUE object);
    // Closes the client (a viewer still running is told to close, and hung up on);
    // a quit asked for while the connection was in use is done first.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    VALUE object;  // the callback object, marked for Ruby's collector while the connection lives
    RubyCallbacks callbacks;
    IpcInterface ipc;
    // While set, do_rendering and set_background_settings send even when the
    // viewer's camera is not linked to the host.
    bool reloadPending = true;
    // Whether the viewer has a mesh open for faces. The Ruby interface opens only
    // billboards; faces streamed outside one go into a static mesh opened for them,
    // since the viewer keeps no faces without a mesh.
    bool meshOpen = false;
    // The host's quit, asked while the connection was in use: done as it is let go.
    bool quitAsked = false;
    // The thread whose methods use the client now, and how many of its methods do.
    std::thread::id user;
    int uses = 0;

    bool UsedByAnotherThread() const { return uses > 0 && user != std::this_thread::get_id(); }
};
using ConnectionRef = std::shared_ptr<Connection>;

// A method's use of its connection's client: the turn, held while it lasts.
class Use {
public:
    explicit Use(Connection& c) : c_(c) {
        c_.user = std::this_thread::get_id();
        ++c_.uses;
    }
    ~Use() { --c_.uses; }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    Connection& c_;
};

// Everything the Ruby methods share: one per process, as the Ruby class is.
// Read and written only by the thread that holds Ruby's lock.
struct InterfaceState {
    // Null without a viewer connection: every method then does nothing.
    ConnectionRef connection;
    // The callback objects of the connections alive, current or still in use
    // (marked through keeper); one entry per connection.
    std::vector<VALUE> callbackObjects;
    VALUE keeper = Qnil;
};
InterfaceState state;

// How many methods this thread runs now (nested through callbacks and conversions);
// it holds Ruby's lock while any does (callbacks run with it held).
thread_local int methodDepth = 0;

void MarkCallbackObjects(void*) {
    // Pinned: the connections hold the objects by address.
    for (const VALUE object : state.callbackObjects) rb_gc_mark(object);
}

rb_data_type_t KeeperType() {
    rb_data_type_t type {};
    type.wrap_struct_name = "Vellicor callback objects";
    type.function.dmark = MarkCallbackObjects;
    return type;
}
const rb_data_type_t kKeeperType = KeeperType();

Connection::Connection(VALUE object) : object(object), callbacks(object, {}) {
    state.callbackObjects.push_back(object);
}

void HandJumpToHost();

Connection::~Connection() {
    std::vector<ipc::Message> owed;
    if (quitAsked) {
        ipc.Quit();
        // What the user set while the host was busy has reached us by now (the viewer
        // sends it before it closes): the host's quit does not drop it. Only a quit
        // delivers: it runs inside a method, where Ruby may be called.
        owed = ipc.TakeOwedPosts();
    }
    ipc.Close();
    if (!owed.empty()) {
        // This connection's own bridges hold it, which can no longer be done.
        RubyCallbacks last(object, {[] { return std::make_shared<int>(0); }, HandJumpToHost, {}});
        for (const ipc::Message& post : owed) IpcInterface::DeliverOwedPost(post, last);
    }
    // The object goes with the connection; its callbacks have answered nothing since
    // this destructor began (the connection can no longer be held).
    const auto it = std::find(state.callbackObjects.begin(), state.callbackObjects.end(), object);
    if (it != state.callbackObjects.end()) state.callbackObjects.erase(it);
}

struct WaitCall {
    void (*wait)(void*);
    void* context;
    bool done;
};

void* RunWait(void* data) {
    auto* call = static_cast<WaitCall*>(data);
    call->wait(call->context);
    call->done = true;
    return nullptr;
}

VALUE CallWithoutRubyLock(VALUE data) {
    rb_thread_call_without_gvl(RunWait, reinterpret_cast<void*>(data), RUBY_UBF_IO, nullptr);
    return Qnil;
}

// The IPC's waits, without Ruby's lock when this thread holds it. An interrupt that
// arrives meanwhile (a signal, Thread#raise, Thread#kill) is kept, to be raised once
// the outermost method has returned: it cannot jump over the C++ frames of the wait.
// Once one is kept, the waits that remain hold the lock and take no further one.
void WaitWithoutRubyLock(void (*wait)(void*), void* context) {
    WaitCall call{wait, context, false};
    if (methodDepth > 0 && !ruby::JumpKept()) {
        int tag = 0;
        rb_protect(CallWithoutRubyLock, reinterpret_cast<VALUE>(&call), &tag);
        ruby::KeepJump(tag);
    }
    if (!call.done) wait(context);
}

VALUE CheckInterrupts(VALUE) {
    rb_thread_check_ints();
    return Qnil;
}

// For long work that holds Ruby's lock (an import): lets other Ruby threads run and
// takes signals, Thread#raise and Thread#kill. True once one has arrived: the work
// then stops, and the method raises it when it returns.
bool InterruptArrived() {
    if (!ruby::JumpKept()) {
        int tag = 0;
        rb_protect(CheckInterrupts, Qnil, &tag);
        ruby::KeepJump(tag);
    }
    return ruby::JumpKept();
}

// Another thread's method uses the current connection's viewer: wait until it has
// let go. A connection without a viewer (lost, or a fork's parent's) needs no turn:
// nothing of its client is used. A raise here (the waiting thread interrupted)
// leaves nothing to undo.
void WaitForTurn() {
    while (const Connection* c = state.connection.get()) {
        if (!c->UsedByAnotherThread() || !c->ipc.HasViewer()) return;
        rb_thread_wait_for(timeval{0, 5000});
    }
}

// How long an ending connection waits for another thread's stopped call to let go.
// Its waits end at once and an import stops within milliseconds; one that holds on
// (inside the host's Ruby code, a callback) closes the viewer as it lets go instead.
constexpr std::chrono::milliseconds kLetGoLimit {1000};

// The connection ends (no longer current): another thread's call that uses its
// viewer is stopped and given a moment to let go. Any thread; without waiting its turn.
void StopOtherUser(Connection& c) {
    if (!c.UsedByAnotherThread() || !c.ipc.HasViewer()) return;
    c.ipc.Stop();
    const auto deadline = std::chrono::steady_clock::now() + kLetGoLimit;
    pollfd none {-1, 0, 0};
    // Without Ruby's lock (a wait of this method), so the other thread runs on to its end.
    while (c.UsedByAnotherThread() && !ruby::JumpKept() && std::chrono::steady_clock::now() < deadline)
        ipc::PollUntil(&none, 1, std::chrono::milliseconds(5));
}

// A jump that left a callback run by the host's loop reaches the host from the loop's
// caller; inside a method it is raised as the method returns.
void HandJumpToHost() {
    if (methodDepth == 0) hostloop::HandToCaller(ruby::RaiseKeptJump);
}

// What a stopped call raises.
constexpr const char* kClosedDuringCall = "the viewer was closed during the call (quit or init_renderer on another thread)";

// A new connection to callback, made current once its objects exist (a viewer
// is started then); the one it replaces ends once nothing uses it any more.
void Connect(VALUE callback) {
    if (const ConnectionRef old = std::exchange(state.connection, nullptr)) StopOtherUser(*old);
    auto c = std::make_shared<Connection>(callback);
    Connection* const self = c.get();
    const std::weak_ptr<Connection> weak = c;
    c->callbacks = RubyCallbacks(callback, {
        [weak]() -> std::shared_ptr<void> { return weak.lock(); },
        HandJumpToHost,
        // on_renderer_quit has run: this connection is over (a newer one stays).
        [self] {
            if (state.connection.get() == self) state.connection.reset();
        },
    });
    c->ipc.SetLimits({TestLimit("VL_TEST_STUCK_MS", ViewerLiveness::kStuckLimit),
                      TestLimit("VL_TEST_CALL_MS", ViewerLiveness::kCallLimit)});
    c->ipc.SetQuitLimit(TestLimit("VL_TEST_QUIT_MS", IpcInterface::kQuitLimit));
    c->ipc.SetInterruptCheck(ruby::JumpKept);
    // Without its objects the connection has no viewer: every method then does nothing.
    if (!c->ipc.Open(&c->callbacks)) return;
    state.connection = c;
    // Other threads' methods wait for the start as for any call of this thread's.
    const Use use(*c);
    c->ipc.StartViewer();
    if (c->ipc.Stopped()) throw RubyError{rb_eRuntimeError, std::string("init_renderer: ") + kClosedDuringCall};
}

// The deepest a method's C++ frames go, with room to spare: an import's walks at
// their nesting limit, measured at about 40 KB with the IPC below them (larger
// under AddressSanitizer, whose frames carry red zones). A Ruby thread has 1 MB.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kMethodStackBytes = 512 * 1024;
#else
constexpr std::size_t kMethodStackBytes = 192 * 1024;
#endif

// A method entered on a stack too short for it is refused before anything happens:
// an overflow inside its C++ frames would leave them without their destructors.
void RequireStackRoom(const char* method) {
    const auto room = platform::StackRoomLeft();
    if (room && *room < kMethodStackBytes) {
        rb_raise(rb_eSysStackError, "%s: %zu bytes of stack left, %zu needed", method, *room, kMethodStackBytes);
    }
}

// Whether a method uses its connection's client, and so waits for its turn.
enum class Turn { Take, None };

struct MethodCall {
    VALUE (*body)(void*, Connection*);
    void* context;
    Turn turn;
    Connection* connection;  // current as the method was entered; null without one
    ruby::MethodOutcome outcome;
    bool finished;
    bool stopped;  // another thread's quit or init_renderer stopped its use of the client
};

VALUE RunMethodBody(VALUE data) {
    auto* call = reinterpret_cast<MethodCall*>(data);
    ruby::RunBody([](void* c) { return static_cast<MethodCall*>(c)->body(static_cast<MethodCall*>(c)->context,
                                                                         static_cast<MethodCall*>(c)->connection); },
                  call, call->outcome);
    call->finished = true;
    return Qnil;
}

// Runs the body as a method of this thread, holding the connection that is current
// now until the body has ended, however it ends: by returning, by throwing (kept in
// the outcome), or by a Ruby jump (caught here, its tag in jump). Returns normally.
void RunHeld(const char* method, MethodCall& call, int& jump) {
    ++methodDepth;
    {
        ConnectionRef held = state.connection;
        call.connection = held.get();
        // Past WaitForTurn, another thread uses it only when it has no viewer: nothing to take then.
        std::optional<Use> use;
        if (held && call.turn == Turn::Take && !held->UsedByAnotherThread()) use.emplace(*held);
        rb_protect(RunMethodBody, reinterpret_cast<VALUE>(&call), &jump);
        call.stopped = use && held->ipc.Stopped();
        use.reset();
        const VALUE pending = rb_errinfo();
        if (!call.finished) {
            // Ruby left the body by a jump over its C++ frames, whose objects (the IPC
            // client's lock among them) never finished: the connection cannot be trusted.
            std::fprintf(stderr,
                         "Vellicor: %s was left by a Ruby error inside the extension; the viewer connection ends\n",
                         method);
            if (state.connection == held) state.connection.reset();
        }
        // Let go while still counted as running: a connection that ended meanwhile goes
        // here, and the quit asked of it waits as a method's wait does (a wait clears
        // what it catches, so the jump's error is put back).
        held.reset();
        if (rb_errinfo() != pending && (NIL_P(pending) || rb_obj_is_kind_of(pending, rb_eException)))
            rb_set_errinfo(pending);
    }
    --methodDepth;
}

// Runs the body of a method that talks to the viewer, one thread's methods at a
// time (Turn::Take). The shared state is restored however the body ends; what it
// raised, and an interrupt kept meanwhile, are raised here once its frames are gone.
// This frame owns nothing.
VALUE RunViewerMethod(const char* method, Turn turn, VALUE (*body)(void*, Connection*), void* context) {
    RequireStackRoom(method);
    if (turn == Turn::Take) WaitForTurn();
    MethodCall call{body, context, turn, nullptr, {}, false, false};
    int jump = 0;
    RunHeld(method, call, jump);
    // An interrupt that a wait put off goes first: it is what the user asked for.
    if (methodDepth == 0 && ruby::JumpKept()) ruby::RaiseKeptJump();
    if (jump != 0) rb_jump_tag(jump);
    if (call.stopped) rb_raise(rb_eRuntimeError, "%s: %s", method, kClosedDuringCall);
    return ruby::FinishBody(call.outcome);
}

template <typename F>
VALUE ViewerMethod(const char* method, Turn turn, F&& body) {
    using Fn = std::remove_reference_t<F>;
    return RunViewerMethod(
        method, turn, [](void* context, Connection* c) -> VALUE { return (*static_cast<Fn*>(context))(c); }, &body);
}

template <typename F>
VALUE ViewerMethod(const char* method, F&& body) {
    return ViewerMethod(method, Turn::Take, std::forward<F>(body));
}

// Texts the viewer only shows; longer ones are refused before anything is sent.
constexpr std::size_t kShownTextLimit = 65536;

// The text up to its first NUL; a longer one than the limit is refused without copying it.
std::string ShownText(VALUE value, const char* method) {
    const char* data = nullptr;
    long size = 0;
    ruby::Protect([&] {
        VALUE s = rb_str_to_str(value);
        data = RSTRING_PTR(s);
        size = RSTRING_LEN(s);
        value = s;
    });
    const std::size_t scanned = std::min(static_cast<std::size_t>(size), kShownTextLimit + 1);
    const void* nul = std::memchr(data, 0, scanned);
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : scanned;
    if (length > kShownTextLimit) {
        throw RubyError{rb_eArgError, std::string(method) + ": text of " + std::to_string(size) + " bytes, at most " +
                                          std::to_string(kShownTextLimit)};
    }
    std::string text(data, length);
    RB_GC_GUARD(value);
    return text;
}

void ReadVector(VALUE array, float out[3], const char* what) {
    RequireLength(array, 3, what);
    ReadFloats(array, 0, 3, out);
}

std::string TitleOf(VALUE path) {
    try {
        return ModelTitleFromPath(ruby::ToBytes(path));
    } catch (const utf8_conversion_error& e) {
        throw RubyError{rb_path2class("Encoding::InvalidByteSequenceError"), e.what()};
    }
}


}  // namespace

void DefineSUInterface() {
    ruby::DefineKeptJumps();
    ipc::SetWaitRunner(WaitWithoutRubyLock);
    rb_gc_register_address(&state.keeper);
    // Ruby marks through a data object only while it points somewhere.
    state.keeper = TypedData_Wrap_Struct(rb_cObject, &kKeeperType, &state);
    VALUE klass = rb_define_class("Vellicor_SUInterface", rb_cObject);
    rb_define_method(klass, "init_renderer", RUBY_METHOD_FUNC(InitRenderer), 2);
    rb_define_method(klass, "init_reload", RUBY_METHOD_FUNC(InitReload), 0);
    rb_define_method(klass, "prepare_renderer", RUBY_METHOD_FUNC(PrepareRendering), 0);
    rb_define_method(klass, "do_rendering", RUBY_METHOD_FUNC(DoRendering), 5);
    rb_define_method(klass, "quit", RUBY_METHOD_FUNC(Quit), 0);
    rb_define_method(klass, "append_material", RUBY_METHOD_FUNC(AppendMaterial), 1);
    rb_define_method(klass, "append_light", RUBY_METHOD_FUNC(AppendLight), 1);
    rb_define_method(klass, "append_lem_light", RUBY_METHOD_FUNC(AppendLEMLight), 1);
    rb_define_method(klass, "append_faces", RUBY_METHOD_FUNC(AppendFaces), 2);
    rb_define_method(klass, "start_billboard", RUBY_METHOD_FUNC(StartBillboard), 0);
    rb_define_method(klass, "end_billboard", RUBY_METHOD_FUNC(EndBillboard), 2);
    rb_define_method(klass, "set_background_settings", RUBY_METHOD_FUNC(SetBackgroundSettings), 1);
    rb_define_method(klass, "show_message", RUBY_METHOD_FUNC(ShowMessage), 1);
    rb_define_method(klass, "set_progress", RUBY_METHOD_FUNC(SetProgress), 1);
    rb_define_method(klass, "set_model_name", RUBY_METHOD_FUNC(SetModelName), 1);
    rb_define_method(klass, "is_alive", RUBY_METHOD_FUNC(IsAlive), 0);
    rb_define_method(klass, "do_import", RUBY_METHOD_FUNC(DoImport), 2);
}

void EndSUInterface() {
    // The host ends without quit: its viewer is told to close and hung up on, while
    // Ruby still runs (a method of another thread that holds it lets go later).
    state.connection.reset();
}

}  // namespace vl

using namespace vl;

extern "C" VALUE InitRenderer(VALUE, VALUE callback, VALUE) {
    // Takes no turn: another thread's call on the old viewer is stopped instead.
    return ViewerMethod("init_renderer", Turn::None, [&](Connection*) -> VALUE {
        // The second argument is not used: any value will do.
        if (!RubyCallbacks::IsCallbackObject(callback)) {
            throw RubyError{rb_eTypeError, std::string("init_renderer: the callback object (") +
                                               rb_obj_classname(callback) + ") answers none of the viewer's callbacks"};
        }
        // The connection it replaces (its viewer told to quit) ends once whatever uses
        // it has returned: the method or callback this one runs inside goes on with it.
        Connect(callback);
        return Qtrue;
    });
}

extern "C" VALUE InitReload(VALUE) {
    if (const ConnectionRef& c = state.connection) {
        c->reloadPending = true;
        c->meshOpen = false;
    }
    return Qnil;
}

extern "C" VALUE PrepareRendering(VALUE) {
    return ViewerMethod("prepare_renderer", [&](Connection* c) -> VALUE {
        if (!c) return Qnil;
        c->ipc.PrepareRendering();
        c->meshOpen = false;  // the model is finished; the next one starts afresh
        return Qnil;
    });
}

extern "C" VALUE DoRendering(VALUE, VALUE eye, VALUE direction, VALUE up, VALUE fieldOfView, VALUE vector) {
    return ViewerMethod("do_rendering", [&](Connection* c) -> VALUE {
        if (!c) return Qnil;
        float e[3], d[3], u[3], v[3];
        ReadVector(eye, e, "do_rendering eye");
        ReadVector(direction, d, "do_rendering direction");
        ReadVector(up, u, "do_rendering up");
        const float fov = ToFloat(fieldOfView);
        ReadVector(vector, v, "do_rendering vector");
        if (!c->ipc.GetCameraLink() && !c->reloadPending) return Qnil;
        // A camera the viewer drops (it just reported its own) leaves a pending
        // reload waiting for the next one.
        if (c->ipc.DoRendering(e, d, u, fov, v)) c->reloadPending = false;
        return Qnil;
    });
}

extern "C" VALUE Quit(VALUE) {
    return ViewerMethod("quit", Turn::None, [&](Connection*) -> VALUE {
        // The viewer is forgotten at once; it is asked to quit (and ended should it
        // not) as the connection ends: here (once another thread's call on it has let
        // go), or once the method or callback of this thread that this one runs
        // inside has returned.
        if (const ConnectionRef c = std::exchange(state.connection, nullptr)) {
            c->quitAsked = true;
            StopOtherUser(*c);
        }
        return Qnil;
    });
}

extern "C" VALUE AppendMaterial(VALUE, VALUE values) {
    return ViewerMethod("append_material", [&](Connection* c) -> VALUE {
        if (!c) return Qnil;
        RequireLength(values, 19, "append_material");
        float ambient[3], diffuse[3], specular[3];
        ReadFloats(values, 0, 3, ambient);
        ReadFloats(values, 3, 3, diffuse);
        ReadFloats(values, 6, 3, specular);
        const float diffuseFactor = ToFloat(Element(values, 9));
        for (float& c : diffuse) c *= diffuseFactor;
        const float exponent = ToFloat(Element(values, 10));
        const float reflectance = ToFloat(Element(values, 11));
        const std::int32_t reflectionBlur = ToInt32(Element(values, 12)) > 0 ? 1 : 0;
        const float refractionIndex = ToFloat(Element(values, 13));
        const std::int32_t refractionBlur = ToInt32(Element(values, 14)) > 0 ? 1 : 0;
        const float opacity = ToFloat(Element(values, 15));
        const bool hasTexture = ToInt32(Element(values, 16)) > 0;
        std::string path;
        if (hasTexture) {
            path = TextUpToNul(vl::ruby::ToBytes(Element(values, 17)));
            if (path.size() > IpcInterface::kTexturePathLimit) {
                throw RubyError{rb_eArgError, "append_material: texture path of " + std::to_string(path.size()) +
                                                  " bytes, at most " + std::to_string(IpcInterface::kTexturePathLimit) +
                                                  " fit"};
            }
        }
        float bump = ToFloat(Element(values, 18)) / 10.0f;
        if (!hasTexture && bump > 0) bump = 0;
        c->ipc.AppendMaterial(ambient, diffuse, specular, diffuseFactor, exponent, reflectance, reflectionBlur,
                                   refractionIndex, refractionBlur, opacity, hasTexture, path, bump);
        return Qnil;
    });
}

extern "C" VALUE AppendLight(VALUE, VALUE values) {
    return ViewerMethod("append_light", [&](Connection* c) -> VALUE {
        if (!c) return Qnil;
        RequireLength(values, 1, "append_light");
        const std::int32_t kind = ToInt32(Element(values, 0));
        float color[3], position[3], direction[3];
        if (kind == 0) {
            RequireLength(values, 7, "append_light (point)");
            ReadFloats(values, 1, 3, color);
            ReadFloats(values, 4, 3, position);
            c->ipc.AppendPointLight(color, position);
        } else if (kind == 1) {
            RequireLength(values, 12, "append_light (spot)");
            ReadFloats(values, 1, 3, color);
            ReadFloats(values, 4, 3, position);
            ReadFloats(values, 7, 3, direction);
            const float innerAngle = ToFloat(Element(values, 10));
            const float outerAngle = ToFloat(Element(values, 11));
            c->ipc.AppendSpotLight(color, position, direction, innerAngle, outerAngle);
        }
        return Qnil;
    });
}

extern "C" VALUE AppendLEMLight(VALUE, VALUE values) {
    return ViewerMethod("append_lem_light", [&](Connection* c) -> VALUE {
        if (!c) return Qnil;
        RequireLength(values, 4, "append_lem_light");
        const long n = ArrayLength(values);
        const long triangles = (n - 4) / 9;
        // One light is one command: a light the block cannot hold is refused before a number is read.
        const std::int64_t limit = (static_cast<std::int64_t>(kCommandBlockMaxSize) - AppendLEMLightCommand::kData) /
                                   (AppendLEMLightCommand::kFloatsPerTriangle * sizeof(float));
        if (triangles > limit) {
            throw RubyError{rb_eArgError, "append_lem_light: " + std::to_string(triangles) + " triangles, at most " +
                                              std::to_string(limit) + " in one light"};
        }
        const float power = ToFloat(Element(values, 0));
        float color[3];
        ReadFloats(values, 1, 3, color);
        for (float& c : color) c *= power;
        const auto corners = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(triangles) * 9);
        ReadFloats(values, 4, triangles * 9, corners.get());
        c->ipc.AppendLEMLight(color, static_cast<std::int32_t>(triangles), corners.get());
        return Qnil;
    });
}

extern "C" VALUE AppendFaces(VALUE, VALUE vertices, VALUE indices) {
    return ViewerMethod("append_faces", [&](Connection* c) -> VALUE {
        if (!c) return Qnil;
        const long n = ArrayLength(vertices) / 10;
        const long m = ArrayLength(indices) / 4;
        if (n > INT32_MAX || m > INT32_MAX) throw RubyError{rb_eArgError, "append_faces: too many elements"};
        // A batch larger than the block can hold goes to the viewer in parts.
        const auto v = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(n) * 10);
        ReadFloats(vertices, 0, n * 10, v.get());
        for (long i = 0; i < n; ++i) {
            float* normal = &v[static_cast<std::size_t>(i) * 10 + 3];
            const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            // A zero normal stays zero rather than becoming NaN.
            if (length > 0) {
                for (int k = 0; k < 3; ++k) normal[k] /= length;
            }
        }
        const auto t = std::make_unique_for_overwrite<std::int32_t[]>(static_cast<std::size_t>(m) * 4);
        ReadTriangles(indices, m, t.get());
        if (!c->meshOpen) {
            c->ipc.StartStaticMesh();
            c->meshOpen = true;
        }
        c->ipc.AppendFaces(static_cast<std::int32_t>(n), v.get(), static_cast<std::int32_t>(m), t.get());
        return Qnil;
    });
}

extern "C" VALUE StartBillboard(VALUE) {
    return ViewerMethod("start_billboard", [&](Connection* c) -> VALUE {
        if (!c) return Qnil;
        c->ipc.StartBillboard();
        c->meshOpen = true;
        return Qnil;
    });
}

extern "C" VALUE EndBillboard(VALUE, VALUE pivot, VALUE direction) {
    return ViewerMethod("end_billboard", [&](Connection* c) -> VALUE {
        if (!c) return Qnil;
        float p[3], d[3];
        ReadVector(pivot, p, "end_billboard pivot");
        ReadVector(direction, d, "end_billboard direction");
        c->ipc.EndBillboard(p, d);
        c->meshOpen = false;
        return Qnil;
    });
}

extern "C" VALUE SetBackgroundSettings(VALUE, VALUE values) {
    return ViewerMethod("set_background_settings", [&](Connection* c) -> VALUE {
        if (!c) return Qnil;
        RequireLength(values, 10, "set_background_settings");
        float place[3];
        std::int32_t time[6];
        ReadFloats(values, 0, 3, place);
        ReadInt32s(values, 3, 6, time);
        const std::int32_t timeZone = TimeZoneToWire(ToFloat(Element(values, 9)));
        if (!c->ipc.GetCameraLink() && !c->reloadPending) return Qnil;
        c->ipc.SetBackgroundSettings(place[0], place[1], place[2], time[0], time[1], time[2], time[3], time[4],
                                     time[5], timeZone);
        return Qnil;
    });
}

extern "C" VALUE ShowMessage(VALUE, VALUE text) {
    return ViewerMethod("show_message", [&](Connection* c) -> VALUE {
        const std::string message = ShownText(text, "show_message");
        if (c) c->ipc.ShowMessage(message);
        return Qnil;
    });
}

extern "C" VALUE SetProgress(VALUE, VALUE progress) {
    return ViewerMethod("set_progress", [&](Connection* c) -> VALUE {
        const float value = ToFloat(progress);
        if (c) c->ipc.SetProgress(value);
        return Qnil;
    });
}

extern "C" VALUE SetModelName(VALUE, VALUE path) {
    return ViewerMethod("set_model_name", [&](Connection* c) -> VALUE {
        // The title comes from the path: a path too long to show is refused as it stands.
        ShownText(path, "set_model_name");
        const std::string title = TitleOf(path);
        if (c) c->ipc.SetModelName(title);
        return Qnil;
    });
}

extern "C" VALUE IsAlive(VALUE) {
    // Asks the process only, never the channel: it answers at once, whoever waits in the client.
    return ViewerMethod("is_alive", Turn::None,
                        [&](Connection* c) -> VALUE { return c && c->ipc.IsAlive() ? Qtrue : Qfalse; });
}

// The handle names a document that the host registered in this process; an
// Integer that names none imports nothing.
extern "C" VALUE DoImport(VALUE, VALUE document, VALUE path) {
    return ViewerMethod("do_import", [&](Connection* c) -> VALUE {
        long long handle = 0;
        vl::ruby::Protect([&] {
            if (!RB_INTEGER_TYPE_P(document)) rb_raise(rb_eTypeError, "do_import: the document handle is an Integer");
            handle = rb_num2ll(document);
        });
        const std::string title = TitleOf(path);
        // One answer without a viewer, whether the host's loop has told it of the loss yet or not.
        if (!c || !c->ipc.IsAlive()) throw RubyError{rb_eRuntimeError, std::string("do_import: ") + kNoViewerFailure};
        const std::shared_ptr<host::IHostDocument> doc = hostdoc::FindDocument(handle);
        if (!doc) {
            std::fprintf(stderr, "Vellicor: do_import: no document has the handle %lld\n", handle);
            return Qnil;
        }
        const char* tmp = std::getenv("TMPDIR");
        SkpImporter importer;
        importer.SetStopCheck(InterruptArrived);
        importer.Import(*doc, &c->ipc, tmp && *tmp ? tmp : "/tmp", title);
        // A model that did not arrive whole is never reported as imported.
        if (!importer.Failure().empty()) throw RubyError{rb_eRuntimeError, "do_import: " + importer.Failure()};
        // Refused, as append_lem_light refuses a light too large.
        if (!importer.Refusal().empty()) throw RubyError{rb_eArgError, "do_import: " + importer.Refusal()};
        return Qnil;
    });
}
