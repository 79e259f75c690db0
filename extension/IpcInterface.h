#pragma once
// The extension's end of the IPC. Open creates the channel, the command block and
// the two events; StartViewer starts the viewer with the channel's other end and
// hands it the block and the events; each writer puts one command into the block,
// sets the ready event and waits for the done event. The viewer's messages reach
// IpcCallbacks through the host loop, or inside the waits.
//
// Threads: the callers hold one lock, the host's (Ruby's), which a wait lets go of
// for its poll only (ipc::SetWaitRunner). One thread at a time uses a client; while
// it waits, another may ask IsAlive, HasViewer or ViewerProcessId, or Stop it. Quit
// and Close run once nobody else uses the client.
//
// Every wait for the viewer lasts as long as the viewer works (ViewerLiveness): it
// ends when the answer comes, when the viewer is lost (ended, hung up, stuck, or
// past the call limit), shortly after the host's thread is interrupted, or at once
// when the client is stopped. A lost viewer is forgotten and the host learns of it
// one way only: IsAlive turns false and, through the host loop, OnRendererQuit is
// called once, as when the viewer closes by itself (never after the host's own
// Quit). One lost while it may still run, or that a quit did not close within
// kQuitLimit, is ended: hung up on (a viewer that runs at all then closes by
// itself), terminated kEndGrace later, killed kEndGrace after that, and waited for
// at most kKillReap more.
//
// A viewer belongs to the process that started it (ViewerProcess, ReceiverWindow).
// In a fork's child the client has no viewer: every call answers as without one,
// and Quit and Close neither post, signal nor shut down anything of the parent's.

#include "common/FunctionRef.h"
#include "common/IpcCommand.h"
#include "extension/IpcCallbacks.h"
#include "extension/ViewerLiveness.h"
#include "platform/ipc/Event.h"
#include "platform/ipc/ReceiverWindow.h"
#include "platform/ipc/SharedBlock.h"
#include "platform/ipc/ViewerProcess.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vl {

class IpcInterface {
public:
    // How long Quit waits for the viewer to close before it is ended.
    static constexpr std::chrono::milliseconds kQuitLimit {8000};
    // How long a viewer being ended is given, to end by itself, then after its termination.
    static constexpr std::chrono::milliseconds kEndGrace {1000};
    // How long a killed viewer is waited for (one that takes longer is reaped by the host loop).
    static constexpr std::chrono::milliseconds kKillReap {500};
    // The longest texture path a material command holds (its field keeps a NUL).
    static constexpr std::size_t kTexturePathLimit = AppendMaterialCommand::kPathCapacity - 1;

    IpcInterface();
    virtual ~IpcInterface();  // Close

    // Creates the objects (no viewer yet). On a connection that is still open the old
    // viewer is told to quit and everything is closed first. callbacks is not owned.
    bool Open(IpcCallbacks* callbacks);
    // Starts "VLApp" from the folder of the module holding this code (the extension)
    // with "-h<channel> -p<host pid>", hands over the objects and waits until the
    // viewer reports it is up. false when it cannot start, is lost before it is up,
    // or the wait is interrupted; a viewer stuck or interrupted on its way up is ended.
    bool StartViewer();
    bool StartViewer(const std::filesystem::path& program);
    // Closes every object. A viewer still running that was not asked to quit is told to now.
    void Close();
    // The viewer process runs (one found ended is lost, see above).
    bool IsAlive();
    // A viewer is held: started by this process, not yet found lost, and the client
    // not stopped. Asks nothing of the viewer (an importer asks it between batches).
    virtual bool HasViewer() const { return viewer_.Valid() && !Stopped(); }
    // Asks the viewer to close and waits until it has or is gone; one that has not
    // within the quit limit (or is lost meanwhile) is ended. An interrupt leaves it
    // closing on its own. A stopped client quits all the same.
    void Quit();
    // What the viewer posted for the host to keep (settings saved or removed, the
    // user's camera and date) and the host has not read yet, in order; the host loop
    // then delivers none of it. Taken once the viewer has closed, so that a quit does
    // not drop what the user set while the host was busy.
    std::vector<ipc::Message> TakeOwedPosts();
    // Hands one of them to callbacks as the host loop would have.
    static void DeliverOwedPost(const ipc::Message& post, IpcCallbacks& callbacks);
    // Any thread: ends the call that uses the client now, and every later one, as
    // though the viewer were gone (a wait in progress ends at once, nothing more is
    // sent), without telling the host of a loss. The viewer is left as it is, for the
    // Quit or Close that follows. Never undone.
    void Stop();
    bool Stopped() const { return stopped_.load(std::memory_order_acquire); }

