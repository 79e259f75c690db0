// The extension's client against the real server in its own process, started the
// way the extension starts the viewer. The stand-in viewer writes each call it
// receives to a log file before it acknowledges the command.

#include "common/IpcCommand.h"
#include "common/ParameterArray.h"
#include "extension/IpcInterface.h"
#include "platform/fs/PrivateFolder.h"
#include "platform/hostloop/HostLoop.h"
#include "platform/ipc/ViewerProcess.h"
#include "tests/ipc/RecordingVellicor.h"
#include "tests/support/MachineLoad.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

using namespace vl;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Host-side callbacks for the end-to-end tests. Each callback counts or stores what the viewer
// sends, so a test can check it. The query callbacks return fixed records, which the viewer then
// writes back into its log line.
class Callbacks final : public IpcCallbacks {
public:
    void OnReload() override { ++reloads; }
    void OnCameraChangedByGui(const CameraChangedRecord& r) override { cameras.push_back(r); }
    void OnDatetimeUpdated(const DatetimeRecord& r) override { dates.push_back(r); }
    // The count is raised before onQuit runs, so a hook that destroys the client still leaves the
    // count right.
    void OnRendererQuit() override {
        ++quits;
        if (onQuit) onQuit();
    }
    // Stores the converted array rather than the raw bytes; for example, the test expects
    // "light_factors" to come through as {6, 67305985, 1541}.
    void SaveParameters(const std::string& name, std::span<const std::uint8_t> data) override {
        saved.emplace_back(name, ParameterBytesToArray(data));
    }
    // Fields left unset keep their defaults. The PrepareRendering line shows this, for example
    // "Back@0,0,0/1/…/0.5" carries a zero eye and the set flag, date and extra.
    std::optional<std::vector<SceneRecord>> OnGetScenes() override {
        SceneRecord a, b;
        a.name = u"Front";
        a.eye[0] = 1, a.eye[1] = 2, a.eye[2] = 3;
        b.name = u"Back";
        b.applyDate = true;
        b.dateTime[0] = 2023;
        b.extra = 0.5f;
        return std::vector<SceneRecord>{a, b};
    }
    // Logged by the viewer as "camera=9,0,0;0,0,4": eye first, then pivot, with every other member
    // left at zero.
    std::optional<CameraInfoRecord> OnRequestCameraInfo() override {
        CameraInfoRecord r;
        r.eye[0] = 9;
        r.pivot[2] = 4;
        return r;
    }
    std::optional<ShadowInfoRecord> OnRequestShadowInfo() override {
        ShadowInfoRecord r;
        r.year = 2022;
        r.timeZone = -3;
        return r;
    }
    // Every call is counted, so a test can tell whether the host was asked at all. "gamma" returns
    // fixed bytes, "presets" returns the member the test may replace, and any other name returns a
    // stored flag with no value.
    StoredParameter LoadParameters(const std::string& name) override {
        ++loads;
        if (name == "gamma") return {true, std::vector<std::uint8_t>{0x00, 0x00, 0x20, 0x40}};
        if (name == "presets") return presets;
        return {true, std::nullopt};
    }

    // The default is logged as "presets=none"; a default-constructed StoredParameter is logged as
    // "presets=unread".
    StoredParameter presets {true, std::nullopt};
    int reloads = 0, quits = 0, loads = 0;
    std::vector<CameraChangedRecord> cameras;
    std::vector<DatetimeRecord> dates;
    std::vector<std::pair<std::string, std::vector<std::int32_t>>> saved;
    std::function<void()> onQuit;
};

// Each test gets a private folder, a log file and a client whose viewer is running and has logged
// "Ready".
class IpcEndToEnd : public ::testing::Test {
protected:
    // The environment is set before StartViewer so the spawned viewer inherits it: the log path,
    // and the send setting it reads. The last assertion makes sure StartViewer returned only after
    // the viewer wrote its first line.
    void SetUp() override {
        ASSERT_TRUE(folder_.Valid());
        log_ = folder_.Path() / "viewer.log";
        setenv("VL_IPC_TEST_LOG", log_.c_str(), 1);
        setenv("VL_IPC_TEST_SEND_MS", "300", 1);
        client_ = std::make_unique<IpcInterface>();
        ASSERT_TRUE(client_->Open(&callbacks_));
        ASSERT_TRUE(client_->StartViewer(VL_IPC_TEST_VIEWER));
        ASSERT_EQ(Last(), "Ready");
    }
    // Tests that destroy the client reset client_, and those are skipped here.
    void TearDown() override {
        if (client_) {
            client_->Quit();
            client_->Close();
        }
    }

