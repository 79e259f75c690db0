#include "IpcInterface.h"

#include "common/IpcCommand.h"
#include "common/ByteRecord.h"
#include "extension/FaceBatchParts.h"
#include "platform/ipc/MessageChannel.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace vl {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the viewer (ended? working?) and at the host's interrupts.
constexpr std::chrono::milliseconds kSlice(200);
// How long a wait goes on once the host's thread has an interrupt to take: a viewer
// that keeps up finishes the command meanwhile, so what the host sends while it
// winds down (the end of a mesh) still arrives; a slow one is not waited for.
constexpr std::chrono::milliseconds kInterruptGrace(100);
constexpr std::chrono::microseconds kSpin(50);
// Commands per list: the handshake is shared by enough of them to cost nothing, and
// the viewer runs a list in milliseconds.
constexpr std::int32_t kListedCommandLimit = 1024;

template <typename E>
std::uint32_t Id(E e) {
    return static_cast<std::uint32_t>(e);
}

}  // namespace

IpcInterface::IpcInterface() : blockLimit_(kCommandBlockMaxSize) {}

IpcInterface::~IpcInterface() { Close(); }

void IpcInterface::SetBlockLimit(std::size_t bytes) { blockLimit_ = std::min(bytes, kCommandBlockMaxSize); }

bool IpcInterface::Open(IpcCallbacks* callbacks) {
    if (receiverWindow_.Valid()) {
        Quit();
        Close();
    }
    ipc::UniqueFd hostEnd;
    bool ok = ipc::MessageChannel::CreatePair(hostEnd, viewerEnd_) &&
              receiverWindow_.Create(
                  std::move(hostEnd), [this](const ipc::Message& m) { return OnViewerMessage(m); },
                  // A viewer that ends between commands is lost as well, whoever asks next or not.
                  [this] {
                      if (viewer_.Valid()) LoseViewer(false);
                  });
    callbacks_ = callbacks;
    if (ok) {
        commandReady_ = ipc::Event::Create();
        commandDone_ = ipc::Event::Create();
        block_ = ipc::SharedBlock::Create(kCommandBlockInitialSize, kCommandBlockMaxSize);
        blockSize_ = block_.Size();
        ok = commandReady_.Valid() && commandDone_.Valid() && block_.Valid();
    }
    if (!ok) Close();
    return ok;
}

bool IpcInterface::StartViewer() { return StartViewer(ipc::ModuleFolder() / "VLApp"); }

bool IpcInterface::StartViewer(const std::filesystem::path& program) {
    if (!receiverWindow_.Valid() || !viewerEnd_.Valid() || viewer_.Valid()) return false;
    const std::vector<std::string> arguments = {program.string(), "-h" + std::to_string(ipc::ViewerProcess::kChildChannelFd),
                                                "-p" + std::to_string(ipc::CurrentProcessId())};
    viewer_ = ipc::ViewerProcess::Spawn(program, arguments, viewerEnd_.Get());
    if (!viewer_.Valid()) return false;
    viewerEnd_.Reset();  // the viewer holds it now; its hang-up must reach us

    std::int32_t version = kHelloVersion;
    std::uint8_t payload[sizeof version];
    std::memcpy(payload, &version, sizeof version);
    int descriptors[kHelloFdCount];
    descriptors[kHelloBlockFd] = block_.Descriptor();
    descriptors[kHelloReadyEventFd] = commandReady_.Descriptor();
    descriptors[kHelloDoneEventFd] = commandDone_.Descriptor();
    if (!receiverWindow_.Post(Id(IpcSessionMessage::Hello), payload, descriptors)) {
        LoseViewer(false);
        return false;
    }

    // In place of waiting until the viewer is idle for input: it posts Ready once up.
    ViewerLiveness liveness(limits_, viewer_.CpuTime(), Clock::now());
    std::optional<Clock::time_point> interrupted;
    for (;;) {
        if (InterruptDue(interrupted) || Stopped()) {
            // The host gave up on it: a viewer that came up later would run on without a host.
            viewer_.Kill();
            return false;
        }
        switch (receiverWindow_.WaitForPost(Id(IpcSessionMessage::Ready), interrupted ? kInterruptGrace : kSlice,
                                            &stop_)) {
        case ipc::WaitResult::Signalled:
            skipNextCamera_ = false;
            return true;
        case ipc::WaitResult::TimedOut:
            if (!viewer_.IsRunning()) break;
            if (liveness.Lost(viewer_.CpuTime(), Clock::now())) {
                // Out of reach once given up: it would run on without a host if it woke up.
                viewer_.Kill();
                break;
            }
            continue;
        default:
            break;
        }
        LoseViewer(false);
        return false;
    }
}