    // The writers, one per command (those the importer sends are virtual, so a
    // test can record them). With no viewer, or when the viewer is found gone
    // during the command, they return at once with the answers of a missing viewer
    // (material id -1, camera link false). A command that the block cannot hold, or
    // whose arguments are malformed, is not sent. A wait given up at an interrupt
    // leaves the command to the viewer, which runs it; its answer is lost, and the
    // next command waits for it first (one that cannot while the interrupt lasts
    // is not sent).
    void PrepareRendering();  // answers the viewer's sent messages while it waits
    // Returns whether the camera was sent: a camera change that the viewer reported
    // since the last DoRendering makes it drop this one.
    bool DoRendering(const float eye[3], const float direction[3], const float up[3], float fieldOfView,
                     const float vector[3]);
    // A texture path longer than kTexturePathLimit sends the material untextured.
    virtual int AppendMaterial(const float ambient[3], const float diffuse[3], const float specular[3], float diffuseFactor,
                       float specularExponent, float reflectance, std::int32_t reflectionBlur,
                       float refractionIndex, std::int32_t refractionBlur, float opacity, bool hasTexture,
                       std::string_view texturePath, float bumpDepth);
    virtual void AppendPointLight(const float color[3], const float position[3]);
    virtual void AppendSpotLight(const float color[3], const float position[3], const float direction[3], float innerAngle,
                         float outerAngle);
    // corners: 9 floats per triangle. A light of more than LEMLightTriangleLimit
    // triangles does not fit the block and is not sent.
    virtual void AppendLEMLight(const float color[3], std::int32_t triangleCount, const float* corners);
    // vertices: 10 floats each; triangles: 4 int32 each (3 indices, material word).
    // A batch too large for the block goes in parts (FaceBatchParts.h).
    virtual void AppendFaces(std::int32_t vertexCount, const float* vertices, std::int32_t triangleCount,
                     const std::int32_t* triangles);
    // Texts in the ANSI code page (UTF-8), sent up to their first NUL.
    virtual void SetModelName(std::string_view name);
    virtual void StartBillboard();
    virtual void EndBillboard(const float pivot[3], const float direction[3]);
    virtual void StartStaticMesh();
    virtual void EndStaticMesh();
    // timeZone as it crosses: whole hours, see TimeZoneToWire.
    void SetBackgroundSettings(float northAngle, float latitude, float longitude, std::int32_t year,
                               std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
                               std::int32_t second, std::int32_t timeZone);
    virtual void ShowMessage(std::string_view text);
    virtual void SetProgress(float progress);
    bool GetCameraLink();

    // Inside a command list, commands without an answer are gathered in the block and
    // reach the viewer together: when the block is full, before a command with an
    // answer, and at EndCommandList. One handshake then carries many commands, which
    // the viewer runs in the same order as one by one. A command too large for the
    // block goes alone, as outside a list. Lists do not nest.
    // With `overlap`, a full list goes to the viewer while the next one is gathered
    // in a buffer of the host's own, and the host waits for it only before it writes
    // the block again: a long stream then walks the model while the viewer takes in
    // what came before. Either way, what was gathered has run once EndCommandList
    // (or a command with an answer) returns.
    void BeginCommandList(bool overlap = false);
    void EndCommandList();

    // Grows the command block to hold bytes, telling the viewer to release and reopen
    // it. false when bytes pass the block's limit, it cannot grow or the viewer did
    // not map the grown block; both sides then stay on the old block.
    bool EnsureBlockSize(std::size_t bytes);