    // Reads the whole log again on each call. The viewer writes a line before it acknowledges, so
    // once a synchronous call returns, that call's line is already in the file.
    std::vector<std::string> Lines() const {
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The call part of the last line (before the block size the viewer appends).
    std::string Last() const {
        const auto lines = Lines();
        return lines.empty() ? "" : lines.back().substr(0, lines.back().find(" | "));
    }
    // For the same example this gives "block=10485780 reopens=1".
    std::string LastBlock() const {
        const auto lines = Lines();
        return lines.empty() ? "" : lines.back().substr(lines.back().find(" | ") + 3);
    }
    // Used for lines the viewer writes with no call waiting on them, such as "Closed" after Quit.
    // It polls every 20 ms and only accepts a line whose call part starts with exactly this text,
    // and LoadBound stretches the limit on a busy machine.
    bool WaitForLine(const std::string& call, std::chrono::milliseconds limit = 10s) const {
        const auto deadline = Clock::now() + test::LoadBound(limit);
        while (Clock::now() < deadline) {
            for (const auto& line : Lines())
                if (line.rfind(call + " | ", 0) == 0) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    template <typename Done>
    bool PumpUntil(Done done, std::chrono::milliseconds limit = 10s) {
        const auto deadline = Clock::now() + test::LoadBound(limit);
        while (!done() && Clock::now() < deadline) hostloop::Pump(50ms);
        return done();
    }

    // Declared before log_ and client_, so it is built first and destroyed last, after the client.
    platform::PrivateFolder folder_ {"ipc-e2e"};
    std::filesystem::path log_;
    Callbacks callbacks_;
    // A pointer, so a test can destroy the client partway through and build a new one.
    std::unique_ptr<IpcInterface> client_;
};

// Reused as colours, positions and directions alike; their values show up verbatim in the logged
// lines, such as "1,2,3".
const float kEye[3] = {1, 2, 3}, kDir[3] = {0, 1, 0}, kUp[3] = {0, 0, 1}, kVec[3] = {7, 8, 9};

}  // namespace

// Each row sends one command and then checks the line the viewer logged for it. The rows run in
// order: GetCameraLink is false until the "!link" message switches the link on.
TEST_F(IpcEndToEnd, EveryWriterArrivesAsWritten) {
    IpcInterface& c = *client_;
    const float vertices[20] = {0, 0, 0, 0, 0, 1, 0.5f, 0.25f, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0};
    // The fourth value is 131073, that is (2 << 16) | 1, and the expected line shows it as is.
    const std::int32_t triangles[4] = {0, 1, 1, (2 << 16) | 1};
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const struct {
        std::function<void()> write;
        std::string call;
    } table[] = {
        {[&] { EXPECT_TRUE(c.DoRendering(kEye, kDir, kUp, 0.5f, kVec)); }, "DoRendering 1,2,3 0,1,0 0,0,1 0.5 7,8,9 1"},
        {[&] { EXPECT_EQ(c.AppendMaterial(kEye, kDir, kUp, 0.8f, 20, 0.1f, 1, 1.5f, 0, 0.9f, true, "tex/wood.png", -0.5f), 0); },
         "AppendMaterial 1,2,3 0,1,0 0,0,1 0.8 20 0.1 1 1.5 0 0.9 1 [tex/wood.png] -0.5"},
        {[&] { EXPECT_EQ(c.AppendMaterial(kEye, kEye, kEye, 1, 1, 0, 0, 1, 0, 1, true, std::string(300, 'p'), 0), 1); },
         "AppendMaterial 1,2,3 1,2,3 1,2,3 1 1 0 0 1 0 1 0 [] 0"},
        {[&] { c.AppendPointLight(kEye, kVec); }, "AppendPointLight 1,2,3 7,8,9"},
        {[&] { c.AppendSpotLight(kEye, kVec, kDir, 0.3f, 0.6f); }, "AppendSpotLight 1,2,3 7,8,9 0,1,0 0.3 0.6"},
        {[&] { c.AppendLEMLight(kVec, 1, corners); }, "AppendLEMLight 7,8,9 1 0,0,0,1,0,0,0,1,0"},
        {[&] { c.StartStaticMesh(); }, "StartStaticMesh"},
        {[&] { c.AppendFaces(2, vertices, 1, triangles); },
         "AppendFaces 2 1 " + [&] {
             // The logged line holds both counts, then test::Fnv hashes of the raw vertex and
             // triangle bytes in hex, then the floats, then the triangles.
             char h[32];
             std::snprintf(h, sizeof h, "%x %x", test::Fnv(vertices, sizeof vertices), test::Fnv(triangles, sizeof triangles));
             return std::string(h);
         }() + " " + test::Floats(vertices, 20) + " 0,1,1,131073"},
        {[&] { c.EndStaticMesh(); }, "EndStaticMesh"},
        {[&] { c.StartBillboard(); }, "StartBillboard"},
        {[&] { c.EndBillboard(kVec, kDir); }, "EndBillboard 7,8,9 0,1,0"},
        {[&] { c.SetModelName("Haus M\xC3\xBCller"); }, "SetModelName [Haus M\xC3\xBCller]"},
        {[&] { c.SetBackgroundSettings(0.25f, 48, 11, 2024, 6, 21, 14, 30, 15, TimeZoneToWire(-3.5f)); },
         "SetBackgroundSettings 0.25 48 11 2024 6 21 14 30 15 -3.00000"},
        {[&] { c.SetBackgroundSettings(0, 0, 0, 2024, 1, 1, 0, 0, 0, TimeZoneToWire(5.75f)); },
         "SetBackgroundSettings 0 0 0 2024 1 1 0 0 0 5.00000"},
        {[&] { c.ShowMessage("Processing objects..."); }, "ShowMessage [Processing objects...]"},
        {[&] { c.SetProgress(0.5f); }, "SetProgress 0.5"},
        {[&] { EXPECT_FALSE(c.GetCameraLink()); }, "GetCameraLink"},
        {[&] { c.ShowMessage("!link"); }, "ShowMessage [!link]"},
        {[&] { EXPECT_TRUE(c.GetCameraLink()); }, "GetCameraLink"},
    };
    // Every write is synchronous, so checking Last right after it reads that write's own line.
    for (const auto& row : table) {
        row.write();
        EXPECT_EQ(Last(), row.call);
    }
    EXPECT_TRUE(c.IsAlive());
}

// A command list only gathers commands. A command that must be answered first sends everything
// gathered before it, and then gets its answer.
TEST_F(IpcEndToEnd, AListCarriesItsCommandsInOrderAndCommandsWithAnAnswerStillGetIt) {
    IpcInterface& c = *client_;
    const float vertices[20] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    const std::int32_t triangle[4] = {0, 1, 1, 0};
    const auto calls = [&] {
        std::vector<std::string> out;
        // Keeps only the first word of each line, that is, the call name.
        for (const std::string& line : Lines()) out.push_back(line.substr(0, line.find(' ')));
        return out;
    };
    c.BeginCommandList();
    c.StartStaticMesh();
    c.AppendFaces(2, vertices, 1, triangle);
    c.EndStaticMesh();
    EXPECT_EQ(Last(), "Ready") << "gathered, not sent";
    // Answered with 0 even inside a list, after the three gathered commands were written ahead of
    // it.
    EXPECT_EQ(c.AppendMaterial(kEye, kEye, kEye, 1, 1, 0, 0, 1, 0, 1, false, "", 0), 0) << "answered at once";
    EXPECT_EQ(calls(), (std::vector<std::string>{"Ready", "StartStaticMesh", "AppendFaces", "EndStaticMesh",
                                                 "AppendMaterial"}));
    // A list goes when it holds 1024 commands; a batch too large for the block goes
    // alone, after what was gathered before it.
    for (int i = 0; i < 1500; ++i) c.SetProgress(static_cast<float>(i));
    // The first 1024 SetProgress commands fill a list, and it goes at once; the other 476 stay
    // gathered.
    EXPECT_EQ(calls().size(), 5u + 1024u);
    std::vector<float> large(262144 * 10, 0.5f);
    // The vertices alone are 262144 × 10 × 4 = 10485760 bytes, the block's starting size, so with
    // its header the command cannot fit. It is written on its own, after the 476 gathered
    // commands.
    c.AppendFaces(262144, large.data(), 0, nullptr);
    c.ShowMessage("last");
    c.EndCommandList();
    const auto all = Lines();
    // The 5 earlier lines, 1500 SetProgress lines, the large batch and the message.
    ASSERT_EQ(all.size(), 5u + 1500u + 2u);
    // The last SetProgress comes just before the batch, which shows the gathered commands went
    // first.
    EXPECT_EQ(all[5 + 1499].substr(0, all[5 + 1499].find(" | ")), "SetProgress 1499");
    EXPECT_EQ(all[5 + 1500].rfind("AppendFaces 262144 0 ", 0), 0u);
    EXPECT_EQ(Last(), "ShowMessage [last]");
    c.SetProgress(2);
    EXPECT_EQ(Last(), "SetProgress 2") << "outside a list, each command goes at once";
}

// Overlapped lists: the next list is gathered while the viewer runs the one before,
// which is written into the block only once that one has run. Order and answers
// are those of plain lists, and everything has run when the list ends.
TEST_F(IpcEndToEnd, OverlappedListsKeepTheOrderAndHaveRunWhenTheListEnds) {
    IpcInterface& c = *client_;
    // Three vertices of ten floats each; the elements without an initializer are zero.
    const float vertices[30] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1};
    c.BeginCommandList(true);
    for (int i = 0; i < 3000; ++i) {
        // The fourth value is the loop index, so each AppendFaces line can be matched to its own
        // iteration below.
        const std::int32_t triangle[4] = {0, 1, 2, i};
        c.StartStaticMesh();
        c.AppendFaces(3, vertices, 1, triangle);
        c.EndStaticMesh();
        // An answered command and a batch too large for a list, in the middle of the stream.
        if (i == 1500) {
            EXPECT_EQ(c.AppendMaterial(kEye, kEye, kEye, 1, 1, 0, 0, 1, 0, 1, false, "", 0), 0);
        }
        if (i == 2000) {
            std::vector<float> large(262144 * 10, 0.5f);
            c.AppendFaces(262144, large.data(), 0, nullptr);
        }
    }
    c.ShowMessage("last");
    c.EndCommandList();
    const auto lines = Lines();
    // 1 + 9000 + 2 + 1 = 9012 lines.
    ASSERT_EQ(lines.size(), 1u + 9000u + 2u + 1u) << "Ready, three a mesh, the material, the batch, the message";
    // Starts at 1 to skip the "Ready" line.
    std::size_t at = 1;
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(lines[at++].rfind("StartStaticMesh", 0), 0u) << i;
        // The triangle's fourth number is the mesh's own.
        const std::string faces = lines[at].substr(0, lines[at].find(" | "));
        ++at;
        ASSERT_TRUE(faces.starts_with("AppendFaces 3 1 ") && faces.ends_with(" 0,1,2," + std::to_string(i)))
            << i << ": " << faces;
        ASSERT_EQ(lines[at++].rfind("EndStaticMesh", 0), 0u) << i;
        if (i == 1500) {
            EXPECT_EQ(lines[at++].rfind("AppendMaterial", 0), 0u);
        }
        if (i == 2000) {
            EXPECT_EQ(lines[at++].rfind("AppendFaces 262144 0 ", 0), 0u);
        }
    }
    EXPECT_EQ(Last(), "ShowMessage [last]");
    c.SetProgress(2);
    EXPECT_EQ(Last(), "SetProgress 2") << "after the list, each command goes at once";
    EXPECT_TRUE(c.IsAlive());
}

