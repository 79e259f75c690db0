#include "IpcInterfaceApp.h"

#include "common/IpcCommand.h"
#include "platform/ipc/HostWatch.h"
#include "platform/ipc/MessageChannel.h"
#include "platform/thread/ThreadPlatform.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace vl {
namespace {

// The extension hands the objects over right after starting the viewer.
constexpr std::chrono::milliseconds kHelloTimeLimit(10000);
// A post waits this long for room when the host has not read its messages for a while.
constexpr std::chrono::milliseconds kPostTimeLimit(1000);
constexpr std::chrono::microseconds kCommandSpin(50);
constexpr const char* kEndedWithoutHost = "VLApp: the host is gone and the viewer did not close in time; it ends";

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
    StopCommandThread();
    {
        std::lock_guard lock(closeMutex_);
        // The host's hang-up after this answer is the end of a close under way.
        closed_ = true;
        if (pendingClose_ && link_.Running())
            link_.Answer(static_cast<std::uint32_t>(IpcSessionMessage::CloseRequest), *pendingClose_,
                         ipc::kReplyData, {});
        pendingClose_.reset();
    }
    link_.Stop();
    std::lock_guard lock(blockMutex_);
    block_.Close();
    blockSize_ = 0;
    commandReady_ = ipc::Event();
    commandDone_ = ipc::Event();
}

bool IpcInterfaceApp::SignalReady() {
    return link_.Post(static_cast<std::uint32_t>(IpcSessionMessage::Ready), {}, kPostTimeLimit);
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
    endBound_ = bound;
    if (hostGone_) ipc::EndProcessWithin(bound, kEndedWithoutHost);
}

void IpcInterfaceApp::OnHostGone() {
    std::lock_guard lock(closeMutex_);
    if (closed_) return;
    hostGone_ = true;
    // The viewer closes as the host's quit closes it, keeping what a close keeps.
    if (closeHandler_) closeHandler_();
    if (endBound_) ipc::EndProcessWithin(*endBound_, kEndedWithoutHost);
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
    return link_.Post(static_cast<std::uint32_t>(IpcMessage::OnCameraChangedByGui), EncodeCameraChanged(r),
                      kPostTimeLimit);
}

bool IpcInterfaceApp::PostDatetimeUpdated(int year, int month, int day, int hour, int minute, int second) {
    return link_.Post(static_cast<std::uint32_t>(IpcMessage::OnDatetimeUpdated),
                      EncodeDatetime({year, month, day, hour, minute, second}), kPostTimeLimit);
}

void IpcInterfaceApp::SaveParameter(const char* name, const void* data, unsigned byteCount) {
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data), data ? byteCount : 0);
    link_.Post(static_cast<std::uint32_t>(IpcMessage::SaveParameters), EncodeSaveParameters(name ? name : "", bytes),
               kPostTimeLimit);
}

std::optional<std::vector<std::uint8_t>> IpcInterfaceApp::Request(IpcMessage id,
                                                                   std::span<const std::uint8_t> payload) {
    const auto reply =
        link_.Send(static_cast<std::uint32_t>(id), payload, std::chrono::milliseconds(sendLimitMs_.load()));
    if (!reply || reply->status != ipc::kReplyData) return std::nullopt;
    return std::move(reply->payload);
}

std::optional<std::vector<std::uint8_t>> IpcInterfaceApp::LoadParameter(const char* name) {
    return LoadStoredParameter(name).bytes;
}

StoredParameter IpcInterfaceApp::LoadStoredParameter(const char* name) {
    const auto reply = link_.Send(static_cast<std::uint32_t>(IpcMessage::LoadParameters),
                                  EncodeLoadParametersRequest(name ? name : ""),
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

bool IpcInterfaceApp::PostReload() {
    return link_.Post(static_cast<std::uint32_t>(IpcMessage::OnReload), {}, kPostTimeLimit);
}

bool IpcInterfaceApp::PostRendererQuit() {
    return link_.Post(static_cast<std::uint32_t>(IpcMessage::OnRendererQuit), {}, kPostTimeLimit);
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

}  // namespace vl
