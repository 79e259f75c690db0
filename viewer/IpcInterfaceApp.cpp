#include "IpcInterfaceApp.h"

#include "common/IpcCommand.h"
#include "platform/ipc/HostWatch.h"
#include "platform/ipc/MessageChannel.h"
#include "platform/thread/ThreadPlatform.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace vl {
namespace {

// The extension hands the objects over right after starting the viewer.
constexpr std::chrono::milliseconds kHelloTimeLimit(10000);
constexpr std::chrono::microseconds kCommandSpin(50);
constexpr const char* kEndedWithoutHost = "VLApp: the host is gone and the viewer did not close in time; it ends";
constexpr const char* kEndedFrozen = "VLApp: the window did not come back; the viewer ends";
// A host that has made no room for the viewer's messages for this long is busy (the status bar says so).
constexpr std::chrono::milliseconds kHostBusyDelay(2000);
// How long a close waits for the host to take what is still queued: a user's close
// must not hang, and a viewer whose host ended is gone within 3 s of it.
constexpr std::chrono::milliseconds kFlushLimit(2000);

template <typename E>
std::uint32_t Id(E e) {
    return static_cast<std::uint32_t>(e);
}

// What a message to the host carried, as the user knows it; empty for requests.
std::string Described(const ipc::OutgoingMessage& message) {
    if (message.kind != ipc::MessageKind::Post) return {};
    switch (static_cast<IpcMessage>(message.id)) {
    case IpcMessage::OnCameraChangedByGui:
        return "the camera";
    case IpcMessage::OnDatetimeUpdated:
        return "the sun's date and time";
    case IpcMessage::SaveParameters:
        return "the setting \"" + message.mergeKey.value_or("") + "\" stored in the model";
    case IpcMessage::OnReload:
        return "the reload";
    case IpcMessage::OnRendererQuit:
        return "the notice that the viewer closed";
    default:
        return {};
    }
}

}  // namespace

IpcInterfaceApp::IpcInterfaceApp(IVellicor* target, int receiverWindow, int hostProcessId)
    : target_(target), receiverWindow_(receiverWindow), hostProcessId_(hostProcessId) {}

IpcInterfaceApp::~IpcInterfaceApp() { Close(); }

bool IpcInterfaceApp::Open() {
    if (IsOpen()) return true;
    if (receiverWindow_ < 0) return false;
    {
        std::lock_guard lock(closeMutex_);
        closed_ = hostGone_ = false;
    }
    ipc::MessageChannel channel = ipc::MessageChannel::Adopt(ipc::UniqueFd(receiverWindow_));
    // Only the host that made the channel may drive this viewer.
    bool ok = channel.Valid() && channel.PeerProcessId() == hostProcessId_ &&
              channel.WaitReadable(kHelloTimeLimit) == ipc::WaitResult::Signalled;
    ipc::Message hello;
    ok = ok && channel.Read(hello) == ipc::ReadResult::Received && hello.kind == ipc::MessageKind::Post &&
         hello.id == static_cast<std::uint32_t>(IpcSessionMessage::Hello) &&
         hello.payload.size() == sizeof(std::int32_t) && hello.descriptors.size() == kHelloFdCount;
    if (ok) {
        std::int32_t version;
        std::memcpy(&version, hello.payload.data(), sizeof version);
        ok = version == kHelloVersion;
    }
    if (ok) {
        block_ = ipc::SharedBlock::Adopt(std::move(hello.descriptors[kHelloBlockFd]), kCommandBlockMaxSize);
        commandReady_ = ipc::Event::Adopt(std::move(hello.descriptors[kHelloReadyEventFd]));
        commandDone_ = ipc::Event::Adopt(std::move(hello.descriptors[kHelloDoneEventFd]));
        ok = block_.Valid() && block_.Size() >= BareCommand::kSize && commandReady_.Valid() && commandDone_.Valid();
        blockSize_ = block_.Size();
    }
    link_.SetBusyHandler(
        [this](bool) {
            std::lock_guard lock(closeMutex_);
            if (busyChanged_) busyChanged_();
        },
        kHostBusyDelay);
    ok = ok && link_.Start(
                   std::move(channel), [this](const ipc::Message& m) { return OnHostMessage(m); },
                   [this] { OnHostGone(); }, hostProcessId_);
    if (!ok) {
        Close();
        return false;
    }
    open_.store(true, std::memory_order_release);
    return true;
}