// The block starts at 0xA00000 (10485760 bytes). This command needs 10485780 bytes, so the block
// is reopened once at exactly that size. The following SetProgress still shows reopens=1, so the
// larger block is kept.
TEST_F(IpcEndToEnd, LargeBatchGrowsTheBlockOnceAndKeepsIt) {
    EXPECT_EQ(client_->BlockSize(), 0xA00000u);
    std::vector<float> vertices(262144 * 10);
    // The values vary with the index, so the hash would catch bytes that are lost or moved.
    for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i] = static_cast<float>(i % 9973) * 0.5f;
    client_->AppendFaces(262144, vertices.data(), 0, nullptr);
    char hash[16];
    std::snprintf(hash, sizeof hash, "%x", test::Fnv(vertices.data(), vertices.size() * 4));
    // With no triangles, the second hash is what test::Fnv gives for zero bytes.
    EXPECT_EQ(Last(), std::string("AppendFaces 262144 0 ") + hash + " 811c9dc5");
    EXPECT_EQ(LastBlock(), "block=10485780 reopens=1");
    EXPECT_EQ(client_->BlockSize(), 10485780u);
    client_->SetProgress(1);
    EXPECT_EQ(Last(), "SetProgress 1");
    EXPECT_EQ(LastBlock(), "block=10485780 reopens=1");
}