void IpcInterface::LoseViewer(bool mayStillRun) {
    // A stuck viewer that comes back must not linger without its host.
    if (mayStillRun && viewer_.Valid())
        EndViewer();
    else
        viewer_.Release();
    listInFlight_ = false;
    if (quitByHost_ || quitNoticeQueued_ || quitNoticed_) return;
    // Delivered as the viewer's own closing notice would be, so the host hears of a
    // lost viewer the one way it hears of a closed one.
    quitNoticeQueued_ = true;
    ipc::Message notice;
    notice.id = Id(IpcMessage::OnRendererQuit);
    receiverWindow_.PostToSelf(std::move(notice));
}

bool IpcInterface::StillWaiting(ViewerLiveness& liveness) {
    if (!viewer_.IsRunning()) {
        LoseViewer(false);
        return false;
    }
    if (liveness.Lost(viewer_.CpuTime(), Clock::now())) {
        LoseViewer(true);
        return false;
    }
    return true;
}

void IpcInterface::EndViewer() {
    closeRequested_ = true;
    receiverWindow_.HangUp();
    viewer_.End(kEndGrace, kKillReap);
}

void IpcInterface::Stop() {
    stopped_.store(true, std::memory_order_release);
    // A fork's parent shares the event: only the process whose viewer it is sets it.
    if (viewer_.Valid()) stop_.Set();
}

bool IpcInterface::InterruptDue(std::optional<Clock::time_point>& since) const {
    if (interruptCheck_ == nullptr || !interruptCheck_()) {
        since.reset();
        return false;
    }
    const auto now = Clock::now();
    if (!since) since = now;
    return now - *since >= kInterruptGrace;
}

void IpcInterface::Close() {
    if (viewer_.Valid() && !closeRequested_ && !receiverWindow_.HungUp() && viewer_.IsRunning())
        receiverWindow_.Post(Id(IpcSessionMessage::CloseRequest), {});
    receiverWindow_.Destroy();
    viewerEnd_.Reset();
    viewer_.Release();
    block_.Close();
    blockSize_ = 0;
    commandReady_ = ipc::Event();
    commandDone_ = ipc::Event();
    skipNextCamera_ = false;
    closeRequested_ = false;
    quitByHost_ = false;
    quitNoticeQueued_ = false;
    quitNoticed_ = false;
    listOpen_ = false;
    listEnd_ = 0;
    listCount_ = 0;
    listOverlap_ = false;
    listInFlight_ = false;
}

bool IpcInterface::IsAlive() {
    if (!viewer_.Valid()) return false;
    if (viewer_.IsRunning()) return true;
    LoseViewer(false);
    return false;
}

