// The viewer's server against a host made of the same platform pieces in this
// process, and its dispatch on blocks written by hand.

#include "common/ByteRecord.h"
#include "common/IpcCommand.h"
#include "common/IpcMessage.h"
#include "platform/ipc/ReceiverWindow.h"
#include "platform/ipc/ViewerProcess.h"
#include "tests/ipc/RecordingVellicor.h"
#include "tests/support/MachineLoad.h"
#include "viewer/IpcInterfaceApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstring>
#include <mutex>
#include <thread>

using namespace vl;
using namespace std::chrono_literals;

namespace {

// The command thread records calls while the test reads them, so both sides take the mutex; the
// tests that call Dispatch directly read calls on one thread without it.
class Recorder final : public test::RecordingVellicor {
public:
    void Record(const std::string& line) override {
        std::lock_guard lock(mutex);
        calls.push_back(line);
    }
    std::vector<std::string> Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

// Returns a zero-filled buffer of exactly size bytes holding what encode wrote.
std::vector<std::uint8_t> Block(std::size_t size, const std::function<bool(std::span<std::uint8_t>)>& encode) {
    std::vector<std::uint8_t> block(size, 0);
    EXPECT_TRUE(encode(block));
    return block;
}

// The extension's side, in this process: the objects, the Hello, the handshake.
class FakeHost {
public:
    // Creates the channel pair and keeps the viewer end for the app, routes the host end's
    // messages to Receive, and makes the two events and a block of blockSize that may grow to
    // kCommandBlockMaxSize.
    explicit FakeHost(std::size_t blockSize = 4096) {
        ipc::UniqueFd hostEnd;
        EXPECT_TRUE(ipc::MessageChannel::CreatePair(hostEnd, viewerEnd));
        EXPECT_TRUE(window.Create(std::move(hostEnd), [this](const ipc::Message& m) { return Receive(m); }));
        ready = ipc::Event::Create();
        done = ipc::Event::Create();
        block = ipc::SharedBlock::Create(blockSize, kCommandBlockMaxSize);
    }
    // The Hello carries the 4-byte version and three descriptors in the order block, ready, done;
    // Open refuses other objects in those places.
    void SendHello() {
        const std::int32_t version = kHelloVersion;
        const int fds[3] = {block.Descriptor(), ready.Descriptor(), done.Descriptor()};
        EXPECT_TRUE(window.Post(static_cast<std::uint32_t>(IpcSessionMessage::Hello),
                                std::span(reinterpret_cast<const std::uint8_t*>(&version), 4), fds));
    }
    // Writes with encode, sets the ready event and waits for done; false on time-out.
    bool Run(const std::function<bool(std::span<std::uint8_t>)>& encode) {
        // The encoder gets the whole mapped block.
        EXPECT_TRUE(encode({block.Data(), block.Size()}));
        ready.Set();
        // Waits up to 5 s for the viewer to set done.
        const bool finished = window.WaitForEvent(done, 5s, true) == ipc::WaitResult::Signalled;
        // done stays set until reset, so without this the next Run would return before its own
        // command had run.
        done.Reset();
        return finished;
    }
    // Every message is recorded; the answer hook, when set, decides the reply, and otherwise there
    // is none.
    ipc::Answer Receive(const ipc::Message& m) {
        received.push_back({m.id, m.payload});
        return answer ? answer(m) : std::nullopt;
    }