// Once the block is capped, a batch that is too large is split instead of growing the block. The
// counts of all the parts must add up to the whole.
TEST_F(IpcEndToEnd, BatchBeyondTheBlockLimitGoesInPartsAndLightBeyondItIsNotSent) {
    client_->SetBlockLimit(0xA00000);
    // Vertices: 300000 × 3 × 10 × 4 = 36 MB, plus 4.8 MB of triangles.
    const int triangleCount = 300000;  // 41 MB as one command
    std::vector<float> vertices(static_cast<std::size_t>(triangleCount) * 3 * 10, 0.25f);
    std::vector<std::int32_t> triangles;
    for (int t = 0; t < triangleCount; ++t) triangles.insert(triangles.end(), {3 * t, 3 * t + 1, 3 * t + 2, t});
    client_->AppendFaces(3 * triangleCount, vertices.data(), triangleCount, triangles.data());
    long long vertexSum = 0, triangleSum = 0;
    int parts = 0;
    for (const std::string& line : Lines()) {
        if (line.rfind("AppendFaces ", 0) != 0) continue;
        ++parts;
        // Skips the 12 characters of "AppendFaces "; the next two fields are the part's vertex and
        // triangle counts.
        std::istringstream fields(line.substr(12));
        long long n = 0, m = 0;
        fields >> n >> m;
        vertexSum += n;
        triangleSum += m;
        // Every part fits the capped block as it stands: its size stays 10485760 and it is never
        // reopened.
        EXPECT_NE(line.find("block=10485760 reopens=0"), std::string::npos) << line;
    }
    EXPECT_GE(parts, 4);
    EXPECT_EQ(triangleSum, triangleCount);
    EXPECT_EQ(vertexSum, 3LL * triangleCount);

    // At 36 bytes a triangle plus 24, this is the smallest count over the cap: 291271 triangles
    // need 10485780 bytes, while 291270 need 10485744. A light is not split, so only the smaller
    // one is sent.
    const int lightTriangles = (0xA00000 - 24) / 36 + 1;
    const std::vector<float> corners(static_cast<std::size_t>(lightTriangles) * 9, 1.0f);
    client_->AppendLEMLight(kVec, lightTriangles, corners.data());
    client_->AppendLEMLight(kVec, lightTriangles - 1, corners.data());
    const auto lines = Lines();
    const auto lights = std::count_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind("AppendLEMLight", 0) == 0; });
    EXPECT_EQ(lights, 1);
    EXPECT_EQ(client_->BlockSize(), 0xA00000u);
}