void IpcInterfaceApp::Close() {
    open_.store(false, std::memory_order_release);
    // A window that closes is not frozen, however long the close waits.
    guiWatch_.Stop();
    StopCommandThread();
    // What the viewer told the host goes before the answer to its quit, and before
    // the viewer hangs up: a host that reads takes all of it, the quit notice last.
    link_.Flush(std::chrono::steady_clock::now() + kFlushLimit);
    bool hostGone;
    {
        std::lock_guard lock(closeMutex_);
        // The host's hang-up after this answer is the end of a close under way.
        closed_ = true;
        hostGone = hostGone_ || link_.HungUp();
        if (pendingClose_ && link_.Running())
            link_.Answer(Id(IpcSessionMessage::CloseRequest), *pendingClose_, ipc::kReplyData, {});
        pendingClose_.reset();
    }
    link_.Stop();
    ReportUnsent(link_.TakeUnsent(), hostGone);
    std::lock_guard lock(blockMutex_);
    block_.Close();
    blockSize_ = 0;
    commandReady_ = ipc::Event();
    commandDone_ = ipc::Event();
}

void IpcInterfaceApp::ReportUnsent(const std::vector<ipc::OutgoingMessage>& unsent, bool hostGone) {
    std::string what;
    for (const ipc::OutgoingMessage& message : unsent) {
        const std::string described = Described(message);
        if (!described.empty()) what += (what.empty() ? "" : ", ") + described;
    }
    if (what.empty()) return;
    std::fprintf(stderr, "VLApp: %s; this did not reach it: %s\n",
                 hostGone ? "the host is gone" : "the host took no messages while the viewer closed", what.c_str());
}

bool IpcInterfaceApp::SignalReady() {
    return link_.Post(Id(IpcSessionMessage::Ready), {});
}

bool IpcInterfaceApp::StartCommandThread() {
    if (commandThread_.joinable() || !IsOpen()) return false;
    {
        std::lock_guard lock(workMutex_);
        if (!wake_.Valid()) wake_ = ipc::Event::Create();
        if (!wake_.Valid()) return false;
        if (!work_.empty()) wake_.Set();
    }
    quit_ = false;
    try {
        commandThread_ = std::thread(&IpcInterfaceApp::CommandThread, this);
    } catch (...) {
        return false;
    }
    return true;
}

void IpcInterfaceApp::StopCommandThread() {
    if (!commandThread_.joinable()) return;
    quit_ = true;
    // Woken by an event of its own: the host's ready event must keep telling
    // whether a command is waiting, for the next command thread after a reload.
    wake_.Set();
    commandThread_.join();
    wake_.Reset();
    // Work handed over meanwhile wakes the next thread.
    std::lock_guard lock(workMutex_);
    if (!work_.empty()) wake_.Set();
}

int IpcInterfaceApp::CommandThread(IpcInterfaceApp* app) {
    app->CommandLoop();
    return 0;
}

void IpcInterfaceApp::CommandLoop() {
    platform::LowerCurrentThreadPriority();
    while (!quit_) {
        // The one wait without a time limit: idle until the next command. A host
        // streaming a model sends the next one within microseconds.
        if (!commandReady_.SpinUntilSet(kCommandSpin) &&
            ipc::WaitForEither(commandReady_, wake_, std::chrono::milliseconds(-1)) != ipc::WaitResult::Signalled)
            break;
        // A command that comes with the stop is left set, not lost: a command thread
        // started again (reload) runs it, a closing viewer's hang-up ends its wait.
        if (quit_) break;
        RunHandedWork();
        if (quit_) break;
        if (!commandReady_.IsSet()) continue;
        commandReady_.Reset();
        guiWatch_.HostActive();
        {
            std::lock_guard lock(blockMutex_);
            try {
                if (block_.Valid() && target_ != nullptr) Dispatch({block_.Data(), block_.Size()}, *target_);
            } catch (const std::bad_alloc&) {
                // The command is lost, not the viewer: the host may send more than fits.
                std::fprintf(stderr, "Not enough memory for a command; it is left out.\n");
            }
        }
        commandDone_.Set();
    }
}

void IpcInterfaceApp::RunOnCommandThread(std::function<void()> work) {
    std::lock_guard lock(workMutex_);
    work_.push_back(std::move(work));
    if (wake_.Valid()) wake_.Set();
}

void IpcInterfaceApp::RunHandedWork() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(workMutex_);
        // Reset under the lock: work handed over after it sets the event again.
        if (!quit_ && wake_.Valid()) wake_.Reset();
        work.swap(work_);
    }
    for (auto& w : work) w();
}

void IpcInterfaceApp::SetCloseRequestHandler(std::function<void()> handler) {
    std::lock_guard lock(closeMutex_);
    closeHandler_ = std::move(handler);
}