    ipc::UniqueFd viewerEnd;
    ipc::ReceiverWindow window;
    ipc::Event ready, done;
    ipc::SharedBlock block;
    std::function<ipc::Answer(const ipc::Message&)> answer;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> received;
};

// Member order matters: host is built first, so its viewerEnd exists when app takes it over, and
// recorder is built before app receives its address.
struct Connected {
    FakeHost host;
    Recorder recorder;
    IpcInterfaceApp app {&recorder, host.viewerEnd.Release(), ipc::CurrentProcessId()};
    // The Hello is posted before Open, which reads it.
    Connected() {
        host.SendHello();
        EXPECT_TRUE(app.Open());
    }
};

const float kA[3] = {1, 2, 3}, kB[3] = {4, 5, 6};

}  // namespace

TEST(IpcServerDispatch, MalformedCommandsHaveNoEffect) {
    const float vertices[10] = {};
    const std::int32_t triangle[4] = {0, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> block;
        std::size_t field;     // int32 to overwrite
        std::int32_t value;
    };
    // faces keeps its vertex count at 4, its vertex offset at 8, its triangle count at 12 and its
    // index offset at 16; lem keeps its count at 16 and offset at 20; text keeps its text offset
    // at 4.
    const auto faces = Block(200, [&](auto b) { return EncodeAppendFaces(b, 1, vertices, 1, triangle); });
    const auto lem = Block(200, [&](auto b) { return EncodeAppendLEMLight(b, kA, 1, vertices); });
    const auto text = Block(64, [](auto b) { return EncodeTextCommand(b, IpcCommand::ShowMessage, "hello"); });
    // Vertex offset 196 leaves 4 bytes for a 40-byte vertex in the 200-byte block, 21 is not a
    // multiple of 4, and 0 points into the header.
    const std::vector<Case> cases = {
        {"negative vertex count", faces, 4, -1},
        {"vertices past the end", faces, 4, 5},
        {"vertex offset past the end", faces, 8, 196},
        {"vertex offset misaligned", faces, 8, 21},
        {"vertex offset into the header", faces, 8, 0},
        {"triangle count past the end", faces, 12, 0x7FFFFFFF},
        {"index offset negative", faces, 16, -16},
        {"LEM count past the end", lem, 16, 100},
        {"LEM offset past the end", lem, 20, 0x7FFFFFF0},
        {"text offset past the end", text, 4, 64},
        {"text offset negative", text, 4, -8},
        {"code 0", text, 0, 0},
        {"code 18: a list whose first entry is longer than the block", text, 0, 18},
        {"code 19", text, 0, 19},
        {"code -1", text, 0, -1},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        auto block = c.block;
        // Each case overwrites one int32 of a copy of a good block.
        PutField<std::int32_t>(block.data(), c.field, c.value);
        const auto before = block;
        // Nothing is recorded, and the block, which a command could also answer into, is left as
        // it was.
        IpcInterfaceApp::Dispatch(block, recorder);
        // The streamed message is only built when the expectation fails, so front() is reached
        // only if a call was recorded.
        EXPECT_TRUE(recorder.calls.empty()) << c.name << ": " << recorder.calls.front();
        EXPECT_EQ(block, before) << c.name;
    }
    // A text that does not end inside the block is not read past it.
    auto unterminated = text;
    // Every byte from the text's start to the end is 'x', so there is no NUL inside the block.
    std::memset(unterminated.data() + 8, 'x', unterminated.size() - 8);
    Recorder recorder;
    IpcInterfaceApp::Dispatch(unterminated, recorder);
    EXPECT_TRUE(recorder.calls.empty());
    // Fixed-size commands in a block too short for them.
    for (std::int32_t code = 1; code <= 17; ++code) {
        std::vector<std::uint8_t> tiny(4);
        PutField<std::int32_t>(tiny.data(), 0, code);
        Recorder r;
        IpcInterfaceApp::Dispatch(tiny, r);
        // Only the commands with nothing past their code fit in 4 bytes: codes 1, 10, 12, 13 and
        // 17.
        const bool bare = code == 1 || code == 10 || code == 12 || code == 13 || code == 17;
        EXPECT_EQ(r.calls.size(), bare ? 1u : 0u) << "code " << code;
    }
}

TEST(IpcServerDispatch, AListRunsItsCommandsInOrderAndSkipsThoseThatMayNotBeListed) {
    // Three vertices of 10 floats each.
    const float vertices[30] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::int32_t triangle[4] = {0, 1, 2, 7};
    // Entries as the extension gathers them; the list header is written last.
    const auto list = [&](std::vector<std::function<bool(std::span<std::uint8_t>)>> commands,
                          std::vector<std::size_t> sizes) {
        std::vector<std::uint8_t> block(1024, 0);
        std::size_t at = CommandListCommand::kEntries;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            EXPECT_TRUE(commands[i](EncodeListedCommand(block, at, sizes[i])));
            at += ListedCommandSize(sizes[i]);
        }
        EXPECT_TRUE(EncodeCommandListHeader(block, static_cast<std::int32_t>(commands.size())));
        return block;
    };
    const auto bare = [](IpcCommand code) { return [code](std::span<std::uint8_t> b) { return EncodeBareCommand(b, code); }; };
    const std::size_t facesSize = *AppendFacesCommandSize(3, 1);
    // Seven entries: the material, the preparation, the camera-link request and the nested empty
    // list may not be listed and are skipped, which leaves three calls.
    auto block = list({bare(IpcCommand::StartStaticMesh),
                       [&](auto b) { return EncodeAppendFaces(b, 3, vertices, 1, triangle); },
                       [](auto b) { return EncodeAppendMaterial(b, kA, kA, kA, 1, 1, 0, 0, 1, 0, 1, false, "", 0); },
                       bare(IpcCommand::PrepareRendering), bare(IpcCommand::GetCameraLink),
                       [](auto b) { return EncodeCommandListHeader(b, 0); }, bare(IpcCommand::EndStaticMesh)},
                      {4, facesSize, *AppendMaterialCommandSize(0), 4, 4, 8, 4});
    Recorder recorder;
    IpcInterfaceApp::Dispatch(block, recorder);
    ASSERT_EQ(recorder.calls.size(), 3u) << "no material, no preparation, no answer, no list in a list";
    EXPECT_EQ(recorder.calls[0], "StartStaticMesh");
    EXPECT_EQ(recorder.calls[1].rfind("AppendFaces 3 ", 0), 0u) << recorder.calls[1];
    EXPECT_EQ(recorder.calls[2], "EndStaticMesh");