// During PrepareRendering the viewer asks the host for stored parameters, scenes, camera and
// shadow, and the callbacks answer while the call is in progress. The two loads are gamma and
// presets.
TEST_F(IpcEndToEnd, LoadParametersIsAnsweredDuringPrepareRenderingOnly) {
    client_->PrepareRendering();
    EXPECT_EQ(Last(), "PrepareRendering gamma=00002040 presets=none scenes=2:Front@1,2,3/0/0/0:Back@0,0,0/1/2023/0.5 "
                      "camera=9,0,0;0,0,4 shadow=2022/-3");
    EXPECT_EQ(callbacks_.loads, 2);
    // Inside any other command the host answers nothing; the viewer's request runs out.
    client_->ShowMessage("!load");
    EXPECT_EQ(Last(), "ShowMessage load=none");
    EXPECT_EQ(callbacks_.loads, 2);
    // A load that failed in the host reaches the viewer as answered and unreadable, not as "nothing stored".
    callbacks_.presets = StoredParameter {};
    client_->PrepareRendering();
    EXPECT_NE(Last().find(" presets=unread "), std::string::npos) << Last();
}

// Messages the viewer posts are queued until the host loop runs. Waiting for the save, posted
// last, is enough for the camera and date posts sent before it.
TEST_F(IpcEndToEnd, PostedMessagesReachTheCallbacksThroughTheLoop) {
    client_->ShowMessage("!post-camera");
    client_->ShowMessage("!post-datetime");
    client_->ShowMessage("!save");
    EXPECT_TRUE(callbacks_.cameras.empty()) << "posts wait for the host loop";
    ASSERT_TRUE(PumpUntil([&] { return callbacks_.saved.size() == 1; }));
    ASSERT_EQ(callbacks_.cameras.size(), 1u);
    EXPECT_EQ(callbacks_.cameras[0].eye[2], 3.0f);
    EXPECT_EQ(callbacks_.cameras[0].fieldOfView, 0.75f);
    ASSERT_EQ(callbacks_.dates.size(), 1u);
    EXPECT_EQ(callbacks_.dates[0].second, 15);
    EXPECT_EQ(callbacks_.saved[0].first, "light_factors");
    EXPECT_EQ(callbacks_.saved[0].second, (std::vector<std::int32_t>{6, 67305985, 1541}));
    // The viewer's own camera change drops the next camera from the host, once.
    EXPECT_TRUE(client_->SkipsNextCamera());
    EXPECT_FALSE(client_->DoRendering(kEye, kDir, kUp, 1, kVec));
    EXPECT_EQ(Last(), "ShowMessage [!save]");
    EXPECT_TRUE(client_->DoRendering(kEye, kDir, kUp, 1, kVec));
    EXPECT_EQ(Last(), "DoRendering 1,2,3 0,1,0 0,0,1 1 7,8,9 1");
}