void IpcInterfaceApp::EndProcessWhenHostGone(std::chrono::milliseconds bound) {
    std::lock_guard lock(closeMutex_);
    endBoundMs_ = bound.count();
    if (hostGone_) ipc::EndProcessWithin(bound, kEndedWithoutHost);
}

void IpcInterfaceApp::OnHostGone() {
    std::lock_guard lock(closeMutex_);
    if (closed_) return;
    hostGone_ = true;
    // The viewer closes as the host's quit closes it, keeping what a close keeps.
    if (closeHandler_) closeHandler_();
    // A frozen window's hang-up has its end arranged already.
    if (endBoundMs_ >= 0 && !guiFrozen_)
        ipc::EndProcessWithin(std::chrono::milliseconds(endBoundMs_), kEndedWithoutHost);
}

void IpcInterfaceApp::SetHostBusyHandler(std::function<void()> changed) {
    std::lock_guard lock(closeMutex_);
    busyChanged_ = std::move(changed);
}

void IpcInterfaceApp::WatchGuiThread(std::chrono::milliseconds limit, GuiWatchdog::Post post) {
    guiWatch_.Start(limit, std::move(post), [this, limit] { OnGuiFrozen(limit); });
}

void IpcInterfaceApp::OnGuiFrozen(std::chrono::milliseconds limit) {
    // The command thread would go on answering the host's cameras: the host learns
    // the viewer is lost from its hang-up, as when a viewer ends.
    guiFrozen_ = true;
    std::fprintf(stderr, "VLApp: the window has not run for %.1f s; the viewer hangs up on its host\n",
                 std::chrono::duration<double>(limit).count());
    std::fflush(stderr);
    link_.HangUp();
    // Should the window come back meanwhile, it closes as for a host that is gone.
    if (endBoundMs_ >= 0) ipc::EndProcessWithin(std::chrono::milliseconds(endBoundMs_), kEndedFrozen);
}

void IpcInterfaceApp::ReleaseSharedBlock() {
    // The view stays until Reopen has mapped the grown block, so a growth that
    // fails leaves this side on the old block, as it leaves the extension.
}

bool IpcInterfaceApp::ReopenSharedBlock() {
    // Reopen comes between commands; one that arrives while a command runs is refused
    // rather than waited for, since that command may itself wait for the reader.
    std::unique_lock lock(blockMutex_, std::try_to_lock);
    if (!lock.owns_lock() || !block_.Remap()) return false;
    blockSize_ = block_.Size();
    ++reopenCount_;
    return true;
}

std::optional<ipc::ViewerLink::Reply> IpcInterfaceApp::OnHostMessage(const ipc::Message& message) {
    if (message.id == static_cast<std::uint32_t>(IpcSessionMessage::CloseRequest)) {
        // Sent by quit, which waits for the answer; posted when the host lets a viewer go.
        std::lock_guard lock(closeMutex_);
        if (!closeHandler_) return ipc::ViewerLink::Reply {};
        if (message.kind == ipc::MessageKind::Send) pendingClose_ = message.sequence;
        closeHandler_();
        return std::nullopt;
    }
    if (message.kind != ipc::MessageKind::Send) return std::nullopt;
    switch (message.id) {
    case static_cast<std::uint32_t>(IpcMessage::ReleaseSharedBlock):
        ReleaseSharedBlock();
        return ipc::ViewerLink::Reply {};
    case static_cast<std::uint32_t>(IpcMessage::ReopenSharedBlock): {
        if (!ReopenSharedBlock()) return ipc::ViewerLink::Reply {};
        // The answer is the size now mapped, so the extension writes no further than that.
        const std::int64_t size = static_cast<std::int64_t>(BlockSize());
        ipc::ViewerLink::Reply reply {ipc::kReplyData, std::vector<std::uint8_t>(sizeof size)};
        std::memcpy(reply.payload.data(), &size, sizeof size);
        return reply;
    }
    default:
        return ipc::ViewerLink::Reply {};
    }
}

bool IpcInterfaceApp::PostCameraChanged(const float eye[3], const float direction[3], const float up[3],
                                        float fieldOfView) {
    CameraChangedRecord r;
    std::memcpy(r.eye, eye, sizeof r.eye);
    std::memcpy(r.direction, direction, sizeof r.direction);
    std::memcpy(r.up, up, sizeof r.up);
    r.fieldOfView = fieldOfView;
    return link_.Post(Id(IpcMessage::OnCameraChangedByGui), EncodeCameraChanged(r), std::string());
}

bool IpcInterfaceApp::PostDatetimeUpdated(int year, int month, int day, int hour, int minute, int second) {
    return link_.Post(Id(IpcMessage::OnDatetimeUpdated), EncodeDatetime({year, month, day, hour, minute, second}),
                      std::string());
}