    // A malformed entry ends the list; what came before it has run.
    struct Case {
        const char* name;
        std::size_t field;  // int32 to overwrite
        std::int32_t value;
        std::size_t ran;
    };
    // Where the second entry begins; its first int32 is the entry length these cases overwrite.
    const std::size_t second = CommandListCommand::kEntries + ListedCommandSize(4);
    const Case cases[] = {
        {"a count beyond the entries", CommandListCommand::kCount, 1000, 3},
        {"a negative count", CommandListCommand::kCount, -1, 0},
        {"an entry longer than the block", second, 1 << 20, 1},
        {"a negative length", second, -4, 1},
    };
    for (const Case& c : cases) {
        auto hostile = block;
        PutField<std::int32_t>(hostile.data(), c.field, c.value);
        Recorder r;
        IpcInterfaceApp::Dispatch(hostile, r);
        EXPECT_EQ(r.calls.size(), c.ran) << c.name;
    }
}

TEST(IpcServerDispatch, MaterialWithBadPathAnswersMinusOne) {
    auto block = Block(100, [](auto b) { return EncodeAppendMaterial(b, kA, kA, kA, 1, 1, 0, 0, 1, 0, 1, true, "t", 0); });
    // The path offset at 72 is moved past the 100-byte block.
    PutField<std::int32_t>(block.data(), 72, 1000);
    Recorder recorder;
    recorder.materials = 7;
    IpcInterfaceApp::Dispatch(block, recorder);
    EXPECT_TRUE(recorder.calls.empty());
    // Although the recorder would return 7, no call is made, and -1 is written into the code field
    // at offset 0 as the answer.
    EXPECT_EQ(GetField<std::int32_t>(block.data(), 0), -1);
}