TEST_F(IpcEndToEnd, ViewerKilledMidCommandGivesTheNoViewerAnswers) {
    // Two ways to die, run one after the other. From the second round on, a new client and viewer
    // are built, because the round before destroyed its client.
    for (const char* death : {"!die", "!die-keep-channel"}) {
        SCOPED_TRACE(death);
        if (!client_) {
            client_ = std::make_unique<IpcInterface>();
            ASSERT_TRUE(client_->Open(&callbacks_));
            ASSERT_TRUE(client_->StartViewer(VL_IPC_TEST_VIEWER));
        }
        callbacks_.quits = 0;
        const auto start = Clock::now();
        client_->ShowMessage(death);
        // The dying command must return within a bounded time rather than wait out a limit.
        EXPECT_LT(Clock::now() - start, test::LoadBound(2s)) << "a dead viewer is noticed within a slice";
        // Once the viewer is gone, every writer returns its no-viewer answer: -1 or false.
        EXPECT_EQ(client_->AppendMaterial(kEye, kEye, kEye, 1, 1, 0, 0, 1, 0, 1, false, "", 0), -1);
        EXPECT_FALSE(client_->GetCameraLink());
        EXPECT_FALSE(client_->IsAlive());
        EXPECT_FALSE(client_->DoRendering(kEye, kDir, kUp, 1, kVec));
        // Told once, through the loop, however many calls found it gone.
        EXPECT_TRUE(PumpUntil([&] { return callbacks_.quits > 0; }));
        // The extra pumping gives time for a second notice to show up, if one were sent.
        hostloop::Pump(200ms);
        EXPECT_EQ(callbacks_.quits, 1);
        // Resetting lets the next round start fresh, and lets TearDown skip a client that no
        // longer exists.
        client_->Close();
        client_.reset();
    }
}

TEST_F(IpcEndToEnd, ViewerKilledBetweenCommandsIsFoundByTheLoop) {
    const int pid = client_->ViewerProcessId();
    // Killed while no call is waiting on it, so only the host loop can notice the loss.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // No call asks: the host loop sees the channel hang up.
    EXPECT_TRUE(PumpUntil([&] { return callbacks_.quits == 1; }));
    EXPECT_FALSE(client_->IsAlive());
    hostloop::Pump(200ms);
    EXPECT_EQ(callbacks_.quits, 1);
}

// A viewer that owes an answer is waited for while it uses CPU, however long the
// command takes; one that uses none for the stuck limit is lost.
TEST_F(IpcEndToEnd, ViewerIsWaitedForWhileItWorksAndLostOnceStuck) {
    client_->SetStuckLimit(1s);
    auto start = Clock::now();
    // Three seconds of CPU use, well past the one-second stuck limit, yet the call waits it out
    // because the viewer keeps working.
    client_->ShowMessage("!spin");  // 3 s of CPU
    EXPECT_GE(Clock::now() - start, 2900ms);
    EXPECT_EQ(Last(), "ShowMessage [!spin]");
    EXPECT_EQ(client_->AppendMaterial(kEye, kEye, kEye, 1, 1, 0, 0, 1, 0, 1, false, "", 0), 0);
    EXPECT_TRUE(client_->IsAlive());
    hostloop::Pump(100ms);
    EXPECT_EQ(callbacks_.quits, 0);

    const int pid = client_->ViewerProcessId();
    start = Clock::now();
    client_->ShowMessage("!stuck");  // asleep until ended
    // The stuck limit, then the grace a viewer being ended is given.
    EXPECT_LT(Clock::now() - start, test::LoadBound(2800ms));
    // Ended, so it does not run on without its host once it wakes.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
    EXPECT_EQ(client_->AppendMaterial(kEye, kEye, kEye, 1, 1, 0, 0, 1, 0, 1, false, "", 0), -1);
    EXPECT_FALSE(client_->IsAlive());
    EXPECT_TRUE(PumpUntil([&] { return callbacks_.quits == 1; }));
    hostloop::Pump(200ms);
    EXPECT_EQ(callbacks_.quits, 1) << "its own closing notice is not a second one";
}