void IpcInterfaceApp::SaveParameter(const char* name, const void* data, unsigned byteCount) {
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data), data ? byteCount : 0);
    const std::string key = name ? name : "";
    link_.Post(Id(IpcMessage::SaveParameters), EncodeSaveParameters(key, bytes), key);
}

bool IpcInterfaceApp::PostReload() {
    return link_.Post(Id(IpcMessage::OnReload), {});
}

bool IpcInterfaceApp::PostRendererQuit() {
    return link_.Post(Id(IpcMessage::OnRendererQuit), {}, std::nullopt, true);
}

std::optional<std::vector<std::uint8_t>> IpcInterfaceApp::Request(IpcMessage id,
                                                                   std::span<const std::uint8_t> payload) {
    const auto reply = link_.Send(Id(id), payload, std::chrono::milliseconds(sendLimitMs_.load()));
    if (!reply || reply->status != ipc::kReplyData) return std::nullopt;
    return std::move(reply->payload);
}

void IpcInterfaceApp::Ask(IpcMessage id, std::function<void(std::optional<std::vector<std::uint8_t>>)> answered) {
    auto shared = std::make_shared<decltype(answered)>(std::move(answered));
    const bool asked = link_.Ask(Id(id), {}, std::chrono::milliseconds(sendLimitMs_.load()),
                                 [shared](std::optional<ipc::ViewerLink::Reply> reply) {
                                     if (!reply || reply->status != ipc::kReplyData) return (*shared)(std::nullopt);
                                     (*shared)(std::move(reply->payload));
                                 });
    if (!asked) (*shared)(std::nullopt);
}

std::optional<std::vector<std::uint8_t>> IpcInterfaceApp::LoadParameter(const char* name) {
    return LoadStoredParameter(name).bytes;
}

StoredParameter IpcInterfaceApp::LoadStoredParameter(const char* name) {
    const auto reply = link_.Send(Id(IpcMessage::LoadParameters), EncodeLoadParametersRequest(name ? name : ""),
                                  std::chrono::milliseconds(sendLimitMs_.load()));
    // Without a host nothing is stored, and nothing changed here can be stored over it.
    if (!reply) return {!link_.Running() || link_.HungUp(), std::nullopt};
    if (reply->status != ipc::kReplyData) return {true, std::nullopt};
    // An answer that does not decode is not "nothing stored" either; a host whose
    // load failed answers one on purpose.
    auto decoded = DecodeLoadParametersAnswer(reply->payload);
    if (!decoded) return {};
    return {true, std::move(decoded->data)};
}

std::optional<std::vector<SceneRecord>> IpcInterfaceApp::GetScenes() {
    const auto answer = Request(IpcMessage::OnGetScenes, {});
    return answer ? DecodeSceneList(*answer) : std::nullopt;
}

std::optional<CameraInfoRecord> IpcInterfaceApp::RequestCameraInfo() {
    const auto answer = Request(IpcMessage::OnRequestCameraInfo, {});
    return answer ? DecodeCameraInfo(*answer) : std::nullopt;
}

std::optional<ShadowInfoRecord> IpcInterfaceApp::RequestShadowInfo() {
    const auto answer = Request(IpcMessage::OnRequestShadowInfo, {});
    return answer ? DecodeShadowInfo(*answer) : std::nullopt;
}

namespace {

// An answer's bytes decoded for the asker; one that does not decode is none.
template <typename T, typename Decode>
std::function<void(std::optional<std::vector<std::uint8_t>>)> Decoding(IpcInterfaceApp::Answered<T> answered,
                                                                        Decode decode) {
    return [answered = std::move(answered), decode](std::optional<std::vector<std::uint8_t>> bytes) {
        answered(bytes ? decode(*bytes) : std::nullopt);
    };
}

}  // namespace

void IpcInterfaceApp::AskScenes(Answered<std::vector<SceneRecord>> answered) {
    Ask(IpcMessage::OnGetScenes,
        Decoding<std::vector<SceneRecord>>(std::move(answered), [](const auto& b) { return DecodeSceneList(b); }));
}

void IpcInterfaceApp::AskCameraInfo(Answered<CameraInfoRecord> answered) {
    Ask(IpcMessage::OnRequestCameraInfo,
        Decoding<CameraInfoRecord>(std::move(answered), [](const auto& b) { return DecodeCameraInfo(b); }));
}

void IpcInterfaceApp::AskShadowInfo(Answered<ShadowInfoRecord> answered) {
    Ask(IpcMessage::OnRequestShadowInfo,
        Decoding<ShadowInfoRecord>(std::move(answered), [](const auto& b) { return DecodeShadowInfo(b); }));
}

}  // namespace vl