TEST(IpcServer, RunsEachCommandAndWritesTheAnswers) {
    Connected c;
    ASSERT_TRUE(c.app.StartCommandThread());
    // The recorder's values come back to the host in the block's first int32: 5 for the material,
    // then 1 for the linked camera.
    c.recorder.materials = 5;
    ASSERT_TRUE(c.host.Run([](auto b) { return EncodeAppendMaterial(b, kA, kB, kA, 1, 2, 0.25f, 1, 1.5f, 0, 1, false, "", 0.5f); }));
    EXPECT_EQ(GetField<std::int32_t>(c.host.block.Data(), 0), 5);
    c.recorder.linked = true;
    ASSERT_TRUE(c.host.Run([](auto b) { return EncodeBareCommand(b, IpcCommand::GetCameraLink); }));
    EXPECT_EQ(GetField<std::int32_t>(c.host.block.Data(), 0), 1);
    ASSERT_TRUE(c.host.Run([](auto b) { return EncodeSetBackgroundSettings(b, 0, 0, 0, 2024, 1, 2, 3, 4, 5, -3); }));
    // Unknown codes are acknowledged (the done event is set) and do nothing.
    for (std::int32_t code : {0, 18}) {
        EXPECT_TRUE(c.host.Run([&](auto b) {
            PutField<std::int32_t>(b.data(), 0, code);
            return true;
        })) << code;
    }
    EXPECT_EQ(c.recorder.Calls(), (std::vector<std::string> {
                                      "AppendMaterial 1,2,3 4,5,6 1,2,3 1 2 0.25 1 1.5 0 1 0 [] 0.5",
                                      "GetCameraLink",
                                      "SetBackgroundSettings 0 0 0 2024 1 2 3 4 5 -3.00000",
                                  }));
}

TEST(IpcServer, QuitWithoutACommandEndsTheThreadWithoutDone) {
    Connected c;
    ASSERT_TRUE(c.app.StartCommandThread());
    // Stopping without a command must not set done.
    c.app.StopCommandThread();
    EXPECT_FALSE(c.host.done.IsSet());
    EXPECT_TRUE(c.recorder.Calls().empty());
}

TEST(IpcServer, StoppedThreadLeavesTheNextCommandToTheRestartedOne) {
    Connected c;
    ASSERT_TRUE(c.app.StartCommandThread());
    ASSERT_TRUE(c.host.Run([](auto b) { return EncodeBareCommand(b, IpcCommand::GetCameraLink); }));
    // Stopped right after one command has run.
    c.app.StopCommandThread();
    // Restarting does not run the last command again.
    ASSERT_TRUE(c.app.StartCommandThread());
    c.app.StopCommandThread();
    EXPECT_EQ(c.recorder.Calls(), (std::vector<std::string> {"GetCameraLink"}));

    // A command written while no thread runs waits for the next one, and runs once.
    EncodeBareCommand({c.host.block.Data(), c.host.block.Size()}, IpcCommand::StartStaticMesh);
    c.host.ready.Set();
    ASSERT_TRUE(c.app.StartCommandThread());
    // Waits for done directly, as Run would, because the command was already written.
    EXPECT_EQ(c.host.window.WaitForEvent(c.host.done, 5s, true), ipc::WaitResult::Signalled);
    c.host.done.Reset();
    c.app.StopCommandThread();
    EXPECT_EQ(c.recorder.Calls(), (std::vector<std::string> {"GetCameraLink", "StartStaticMesh"}));
}