// A quit started by the host makes the viewer log "Closed", but it is not reported back through
// OnRendererQuit.
TEST_F(IpcEndToEnd, QuitClosesTheViewerWithoutItsQuitCallback) {
    client_->Quit();
    hostloop::Pump(200ms);
    EXPECT_TRUE(WaitForLine("Closed"));
    client_->Close();
    hostloop::Pump(200ms);
    EXPECT_EQ(callbacks_.quits, 0);
    EXPECT_FALSE(client_->IsAlive());
    client_.reset();
}

TEST_F(IpcEndToEnd, ViewerClosingByItselfCallsItsQuitCallback) {
    // As the binding does: the callback closes and deletes the client.
    callbacks_.onQuit = [&] {
        client_->Close();
        client_.reset();
    };
    client_->ShowMessage("!close");
    ASSERT_TRUE(PumpUntil([&] { return callbacks_.quits == 1; }));
    EXPECT_FALSE(client_);
}

// A second Open on the same client ends the old viewer and leaves no viewer until StartViewer is
// called again. The environment is unchanged, so the new viewer writes to the same log.
TEST_F(IpcEndToEnd, SecondOpenTellsTheOldViewerToQuitAndSharesNothing) {
    const int oldViewer = client_->ViewerProcessId();
    client_->ShowMessage("old");
    ASSERT_TRUE(client_->Open(&callbacks_));
    EXPECT_TRUE(WaitForLine("Closed"));
    EXPECT_FALSE(client_->IsAlive());
    ASSERT_TRUE(client_->StartViewer(VL_IPC_TEST_VIEWER));
    EXPECT_NE(client_->ViewerProcessId(), oldViewer);
    client_->ShowMessage("new");
    EXPECT_EQ(Last(), "ShowMessage [new]");
    EXPECT_EQ(client_->AppendMaterial(kEye, kEye, kEye, 1, 1, 0, 0, 1, 0, 1, false, "", 0), 0);
}

TEST_F(IpcEndToEnd, StopFromAnotherThreadEndsTheWaitAtOnceAndLeavesTheViewerToQuit) {
    // Stop is called while the main thread is blocked in ShowMessage below, to show that it ends
    // the wait from another thread.
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        client_->Stop();
    });
    const auto start = Clock::now();
    client_->ShowMessage("!hang");  // 3 s asleep, longer on a busy machine
    const auto waited = Clock::now() - start;
    stopper.join();
    EXPECT_LT(waited, test::LoadBound(1500ms)) << "the wait ended as the client was stopped";
    EXPECT_FALSE(client_->HasViewer());
    EXPECT_EQ(client_->AppendMaterial(kEye, kEye, kEye, 1, 1, 0, 0, 1, 0, 1, false, "", 0), -1) << "nothing more is sent";
    // Quit still reaches the viewer after Stop, and that is not counted as a loss.
    client_->Quit();
    EXPECT_TRUE(WaitForLine("Closed")) << "the quit closed it all the same";
    hostloop::Pump(200ms);
    EXPECT_EQ(callbacks_.quits, 0) << "a stop is no loss";
}