void IpcInterface::Quit() {
    if (!viewer_.Valid() || !receiverWindow_.Valid()) return;
    closeRequested_ = true;
    quitByHost_ = true;
    // The viewer answers once its main window has closed (its settings kept on the
    // way); its hang-up ends the wait as well. A close takes seconds at most (a job
    // to end, settings to write): one that has not closed by the quit limit, or is
    // lost before, is ended. An interrupt leaves it closing on its own.
    const auto deadline = Clock::now() + quitLimit_;
    ViewerLiveness liveness(limits_, viewer_.CpuTime(), Clock::now());
    std::optional<Clock::time_point> interrupted;
    bool givenUp = false;
    // The last slice ends at the limit itself: the ending that follows has its own bound.
    const auto slice = [&](Clock::time_point now) {
        return std::min(interrupted ? kInterruptGrace : kSlice,
                        std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    };
    const ipc::ReceiverWindow::StillWaiting stillWaiting = [&] {
        if (InterruptDue(interrupted) || !viewer_.IsRunning()) return std::chrono::milliseconds(0);
        const auto now = Clock::now();
        givenUp = now >= deadline || liveness.Lost(viewer_.CpuTime(), now);
        return givenUp ? std::chrono::milliseconds(0) : slice(now);
    };
    receiverWindow_.Send(Id(IpcSessionMessage::CloseRequest), {}, slice(Clock::now()), stillWaiting);
    if (givenUp) EndViewer();
}

bool IpcInterface::Commit(bool prepareRendering) {
    commandReady_.Set();
    return WaitForDone(prepareRendering);
}

bool IpcInterface::WaitForDone(bool prepareRendering) {
    // Most commands are done within microseconds; streaming batches gains from not sleeping for them.
    if (!prepareRendering && commandDone_.SpinUntilSet(kSpin)) {
        commandDone_.Reset();
        return true;
    }
    ViewerLiveness liveness(limits_, viewer_.CpuTime(), Clock::now());
    std::optional<Clock::time_point> interrupted;
    for (;;) {
        if (InterruptDue(interrupted) || Stopped()) {
            // The viewer runs it all the same, and the block is its own until then.
            listInFlight_ = true;
            inFlightServesSends_ = prepareRendering;
            return false;
        }
        const auto result = receiverWindow_.WaitForEvent(commandDone_, interrupted ? kInterruptGrace : kSlice,
                                                         prepareRendering, &stop_);
        if (result == ipc::WaitResult::Signalled) {
            commandDone_.Reset();
            return true;
        }
        if (result != ipc::WaitResult::TimedOut) {
            LoseViewer(false);
            return false;
        }
        if (!StillWaiting(liveness)) return false;
    }
}

bool IpcInterface::Write(std::size_t bytes, FunctionRef<bool(std::span<std::uint8_t>)> encode, bool listable,
                         bool prepareRendering) {
    if (!HasViewer()) return false;
    // A callback that runs inside a command's wait cannot write another command.
    if (inCommand_) return false;
    bool done = false;
    if (listOpen_ && listable && Gather(bytes, encode, done)) return done;
    // What was gathered goes first, so the viewer sees every command in order.
    if (!SendList()) return false;
    inCommand_ = true;
    done = EnsureBlockSize(bytes) && HasViewer() && encode({block_.Data(), blockSize_}) &&
           Commit(prepareRendering);
    inCommand_ = false;
    return done;
}

std::span<std::uint8_t> IpcInterface::ListSpace() {
    if (listOverlap_) return {listBuffer_.data(), std::min(listBuffer_.size(), blockSize_)};
    return {block_.Data(), blockSize_};
}

bool IpcInterface::Gather(std::size_t bytes, FunctionRef<bool(std::span<std::uint8_t>)> encode, bool& done) {
    using namespace CommandListCommand;
    const std::size_t entry = ListedCommandSize(bytes);
    std::size_t room = ListSpace().size();
    if (room < kEntries || entry > room - kEntries) return false;
    if (listEnd_ != 0 && (entry > room - listEnd_ || listCount_ == kListedCommandLimit) &&
        !SendList(!listOverlap_)) {
        done = false;
        return true;
    }
    const std::size_t at = listEnd_ != 0 ? listEnd_ : kEntries;
    const std::span<std::uint8_t> command = EncodeListedCommand(ListSpace(), at, bytes);
    // A command its encoder refuses is not sent, as outside a list.
    done = !command.empty() && encode(command);
    if (done) {
        listEnd_ = at + entry;
        ++listCount_;
    }
    return true;
}

bool IpcInterface::AwaitListInFlight() {
    if (!listInFlight_) return true;
    listInFlight_ = false;
    if (!HasViewer()) return false;
    inCommand_ = true;
    const bool done = WaitForDone(inFlightServesSends_);
    inCommand_ = false;
    return done;
}

bool IpcInterface::SendList(bool wait) {
    // The block is the viewer's until the list before has run.
    bool done = AwaitListInFlight();
    if (listCount_ == 0) return done;
    inCommand_ = true;
    done = done && HasViewer();
    if (done && listOverlap_) std::memcpy(block_.Data(), listBuffer_.data(), listEnd_);
    done = done && EncodeCommandListHeader({block_.Data(), blockSize_}, listCount_);
    if (done && wait) {
        done = Commit(false);
    } else if (done) {
        commandReady_.Set();
        listInFlight_ = true;
        inFlightServesSends_ = false;
    }
    inCommand_ = false;
    listEnd_ = 0;
    listCount_ = 0;
    if (!listOpen_) listOverlap_ = false;
    return done;
}

void IpcInterface::BeginCommandList(bool overlap) {
    listOpen_ = true;
    // A list left gathered by an end inside a wait keeps the space it is in.
    if (listCount_ != 0) return;
    listOverlap_ = false;
    if (overlap) {
        try {
            listBuffer_.resize(blockSize_);
            listOverlap_ = true;
        } catch (const std::bad_alloc&) {
            // Then the list is gathered in the block, and each one waits.
        }
    }
}

void IpcInterface::EndCommandList() {
    if (!inCommand_) SendList();
    listOpen_ = false;
    if (listCount_ == 0) listOverlap_ = false;
}

bool IpcInterface::EnsureBlockSize(std::size_t bytes) {
    if (!block_.Valid()) return false;
    if (bytes <= blockSize_) return true;
    if (bytes > blockLimit_) return false;
    // The viewer answers these between commands; they wait as a command does.
    ViewerLiveness liveness(limits_, viewer_.CpuTime(), Clock::now());
    std::optional<Clock::time_point> interrupted;
    const ipc::ReceiverWindow::StillWaiting stillWaiting = [&] {
        const bool still = !InterruptDue(interrupted) && !Stopped() && StillWaiting(liveness);
        return still ? kSlice : std::chrono::milliseconds(0);
    };
    receiverWindow_.Send(Id(IpcMessage::ReleaseSharedBlock), {}, kSlice, stillWaiting, &stop_);
    // The viewer keeps its view until Reopen: without one it stays on the old block, as this side does.
    if (!HasViewer() || receiverWindow_.HungUp() || InterruptDue(interrupted)) {
        if (viewer_.Valid() && receiverWindow_.HungUp()) LoseViewer(false);
        return false;
    }
    const bool grown = block_.Grow(bytes);
    // Reopen goes out also when the growth failed, so the viewer is never left waiting for it.
    const auto reopened = receiverWindow_.Send(Id(IpcMessage::ReopenSharedBlock), {}, kSlice, stillWaiting, &stop_);
    if (viewer_.Valid() && receiverWindow_.HungUp()) LoseViewer(false);
    std::int64_t viewerSize = 0;
    if (reopened.answered && reopened.status == ipc::kReplyData && reopened.payload.size() == sizeof viewerSize)
        std::memcpy(&viewerSize, reopened.payload.data(), sizeof viewerSize);
    if (!grown || viewerSize < static_cast<std::int64_t>(bytes)) return false;
    blockSize_ = block_.Size();
    return true;
}

void IpcInterface::PrepareRendering() {
    Write(BareCommand::kSize, [](auto b) { return EncodeBareCommand(b, IpcCommand::PrepareRendering); }, false, true);
}

bool IpcInterface::DoRendering(const float eye[3], const float direction[3], const float up[3], float fieldOfView,
                               const float vector[3]) {
    if (skipNextCamera_ || !HasViewer()) {
        skipNextCamera_ = false;
        return false;
    }
    return Write(DoRenderingCommand::kSize,
                 [&](auto b) { return EncodeDoRendering(b, eye, direction, up, fieldOfView, vector); }, false);
}

int IpcInterface::AppendMaterial(const float ambient[3], const float diffuse[3], const float specular[3],
                                 float diffuseFactor, float specularExponent, float reflectance,
                                 std::int32_t reflectionBlur, float refractionIndex, std::int32_t refractionBlur,
                                 float opacity, bool hasTexture, std::string_view texturePath, float bumpDepth) {
    std::string_view path = TextUpToNul(texturePath);
    if (!AppendMaterialCommandSize(path.size())) {
        // Faces refer to materials by their order, so the material must still arrive.
        path = {};
        hasTexture = false;
    }
    const bool done = Write(*AppendMaterialCommandSize(path.size()), [&](auto b) {
        return EncodeAppendMaterial(b, ambient, diffuse, specular, diffuseFactor, specularExponent, reflectance,
                                    reflectionBlur, refractionIndex, refractionBlur, opacity, hasTexture, path,
                                    bumpDepth);
    }, false);
    return done ? GetField<std::int32_t>(block_.Data(), kAnswerOffset) : -1;
}

void IpcInterface::AppendPointLight(const float color[3], const float position[3]) {
    Write(AppendPointLightCommand::kSize, [&](auto b) { return EncodeAppendPointLight(b, color, position); }, true);
}

void IpcInterface::AppendSpotLight(const float color[3], const float position[3], const float direction[3],
                                   float innerAngle, float outerAngle) {
    Write(AppendSpotLightCommand::kSize, [&](auto b) {
        return EncodeAppendSpotLight(b, color, position, direction, innerAngle, outerAngle);
    }, true);
}

std::int64_t IpcInterface::LEMLightTriangleLimit() const {
    using namespace AppendLEMLightCommand;
    if (blockLimit_ < kData) return 0;
    return static_cast<std::int64_t>((blockLimit_ - kData) / (kFloatsPerTriangle * sizeof(float)));
}

void IpcInterface::AppendLEMLight(const float color[3], std::int32_t triangleCount, const float* corners) {
    const auto size = AppendLEMLightCommandSize(triangleCount);
    if (!size || *size > blockLimit_ || (triangleCount > 0 && corners == nullptr)) return;
    Write(*size, [&](auto b) { return EncodeAppendLEMLight(b, color, triangleCount, corners); }, true);
}

void IpcInterface::AppendFaces(std::int32_t vertexCount, const float* vertices, std::int32_t triangleCount,
                               const std::int32_t* triangles) {
    if (vertexCount < 0 || triangleCount < 0 || (vertexCount > 0 && vertices == nullptr) ||
        (triangleCount > 0 && triangles == nullptr))
        return;
    auto write = [this](std::int32_t n, const float* v, std::int32_t m, const std::int32_t* t) {
        if (const auto size = AppendFacesCommandSize(n, m))
            Write(*size, [&](auto b) { return EncodeAppendFaces(b, n, v, m, t); }, true);
    };
    const auto size = AppendFacesCommandSize(vertexCount, triangleCount);
    if (size && *size <= blockLimit_)
        write(vertexCount, vertices, triangleCount, triangles);
    else
        SendFacesInParts(vertexCount, vertices, triangleCount, triangles, blockLimit_, write);
}

void IpcInterface::SetModelName(std::string_view name) {
    const std::string_view text = TextUpToNul(name);
    if (const auto size = TextCommandSize(text.size()))
        Write(*size, [&](auto b) { return EncodeTextCommand(b, IpcCommand::SetModelName, text); }, true);
}

void IpcInterface::ShowMessage(std::string_view message) {
    const std::string_view text = TextUpToNul(message);
    if (const auto size = TextCommandSize(text.size()))
        Write(*size, [&](auto b) { return EncodeTextCommand(b, IpcCommand::ShowMessage, text); }, true);
}

void IpcInterface::StartBillboard() {
    Write(BareCommand::kSize, [](auto b) { return EncodeBareCommand(b, IpcCommand::StartBillboard); }, true);
}

void IpcInterface::EndBillboard(const float pivot[3], const float direction[3]) {
    Write(EndBillboardCommand::kSize, [&](auto b) { return EncodeEndBillboard(b, pivot, direction); }, true);
}

void IpcInterface::StartStaticMesh() {
    Write(BareCommand::kSize, [](auto b) { return EncodeBareCommand(b, IpcCommand::StartStaticMesh); }, true);
}

void IpcInterface::EndStaticMesh() {
    Write(BareCommand::kSize, [](auto b) { return EncodeBareCommand(b, IpcCommand::EndStaticMesh); }, true);
}

void IpcInterface::SetBackgroundSettings(float northAngle, float latitude, float longitude, std::int32_t year,
                                         std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
                                         std::int32_t second, std::int32_t timeZone) {
    Write(SetBackgroundSettingsCommand::kSize, [&](auto b) {
        return EncodeSetBackgroundSettings(b, northAngle, latitude, longitude, year, month, day, hour, minute, second,
                                           timeZone);
    }, true);
}

void IpcInterface::SetProgress(float progress) {
    Write(SetProgressCommand::kSize, [&](auto b) { return EncodeSetProgress(b, progress); }, true);
}

bool IpcInterface::GetCameraLink() {
    const bool done =
        Write(BareCommand::kSize, [](auto b) { return EncodeBareCommand(b, IpcCommand::GetCameraLink); }, false);
    return done && GetField<std::uint8_t>(block_.Data(), kAnswerOffset) != 0;
}

namespace {

// The posts that carry what the user set; the others (a reload, the viewer's own
// quit notice) mean nothing once the host has closed the viewer.
bool IsOwed(std::uint32_t id) {
    switch (static_cast<IpcMessage>(id)) {
    case IpcMessage::OnCameraChangedByGui:
    case IpcMessage::OnDatetimeUpdated:
    case IpcMessage::SaveParameters:
    case IpcMessage::RemoveAttribute:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::vector<ipc::Message> IpcInterface::TakeOwedPosts() {
    std::vector<ipc::Message> owed;
    for (ipc::Message& post : receiverWindow_.TakeUndelivered()) {
        if (post.kind == ipc::MessageKind::Post && IsOwed(post.id)) owed.push_back(std::move(post));
    }
    return owed;
}

void IpcInterface::DeliverOwedPost(const ipc::Message& post, IpcCallbacks& callbacks) {
    switch (static_cast<IpcMessage>(post.id)) {
    case IpcMessage::OnCameraChangedByGui:
        if (const auto record = DecodeCameraChanged(post.payload)) callbacks.OnCameraChangedByGui(*record);
        break;
    case IpcMessage::OnDatetimeUpdated:
        if (const auto record = DecodeDatetime(post.payload)) callbacks.OnDatetimeUpdated(*record);
        break;
    case IpcMessage::SaveParameters:
        if (const auto record = DecodeSaveParameters(post.payload)) callbacks.SaveParameters(record->name, record->data);
        break;
    case IpcMessage::RemoveAttribute:
        if (const auto record = DecodeRemoveAttribute(post.payload)) callbacks.RemoveAttribute(record->name);
        break;
    default:
        break;
    }
}

ipc::Answer IpcInterface::OnViewerMessage(const ipc::Message& message) {
    IpcCallbacks* const callbacks = callbacks_;
    if (callbacks == nullptr) return std::nullopt;
    const bool posted = message.kind == ipc::MessageKind::Post;
    const bool sent = message.kind == ipc::MessageKind::Send;
    // Each callback is the last thing done here: any of them may end the connection, and this object with it.
    switch (static_cast<IpcMessage>(message.id)) {
    case IpcMessage::OnReload:
        if (posted) callbacks->OnReload();
        break;
    case IpcMessage::OnCameraChangedByGui:
        if (const auto record = DecodeCameraChanged(message.payload); posted && record) {
            skipNextCamera_ = true;
            callbacks->OnCameraChangedByGui(*record);
        }
        break;
    case IpcMessage::OnDatetimeUpdated:
        if (const auto record = DecodeDatetime(message.payload); posted && record) {
            skipNextCamera_ = true;
            callbacks->OnDatetimeUpdated(*record);
        }
        break;
    case IpcMessage::OnRendererQuit:
        // The viewer's own notice, or ours for a viewer lost without one: the host hears it once.
        if (posted && !quitNoticed_ && !quitByHost_) {
            quitNoticed_ = true;
            closeRequested_ = true;  // it is closing already, or lost
            viewer_.Release();
            callbacks->OnRendererQuit();
        }
        break;
    case IpcMessage::SaveParameters:
    case IpcMessage::RemoveAttribute:
        if (posted) DeliverOwedPost(message, *callbacks);
        break;
    case IpcMessage::OnGetScenes:
        if (sent) {
            if (const auto scenes = callbacks->OnGetScenes()) return EncodeSceneList(*scenes);
        }
        break;
    case IpcMessage::OnRequestCameraInfo:
        if (sent) {
            if (const auto info = callbacks->OnRequestCameraInfo()) return EncodeCameraInfo(*info);
        }
        break;
    case IpcMessage::OnRequestShadowInfo:
        if (sent) {
            if (const auto info = callbacks->OnRequestShadowInfo()) return EncodeShadowInfo(*info);
        }
        break;
    case IpcMessage::LoadParameters:
        if (const auto request = DecodeLoadParametersRequest(message.payload); sent && request) {
            const StoredParameter stored = callbacks->LoadParameters(request->name);
            if (!stored.answered) return EncodeUnreadableLoadParametersAnswer();
            if (stored.bytes) return EncodeLoadParametersAnswer(*stored.bytes);
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

}  // namespace vl