// Work another thread hands over runs on the command thread between two commands,
// at once when none waits, and is kept for a thread that is not running yet.
TEST(IpcServer, HandedWorkRunsBetweenCommandsWithoutAnsweringTheHost) {
    Connected c;
    std::atomic<int> ran{0};
    auto work = [&c, &ran](const char* name) {
        return [&c, &ran, name] {
            c.recorder.Record(name);
            ++ran;
        };
    };
    // Handed over before the thread exists, so it waits for it and runs first.
    c.app.RunOnCommandThread(work("before the thread"));
    ASSERT_TRUE(c.app.StartCommandThread());
    c.app.RunOnCommandThread(work("while idle"));
    // Waits up to 5 s for both pieces of work.
    for (int i = 0; i < 500 && ran < 2; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(c.host.done.IsSet()) << "work is not a command";
    ASSERT_TRUE(c.host.Run([](auto b) { return EncodeBareCommand(b, IpcCommand::GetCameraLink); }));
    c.app.StopCommandThread();
    EXPECT_EQ(c.recorder.Calls(), (std::vector<std::string> {"before the thread", "while idle", "GetCameraLink"}));
}

TEST(IpcServer, ParameterMessagesCarryTheirRecords) {
    Connected c;
    const float eyeHeight = 70.0f;
    // The setting goes out as a Post, recorded by the host's Receive.
    c.app.SaveParameter("eye_height", &eyeHeight, 4);
    c.host.answer = [](const ipc::Message& m) -> ipc::Answer {
        const auto request = DecodeLoadParametersRequest(m.payload);
        if (request && request->name == "brightness") return EncodeLoadParametersAnswer(std::vector<std::uint8_t>{1, 2});
        // This header announces 9 bytes but none follow.
        if (request && request->name == "broken!!!!") return std::vector<std::uint8_t>{8, 0, 0, 0, 9, 0, 0, 0};
        if (request && request->name == "failed") return EncodeUnreadableLoadParametersAnswer();
        return std::nullopt;
    };
    // The host answers on its own thread while the viewer waits on this one.
    std::atomic<bool> stop {false};
    // LoadParameter blocks this thread until the host answers, so the host's loop has to run on a
    // thread of its own.
    std::thread host([&] {
        while (!stop) hostloop::Pump(10ms);
    });
    const auto stored = c.app.LoadParameter("brightness");
    // No hook case matches, so the host gives no answer payload; the checks below read that as
    // answered with nothing stored.
    const auto missing = c.app.LoadParameter("lightMap_x");
    const auto broken = c.app.LoadParameter("broken!!!!");
    const StoredParameter nothingStored = c.app.LoadStoredParameter("lightMap_x");
    const StoredParameter failed = c.app.LoadStoredParameter("failed");
    const StoredParameter brokenStored = c.app.LoadStoredParameter("broken!!!!");
    stop = true;
    host.join();

    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_FALSE(missing);
    EXPECT_FALSE(broken) << "an answer shorter than its byte count is refused";
    EXPECT_TRUE(nothingStored.answered);
    EXPECT_FALSE(nothingStored.bytes);
    // A host's failed load and an answer that does not decode are not "nothing stored".
    EXPECT_FALSE(failed.answered);
    EXPECT_FALSE(brokenStored.answered);
    // One save and six loads.
    ASSERT_EQ(c.host.received.size(), 7u);
    const auto withId = [&](IpcMessage id) {
        for (const auto& [received, payload] : c.host.received)
            if (received == static_cast<std::uint32_t>(id)) return payload;
        return std::vector<std::uint8_t>();
    };
    // withId returns the first message with that id, here the request for "brightness": 4 + 11 =
    // 15 bytes.
    EXPECT_EQ(withId(IpcMessage::LoadParameters).size(), 15u);
    const auto save = withId(IpcMessage::SaveParameters);
    ASSERT_EQ(save.size(), 27u);
    EXPECT_EQ(GetField<std::int32_t>(save.data(), 0), 12);
    EXPECT_EQ(GetField<std::int32_t>(save.data(), 4), 23);
    EXPECT_EQ(GetField<std::int32_t>(save.data(), 8), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&save[12])), "eye_height");
    EXPECT_EQ(GetField<float>(save.data(), 23), 70.0f);
}