// The viewer belongs to the process that started it: a fork's copy of the client
// has none, and whatever the child does with it leaves the parent's connection whole.
TEST_F(IpcEndToEnd, AForkedChildCannotReachItsParentsViewer) {
    client_->ShowMessage("before");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's copy of the client must report no viewer in all three ways.
        const bool noViewer = !client_->HasViewer() && !client_->IsAlive() && client_->ViewerProcessId() == -1;
        client_->ShowMessage("from the child");
        client_->Quit();
        hostloop::Pump(100ms);
        client_.reset();
        // _exit skips static destructors and atexit handlers in the child, including the test
        // framework's, so the parent's state stays untouched.
        _exit(noViewer ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child has no viewer";
    hostloop::Pump(200ms);
    EXPECT_TRUE(client_->IsAlive());
    client_->ShowMessage("after");
    EXPECT_EQ(Last(), "ShowMessage [after]");
    // Nothing the child sent reached the viewer's log.
    for (const auto& line : Lines()) EXPECT_EQ(line.find("from the child"), std::string::npos);
    EXPECT_EQ(callbacks_.quits, 0);
}

// A client that was never opened, or has no viewer, answers every call at once with the no-viewer
// values, and Quit does nothing.
TEST(IpcClient, WithoutAViewerWritersAnswerAtOnce) {
    IpcInterface client;
    const float v[3] = {0, 0, 0};
    EXPECT_FALSE(client.IsAlive());
    EXPECT_EQ(client.AppendMaterial(v, v, v, 1, 1, 0, 0, 1, 0, 1, false, "", 0), -1);
    EXPECT_FALSE(client.GetCameraLink());
    client.Quit();
    Callbacks callbacks;
    ASSERT_TRUE(client.Open(&callbacks));
    EXPECT_FALSE(client.IsAlive());
    EXPECT_FALSE(client.GetCameraLink());
    client.PrepareRendering();
    EXPECT_FALSE(client.StartViewer("/nonexistent/VLApp"));
    // A program that is no viewer ends at once: the hang-up ends the start.
    const auto start = Clock::now();
    // /bin/true exits at once; the closed channel makes StartViewer fail rather than wait out a
    // limit.
    EXPECT_FALSE(client.StartViewer("/bin/true"));
    EXPECT_LT(Clock::now() - start, test::LoadBound(10s));
    EXPECT_FALSE(client.IsAlive());
}

// /proc/self/exe is this test program, so its folder is where the module lives.
TEST(IpcClient, ViewerIsLookedForBesideTheModule) {
    // Linked into this test program, the module is the program itself.
    EXPECT_EQ(ipc::ModuleFolder(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
}

TEST_F(IpcEndToEnd, ViewerInheritsOnlyItsChannelAndStandardError) {
    // A descriptor of the host that does not close on exec, opened before the viewer starts.
    client_->Quit();
    client_->Close();
    // fopen without the close-on-exec flag leaves this descriptor open across exec, unless the
    // client closes it when it starts the viewer.
    std::FILE* hostFile = std::fopen((folder_.Path() / "host-output").c_str(), "w");
    ASSERT_NE(hostFile, nullptr);
    ASSERT_TRUE(client_->Open(&callbacks_));
    ASSERT_TRUE(client_->StartViewer(VL_IPC_TEST_VIEWER));
    // "!fds" makes the viewer log its open descriptors and where each one points.
    client_->ShowMessage("!fds");
    std::fclose(hostFile);
    const std::string held = Last();
    ASSERT_EQ(held.rfind("ShowMessage fds", 0), 0u) << held;
    EXPECT_EQ(held.find("host-output"), std::string::npos) << held;
    EXPECT_NE(held.find(" 0=/dev/null"), std::string::npos) << held;
    // Output goes where diagnostics go, so a host whose output is a pipe is not kept from its end.
    auto target = [&](const std::string& fd) {
        const auto at = held.find(" " + fd + "=");
        return at == std::string::npos ? std::string("?") : held.substr(at + 3, held.find(' ', at + 3) - at - 3);
    };
    EXPECT_EQ(target("1"), target("2"));
}

// This viewer never signals "Ready", so StartViewer gives up after the one-second stuck limit and
// does not keep the process.
TEST(IpcClient, ViewerThatNeverComesUpIsEndedAndForgotten) {
    platform::PrivateFolder folder("ipc-never-ready");
    ASSERT_TRUE(folder.Valid());
    const auto log = folder.Path() / "viewer.log";
    setenv("VL_IPC_TEST_LOG", log.c_str(), 1);
    setenv("VL_IPC_TEST_NEVER_READY", "1", 1);
    Callbacks callbacks;
    IpcInterface client;
    client.SetStuckLimit(1s);
    ASSERT_TRUE(client.Open(&callbacks));
    EXPECT_FALSE(client.StartViewer(VL_IPC_TEST_VIEWER));
    // Unset right away so viewers started later in this process come up normally.
    unsetenv("VL_IPC_TEST_NEVER_READY");
    EXPECT_FALSE(client.IsAlive());
    const auto start = Clock::now();
    EXPECT_EQ(client.AppendMaterial(kEye, kEye, kEye, 1, 1, 0, 0, 1, 0, 1, false, "", 0), -1);
    EXPECT_LT(Clock::now() - start, test::LoadBound(1s)) << "later calls return at once";

    int pid = 0;
    std::ifstream in(log);
    std::string word;
    // The test viewer's first log line is "Stuck" followed by its process id.
    ASSERT_TRUE(in >> word >> pid) << "the stand-in viewer did not start";
    ASSERT_EQ(word, "Stuck");
    // Ended: gone, or a zombie until the next start reaps it.
    auto ended = [&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText, name, state;
        // The third field of /proc/<pid>/stat is the process state; a missing file, or "Z", means
        // it has ended.
        return !(stat >> pidText >> name >> state) || state == "Z";
    };
    const auto deadline = Clock::now() + 5s;
    while (!ended() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(ended());
}