    bool SkipsNextCamera() const { return skipNextCamera_; }
    std::size_t BlockSize() const { return blockSize_; }
    // The most triangles one AppendLEMLight carries: as many as the block can grow to hold.
    std::int64_t LEMLightTriangleLimit() const;
    int ViewerProcessId() const { return viewer_.Id(); }
    // How long a viewer may use no CPU while it owes an answer before it counts as
    // stuck, and how long one call may wait for it (ViewerLiveness's limits unless set).
    void SetLimits(ViewerLiveness::Limits limits) { limits_ = limits; }
    void SetStuckLimit(std::chrono::milliseconds limit) { limits_.stuck = limit; }
    // How long Quit waits (kQuitLimit unless set).
    void SetQuitLimit(std::chrono::milliseconds limit) { quitLimit_ = limit; }
    // Asked between the slices of every wait: true while the host's thread has an
    // interrupt to take (a signal, Thread#raise). Waits then end soon.
    void SetInterruptCheck(bool (*check)()) { interruptCheck_ = check; }
    // How far the block may grow (default and at most kCommandBlockMaxSize).
    void SetBlockLimit(std::size_t bytes);

private:
    // Writes one command with encode and runs the handshake; true when the viewer did it.
    // A listable command (IsListable) inside a list is gathered instead; true then
    // once it is in the list.
    bool Write(std::size_t bytes, FunctionRef<bool(std::span<std::uint8_t>)> encode, bool listable,
               bool prepareRendering = false);
    // Adds the command to the gathered list, sending the list first when the block is
    // full. False when the command is too large for a list.
    bool Gather(std::size_t bytes, FunctionRef<bool(std::span<std::uint8_t>)> encode, bool& done);
    // Sends what was gathered, after the list still in flight has run; true when
    // there was nothing or the viewer ran it (took it, without `wait`).
    bool SendList(bool wait = true);
    // Waits for the list in flight, if any; true when there was none or it ran.
    bool AwaitListInFlight();
    // Where commands are gathered: the block, or the host's own buffer when lists overlap.
    std::span<std::uint8_t> ListSpace();
    bool Commit(bool prepareRendering);
    // Waits for the command signalled last; false when the viewer was lost or the
    // wait was given up at an interrupt (the command then stays in flight).
    bool WaitForDone(bool prepareRendering);
    // The viewer is lost: forgotten (ended first when it may still run), and the
    // host told through the host loop.
    void LoseViewer(bool mayStillRun);
    // Hangs up on the viewer, then terminates and kills it after kEndGrace each.
    void EndViewer();
    // Whether a reply that has not come yet is still worth waiting for; the viewer is lost when not.
    bool StillWaiting(ViewerLiveness& liveness);
    // The host's thread has had an interrupt to take for longer than a wait goes on after it.
    bool InterruptDue(std::optional<std::chrono::steady_clock::time_point>& since) const;
    ipc::Answer OnViewerMessage(const ipc::Message& message);

    IpcCallbacks* callbacks_ = nullptr;
    ipc::ReceiverWindow receiverWindow_;
    ipc::UniqueFd viewerEnd_;  // the channel end the viewer inherits
    ipc::Event commandReady_;
    ipc::Event commandDone_;
    ipc::ViewerProcess viewer_;
    ipc::SharedBlock block_;
    // Set by Stop; every wait of the client's user polls it.
    const ipc::Event stop_ = ipc::Event::Create();
    std::atomic<bool> stopped_ {false};
    bool inCommand_ = false;
    bool listOpen_ = false;
    std::size_t listEnd_ = 0;  // where the next gathered command goes; 0 while none is
    std::int32_t listCount_ = 0;
    bool listOverlap_ = false;
    bool listInFlight_ = false;  // a list or command signalled to the viewer, not yet waited for
    bool inFlightServesSends_ = false;  // that one is PrepareRendering, which asks the host
    std::vector<std::uint8_t> listBuffer_;  // the next list, while one is in flight
    std::size_t blockSize_ = 0;  // bytes both sides have mapped
    std::size_t blockLimit_;
    bool skipNextCamera_ = false;
    bool closeRequested_ = false;  // the viewer was told to close (by Quit), or hung up on
    bool quitByHost_ = false;      // Quit ran: the host is not told the viewer quit
    bool quitNoticeQueued_ = false;
    bool quitNoticed_ = false;     // OnRendererQuit was called
    ViewerLiveness::Limits limits_;
    std::chrono::milliseconds quitLimit_ {kQuitLimit};
    bool (*interruptCheck_)() = nullptr;
};

}  // namespace vl