TEST(IpcServer, RequestsTheHostDoesNotAnswerEndAtTheTimeLimit) {
    Connected c;
    // No loop runs for the host in this test, so none of these requests is answered.
    c.app.SetSendTimeLimit(100ms);
    EXPECT_FALSE(c.app.RequestCameraInfo());
    EXPECT_FALSE(c.app.LoadParameter("gamma"));
    EXPECT_FALSE(c.app.LoadStoredParameter("presets").answered) << "no answer is not \"nothing stored\"";
    // Asked without waiting: the asker has nothing once the limit has passed.
    std::atomic<int> nothing {0};
    // Each asker's callback receives nullopt once the 100 ms limit has passed; the counter reaches
    // 3 when all three have.
    c.app.AskCameraInfo([&](std::optional<CameraInfoRecord> info) { nothing += !info; });
    c.app.AskShadowInfo([&](std::optional<ShadowInfoRecord> info) { nothing += !info; });
    c.app.AskScenes([&](std::optional<std::vector<SceneRecord>> scenes) { nothing += !scenes; });
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (nothing < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(nothing, 3);
}

// Asked without waiting, the answers come to the asker decoded; one that does not
// decode is none. No host: nothing, at once.
TEST(IpcServer, AsksAreAnsweredWithoutWaiting) {
    Connected c;
    c.host.answer = [](const ipc::Message& m) -> ipc::Answer {
        if (m.id == static_cast<std::uint32_t>(IpcMessage::OnRequestCameraInfo)) {
            // The last triple is the pivot, so pivot[2] is 6 and std::to_string prints it as
            // "6.000000".
            CameraInfoRecord info {{1, 2, 3}, {0, 1, 0}, {0, 0, 1}, 0.5f, {4, 5, 6}};
            return EncodeCameraInfo(info);
        }
        // Every other request gets three bytes, which do not decode as a 40-byte shadow record, so
        // the asker gets none.
        return std::vector<std::uint8_t>{1, 2, 3};
    };
    std::mutex mutex;
    std::vector<std::string> got;
    const auto note = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        got.push_back(what);
    };
    c.app.AskCameraInfo([&](std::optional<CameraInfoRecord> info) { note(info ? std::to_string(info->pivot[2]) : "none"); });
    c.app.AskShadowInfo([&](std::optional<ShadowInfoRecord> info) { note(info ? "shadow" : "no shadow"); });
    // The host's loop runs on this thread, up to 3000 pumps of 10 ms, until both answers have
    // come.
    for (int i = 0; i < 3000; ++i) {
        hostloop::Pump(10ms);
        std::lock_guard lock(mutex);
        if (got.size() == 2) break;
    }
    EXPECT_EQ(got, (std::vector<std::string>{"6.000000", "no shadow"}));
    c.app.Close();
    bool atOnce = false;
    // Once closed, the callback runs before AskScenes returns, which the plain bool relies on.
    c.app.AskScenes([&](std::optional<std::vector<SceneRecord>> scenes) { atOnce = !scenes; });
    EXPECT_TRUE(atOnce);
}

