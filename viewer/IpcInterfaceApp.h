#pragma once
// The viewer's end of the IPC. Open takes over the channel named by the command
// line (-h), receives the command block and the two events from the extension and
// starts the reader of the channel; the command thread runs every command through
// vl::IVellicor. The viewer's messages to the host leave through the channel's
// queue (ViewerLink.h): posting never waits, whatever the host does; cameras and
// dates are merged into the latest, saves of one name too, every other message
// is kept in order, and Close sends what is left before it answers the host's
// quit. The GUI thread's requests are asked without waiting; the command thread's
// wait for their answers, behind what was queued before them. A GUI thread that stops running while the host
// is at work is found (WatchGuiThread).
//
// Threads: Open, Close, the command thread's start and stop and the setters on the
// owner's (GUI) thread; the posts and asks from any thread.

#include "common/IpcMessage.h"
#include "common/ParameterArray.h"
#include "platform/ipc/Event.h"
#include "platform/ipc/SharedBlock.h"
#include "platform/ipc/ViewerLink.h"
#include "viewer/GuiWatchdog.h"
#include "viewer/IVellicor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace vl {

class IpcInterfaceApp {
public:
    // receiverWindow: the channel descriptor given as -h; hostProcessId: the -p value.
    IpcInterfaceApp(IVellicor* target, int receiverWindow, int hostProcessId);
    ~IpcInterfaceApp();

    // Receives the block and the events (with a time limit) and starts reading the
    // channel. On failure everything is closed and false returned.
    bool Open();
    // Stops the command thread if it still runs, sends what is still queued (for 2 s
    // at most, when the host takes nothing; stderr names what did not go), answers a
    // pending close request and closes every object.
    void Close();
    // Any thread may ask; the block itself is remapped under blockMutex_ by the reader.
    bool IsOpen() const { return open_.load(std::memory_order_acquire); }
    // Tells the extension that the viewer is up (its main window shown).
    bool SignalReady();

    // The command thread, below normal priority. Stop sets the quit flag, wakes the
    // thread and waits for it; a running command is finished first, one that has not
    // started yet waits for the next Start.
    bool StartCommandThread();
    void StopCommandThread();
    static int CommandThread(IpcInterfaceApp* app);
    void CommandLoop();
    // Any thread: runs work on the command thread between two commands, at once when
    // none is waiting. Work not yet run when the thread stops waits for its next start.
    void RunOnCommandThread(std::function<void()> work);

    // Called on the channel's reader thread when the host asks the viewer to close
    // (the extension's quit), and when the host is gone (its end of the channel
    // closed, or its process ended). The viewer closes its main window on the GUI
    // thread; Close answers the request.
    void SetCloseRequestHandler(std::function<void()> handler);
    // The viewer program's own bound: once the host is gone, the process ends within
    // bound whether its close has finished or not. A program that runs the server for
    // a test of its own leaves it unset.
    void EndProcessWhenHostGone(std::chrono::milliseconds bound);

    // The block messages, handled on the channel's reader thread between commands.
    void ReleaseSharedBlock();
    bool ReopenSharedBlock();

    // The messages to the host, queued; false when there is no host. A camera or
    // a date replaces the one still queued, a save the one of its name.
    bool PostCameraChanged(const float eye[3], const float direction[3], const float up[3], float fieldOfView);
    bool PostDatetimeUpdated(int year, int month, int day, int hour, int minute, int second);
    void SaveParameter(const char* name, const void* data, unsigned byteCount);
    bool PostReload();
    // The last message: what is posted after it still goes before it.
    bool PostRendererQuit();