// A close sends what is still queued before it answers the host's quit, the
// quit notice last; a host that takes nothing holds the close no longer than its
// bound, and stderr names what did not reach it.
TEST(IpcServer, CloseSendsWhatIsQueuedWithinItsBoundOrSaysWhatDidNotGo) {
    // One run with a host that reads, and one with a host that takes nothing.
    for (const bool hostReads : {true, false}) {
        SCOPED_TRACE(hostReads ? "the host reads" : "the host takes nothing");
        Connected c;
        std::atomic<bool> asked {false};
        c.app.SetCloseRequestHandler([&] { asked = true; });
        const float eye[3] = {0, 0, 0}, direction[3] = {0, 1, 0}, up[3] = {0, 0, 1};
        // More settings than the channel holds: what follows them waits in the queue.
        for (int i = 0; i < 100; ++i) {
            const std::string name = "fill" + std::to_string(i);
            c.app.SaveParameter(name.c_str(), &i, sizeof i);
        }
        for (int i = 0; i < 1000; ++i) {
            const float at[3] = {static_cast<float>(i), 0, 0};
            c.app.PostCameraChanged(at, direction, up, 0.5f);
        }
        const float eyeHeight = 66.0f;
        c.app.SaveParameter("eye_height", &eyeHeight, sizeof eyeHeight);
        c.app.PostRendererQuit();
        c.app.PostCameraChanged(eye, direction, up, 0.5f);
        // Captured before the close starts, so its message is caught.
        testing::internal::CaptureStderr();
        std::chrono::steady_clock::duration closing {};
        std::thread viewerGui([&] {
            // With a reading host, the viewer closes only after the host's close request has
            // reached its handler.
            if (hostReads)
                while (!asked) std::this_thread::sleep_for(1ms);
            const auto started = std::chrono::steady_clock::now();
            c.app.Close();
            closing = std::chrono::steady_clock::now() - started;
        });
        if (hostReads) {
            // The host waits for the answer on this thread while the viewer closes on the other.
            const auto reply = c.host.window.Send(static_cast<std::uint32_t>(IpcSessionMessage::CloseRequest), {}, 30s);
            EXPECT_TRUE(reply.answered);
        }
        viewerGui.join();
        const std::string told = testing::internal::GetCapturedStderr();
        // The host reads what is in the channel, also once the viewer has closed.
        hostloop::Pump(0ms);
        std::vector<std::uint32_t> ids;
        for (const auto& [id, payload] : c.host.received) ids.push_back(id);
        const auto count = [&](IpcMessage id) { return std::count(ids.begin(), ids.end(), static_cast<std::uint32_t>(id)); };
        if (hostReads) {
            EXPECT_EQ(told, "");
            ASSERT_FALSE(ids.empty());
            EXPECT_EQ(ids.back(), static_cast<std::uint32_t>(IpcMessage::OnRendererQuit)) << "the quit notice last";
            // 101 is the 100 fills plus eye_height.
            EXPECT_EQ(count(IpcMessage::SaveParameters), 101);
            const auto lastCamera = std::find_if(c.host.received.rbegin(), c.host.received.rend(), [](const auto& r) {
                return r.first == static_cast<std::uint32_t>(IpcMessage::OnCameraChangedByGui);
            });
            ASSERT_NE(lastCamera, c.host.received.rend());
            const auto record = DecodeCameraChanged(lastCamera->second);
            ASSERT_TRUE(record);
            // The last camera message read must decode with eye[0] at 0, as the final post had.
            EXPECT_EQ(record->eye[0], 0.0f) << "the camera posted last, though after the quit notice";
        } else {
            // With nobody reading, the close gave up between 1.9 s and the bound that LoadBound
            // derives from 20 s.
            EXPECT_LT(closing, test::LoadBound(20s));
            EXPECT_GE(closing, 1900ms) << "the close waited for the host within its bound";
            // The quit notice never got into the channel, yet the settings that did can still be
            // read.
            EXPECT_EQ(count(IpcMessage::OnRendererQuit), 0);
            EXPECT_GT(count(IpcMessage::SaveParameters), 0) << "what went into the channel stays readable";
            EXPECT_EQ(told.rfind("VLApp: the host took no messages while the viewer closed; this did not reach it: the setting "
                                 "\"fill", 0), 0u) << told;
            EXPECT_NE(told.find(", the camera, the setting \"eye_height\" stored in the model, the notice that the "
                                "viewer closed\n"),
                      std::string::npos)
                << told;
        }
    }
}

TEST(IpcServer, ReopenMapsTheGrownBlock) {
    Connected c;
    ASSERT_TRUE(c.app.StartCommandThread());
    EXPECT_EQ(c.app.BlockSize(), 4096u);
    // Releases the block before the host grows it, then reopens it after the Grow.
    const auto release =
        c.host.window.Send(static_cast<std::uint32_t>(IpcMessage::ReleaseSharedBlock), {}, 5s);
    EXPECT_TRUE(release.answered);
    ASSERT_TRUE(c.host.block.Grow(100000));
    const auto reopen = c.host.window.Send(static_cast<std::uint32_t>(IpcMessage::ReopenSharedBlock), {}, 5s);
    ASSERT_TRUE(reopen.answered);
    ASSERT_EQ(reopen.payload.size(), 8u);
    // The reopen answer is the new size as an int64.
    EXPECT_EQ(GetField<std::int64_t>(reopen.payload.data(), 0), 100000);
    EXPECT_EQ(c.app.BlockSize(), 100000u);
    EXPECT_EQ(c.app.BlockReopenCount(), 1u);
    std::vector<float> vertices(2000 * 10, 1.5f);
    // 2000 vertices need 20 + 2000 * 40 = 80020 bytes, which fit only in the grown block.
    ASSERT_TRUE(c.host.Run([&](auto b) { return EncodeAppendFaces(b, 2000, vertices.data(), 0, nullptr); }));
    ASSERT_EQ(c.recorder.Calls().size(), 1u);
    EXPECT_EQ(c.recorder.Calls()[0].substr(0, 18), "AppendFaces 2000 0");
}

TEST(IpcServer, CloseRequestIsAnsweredWhenTheViewerCloses) {
    Connected c;
    std::atomic<bool> asked {false};
    c.app.SetCloseRequestHandler([&] { asked = true; });
    std::thread viewerGui([&] {
        while (!asked) std::this_thread::sleep_for(1ms);
        c.app.PostRendererQuit();
        c.app.Close();
    });
    const auto reply = c.host.window.Send(static_cast<std::uint32_t>(IpcSessionMessage::CloseRequest), {}, 5s);
    viewerGui.join();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(reply.answered);
    EXPECT_FALSE(c.app.IsOpen());
    // The quit notice posted before the answer waits for the loop, which a closing host never runs.
    EXPECT_TRUE(c.host.window.HasQueued());
}

// A host that hangs up (it ended, or closed the connection without quit) is asked
// for nothing more: the viewer closes as for its quit, once. The host's hang-up
// after the viewer's own close is no second close.
TEST(IpcServer, TheHostsHangUpClosesTheViewerOnceButNotAfterItsOwnClose) {
    for (const bool closedFirst : {false, true}) {
        SCOPED_TRACE(closedFirst ? "closed first" : "hung up on");
        Connected c;
        std::atomic<int> asked {0};
        c.app.SetCloseRequestHandler([&] { ++asked; });
        // closedFirst: the viewer closes on its own before the host goes.
        if (closedFirst) c.app.Close();
        // Destroying the host's window hangs up the channel.
        c.host.window.Destroy();
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!closedFirst && asked == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        // Gives a second, unwanted call to the handler time to show up.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(asked, closedFirst ? 0 : 1);
        // Fails at once, as the host is gone.
        EXPECT_FALSE(c.app.LoadParameter("gamma")) << "nothing is asked of a host that is gone";
    }
}

TEST(IpcServer, OpenRefusesWhatIsNotItsHostsChannel) {
    {
        // Not a channel at all: refused and left open.
        Recorder recorder;
        ipc::Event event = ipc::Event::Create();
        IpcInterfaceApp app(&recorder, event.Descriptor(), ipc::CurrentProcessId());
        EXPECT_FALSE(app.Open());
        // The event's descriptor still works, so the refused app did not close it.
        EXPECT_TRUE(event.Set());
        EXPECT_TRUE(event.IsSet());
    }
    {
        // A channel made by another process than the -p value names.
        FakeHost host;
        host.SendHello();
        Recorder recorder;
        // The pid given is one more than the process that made the channel.
        IpcInterfaceApp app(&recorder, host.viewerEnd.Release(), ipc::CurrentProcessId() + 1);
        EXPECT_FALSE(app.Open());
        EXPECT_FALSE(app.StartCommandThread());
    }
    {
        // A Hello without the objects.
        FakeHost host;
        const std::int32_t version = kHelloVersion;
        // The version is sent without the block and the events.
        host.window.Post(static_cast<std::uint32_t>(IpcSessionMessage::Hello),
                         std::span(reinterpret_cast<const std::uint8_t*>(&version), 4));
        Recorder recorder;
        IpcInterfaceApp app(&recorder, host.viewerEnd.Release(), ipc::CurrentProcessId());
        EXPECT_FALSE(app.Open());
        EXPECT_FALSE(app.IsOpen());
    }
    {
        // Events in place of the block.
        FakeHost host;
        const std::int32_t version = kHelloVersion;
        // An event's descriptor fills the block's place, the first of the three.
        const int fds[3] = {host.ready.Descriptor(), host.ready.Descriptor(), host.done.Descriptor()};
        host.window.Post(static_cast<std::uint32_t>(IpcSessionMessage::Hello),
                         std::span(reinterpret_cast<const std::uint8_t*>(&version), 4), fds);
        Recorder recorder;
        IpcInterfaceApp app(&recorder, host.viewerEnd.Release(), ipc::CurrentProcessId());
        EXPECT_FALSE(app.Open());
    }
}