    // The requests the host answers, waiting for the answer (not on the GUI thread):
    // the stored bytes, or nullopt when the host has nothing under the name (or does not answer in time).
    std::optional<std::vector<std::uint8_t>> LoadParameter(const char* name);
    // The same, telling a host that holds nothing from one that did not answer, or
    // whose answer cannot be read.
    StoredParameter LoadStoredParameter(const char* name);
    std::optional<std::vector<SceneRecord>> GetScenes();
    std::optional<CameraInfoRecord> RequestCameraInfo();
    std::optional<ShadowInfoRecord> RequestShadowInfo();
    // The same without waiting: answered runs on the channel's reader thread with
    // the answer, or with nullopt once the send limit has passed, the answer cannot
    // be read or the host is gone (at once, on this thread, when there is no host).
    // Never after Close.
    template <typename T>
    using Answered = std::function<void(std::optional<T>)>;
    void AskScenes(Answered<std::vector<SceneRecord>> answered);
    void AskCameraInfo(Answered<CameraInfoRecord> answered);
    void AskShadowInfo(Answered<ShadowInfoRecord> answered);

    // The host has made no room for what is queued for a few seconds. changed runs
    // on the channel's reader thread each time that turns.
    bool HostBusy() const { return link_.HostBusy(); }
    void SetHostBusyHandler(std::function<void()> changed);

    // The viewer program's watch on its GUI thread (GuiWatchdog.h), through post
    // (which runs a call on the GUI thread): once the GUI thread has not run for
    // limit while the host is at work, the viewer says so on stderr and hangs up on
    // the host, which then counts it as lost, and the process ends within the bound
    // of EndProcessWhenHostGone. A program that runs the server for a test of its
    // own leaves it unwatched.
    void WatchGuiThread(std::chrono::milliseconds limit, GuiWatchdog::Post post);

    // How long a sent message waits for the host's answer (10 s unless set).
    void SetSendTimeLimit(std::chrono::milliseconds limit) { sendLimitMs_ = limit.count(); }
    // Safe from any thread, also from inside a command.
    std::size_t BlockSize() const { return blockSize_; }
    unsigned BlockReopenCount() const { return reopenCount_; }

    // Runs the command in block on target: every offset, count and text is checked
    // against the block first; a command that fails the checks, or an unknown code,
    // has no effect. Answers are written at offset 0.
    static void Dispatch(std::span<std::uint8_t> block, IVellicor& target);

private:
    std::optional<ipc::ViewerLink::Reply> OnHostMessage(const ipc::Message& message);
    void OnHostGone();
    std::optional<std::vector<std::uint8_t>> Request(IpcMessage id, std::span<const std::uint8_t> payload);
    void Ask(IpcMessage id, std::function<void(std::optional<std::vector<std::uint8_t>>)> answered);
    void RunHandedWork();
    void OnGuiFrozen(std::chrono::milliseconds limit);
    // Names on stderr what Close could not hand to the host.
    static void ReportUnsent(const std::vector<ipc::OutgoingMessage>& unsent, bool hostGone);

    ipc::Event commandReady_;
    ipc::Event commandDone_;
    ipc::Event wake_;  // ours alone: wakes the command thread to stop or to run work
    std::mutex workMutex_;
    std::vector<std::function<void()>> work_;
    ipc::SharedBlock block_;
    std::thread commandThread_;
    std::atomic<bool> quit_ {false};
    IVellicor* target_;
    int receiverWindow_;
    int hostProcessId_;

    mutable std::mutex blockMutex_;  // held while a command runs and while the block is remapped
    ipc::ViewerLink link_;
    std::atomic<std::size_t> blockSize_ {0};
    std::atomic<bool> open_ {false};
    std::atomic<unsigned> reopenCount_ {0};
    std::atomic<long long> sendLimitMs_ {10000};
    std::mutex closeMutex_;
    std::function<void()> closeHandler_;
    std::optional<std::uint32_t> pendingClose_;
    std::function<void()> busyChanged_;
    bool hostGone_ = false;
    bool closed_ = false;  // Close has begun
    // How long a viewer without its host has to close; negative while unset.
    std::atomic<long long> endBoundMs_ {-1};
    GuiWatchdog guiWatch_;
    std::atomic<bool> guiFrozen_ {false};
};

}  // namespace vl
