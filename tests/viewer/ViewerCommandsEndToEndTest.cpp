// The viewer's navigation and commands end to end: the real client in this
// process as the host, the viewer's frame in its own process under the test
// display, driven by the scenario of the test driver (ViewerTestDriver.cpp),
// which logs what the frame shows.

#include "HostSide.h"
#include "extension/IpcInterface.h"
#include "platform/fs/PrivateFolder.h"
#include "platform/ipc/ViewerProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::test;
using namespace std::chrono_literals;

namespace {

// Acts as the host for the IPC client. It records each camera the viewer posts, counts reloads and
// requests, keeps saved parameters by name and notes the renderer's quit.
class ScenarioHost : public IpcCallbacks {
public:
    std::vector<CameraChangedRecord> cameras;
    int reloads = 0;
    bool rendererQuit = false;
    // Answered in turn; nothing (no data) once they run out.
    std::deque<std::optional<CameraInfoRecord>> cameraAnswers;
    std::deque<std::optional<ShadowInfoRecord>> shadowAnswers;
    // Counted on every request, including those answered with nothing, so tests can check how
    // often the viewer asked.
    int cameraRequests = 0, shadowRequests = 0;

    void OnReload() override { ++reloads; }
    void OnCameraChangedByGui(const CameraChangedRecord& record) override { cameras.push_back(record); }
    void OnRendererQuit() override { rendererQuit = true; }
    std::optional<CameraInfoRecord> OnRequestCameraInfo() override {
        ++cameraRequests;
        return Next(cameraAnswers);
    }
    std::optional<ShadowInfoRecord> OnRequestShadowInfo() override {
        ++shadowRequests;
        return Next(shadowAnswers);
    }
    std::map<std::string, std::vector<std::uint8_t>> saved;
    void SaveParameters(const std::string& name, std::span<const std::uint8_t> data) override {
        // A later save under the same name replaces the earlier bytes.
        saved[name].assign(data.begin(), data.end());
    }

private:
    template <typename T>
    static std::optional<T> Next(std::deque<std::optional<T>>& answers) {
        // An empty queue yields nullopt, just as a queued nullopt does, so extra requests get no
        // data rather than failing.
        if (answers.empty()) return std::nullopt;
        std::optional<T> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// One run of the driver: started with its scenario, shown the room, and what it logged.
class DriverRun {
public:
    // The scenario, link flag and log path reach the driver through this process's environment,
    // which the process spawned by Start inherits. They must therefore be set before Start. link
    // defaults to "0", unlinked.
    DriverRun(const std::string& scenario, const std::string& link = "0") {
        log_ = folder_.Path() / "driver.log";
        setenv("VL_DRIVER_SCENARIO", scenario.c_str(), 1);
        setenv("VL_DRIVER_LINK", link.c_str(), 1);
        setenv("VL_DRIVER_LOG", log_.c_str(), 1);
    }
    // Quit is sent before Close so that the viewer is told to end while the channel is still open.
    ~DriverRun() {
        client.Quit();
        client.Close();
    }
    // Open registers host for the viewer's callbacks before the driver binary is started.
    // StartViewer is skipped if Open fails.
    bool Start() { return client.Open(&host) && client.StartViewer(VL_VIEWER_TEST_DRIVER); }
    // The driver closes the frame at the end of its scenario.
    bool Finished() {
        // Waits up to 30 s for the quit notice, then up to 15 s for the process to be gone. Both
        // must hold.
        return WaitFor([&] { return host.rendererQuit; }, 30s) && WaitFor([&] { return !client.IsAlive(); }, 15s);
    }
    // name -> the values logged under it.
    std::map<std::string, std::string> Log() const {
        std::ifstream in(log_);
        std::map<std::string, std::string> entries;
        // Each line splits at its first space, so "released 1 2 3" maps released to "1 2 3". A
        // line without a space maps its whole text to an empty value. A name logged twice keeps
        // its last values.
        for (std::string line; std::getline(in, line);) {
            const auto space = line.find(' ');
            entries[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
        }
        return entries;
    }
    static std::vector<float> Numbers(const std::string& text) {
        std::istringstream in(text);
        std::vector<float> numbers;
        // Reads floats until the first text that is not one, so "1.5 2 x 3" gives {1.5, 2}.
        for (float v; in >> v;) numbers.push_back(v);
        return numbers;
    }

    ScenarioHost host;
    IpcInterface client;

private:
    platform::PrivateFolder folder_ {"driver"};
    std::filesystem::path log_;
};

// The host's place and moment: latitude 40, longitude -75, north at 0.5, 15:30 on 6/21, zone -5.
ShadowInfoRecord HostPlace() {
    // The sync tests check these values back in the driver's sky log and status-bar text.
    ShadowInfoRecord shadow;
    shadow.northAngle = 0.5f;
    shadow.latitude = 40.0f;
    shadow.longitude = -75.0f;
    shadow.year = 2024, shadow.month = 6, shadow.day = 21, shadow.hour = 15, shadow.minute = 30, shadow.second = 0;
    shadow.timeZone = -5;
    return shadow;
}

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                const std::string& what) {
    // A size mismatch stops this helper before indexing, so the loop never reads past actual.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " " << i;
}

}  // namespace

TEST(ViewerCommandsEndToEnd, ReleasingTheKeysAfterAWalkPostsOneCameraOnlyWhenLinked) {
    // Runs the walk twice, linked and unlinked, each with its own driver process and log folder.
    for (const bool linked : {true, false}) {
        DriverRun run("walk", linked ? "1" : "0");
        ASSERT_TRUE(run.Start());
        ShowRoom(run.client);
        ASSERT_TRUE(run.Finished());
        const auto log = run.Log();
        ASSERT_TRUE(log.count("released")) << "the driver never saw the room";
        // The driver logs navigating 0.3 s after releasing W, so a motion still running then fails
        // here.
        EXPECT_EQ(log.at("navigating"), "0");
        const std::vector<float> released = DriverRun::Numbers(log.at("released"));
        // The seven numbers are eye x, y, z, then view direction x, y, z, then field of view, in
        // the order the driver's LogCamera writes them.
        ASSERT_EQ(released.size(), 7u);
        EXPECT_GT(released[1], -399.0f) << "walked toward the wall";
        EXPECT_NEAR(released[2], 70.0f, 0.01f) << "at eye height over the floor";
        if (!linked) {
            EXPECT_TRUE(run.host.cameras.empty());
            continue;
        }
        // Holding W moves the camera over many steps, yet when linked only the camera at the end
        // of the motion reaches the host.
        ASSERT_EQ(run.host.cameras.size(), 1u) << "one camera, at the end of the motion";
        const CameraChangedRecord& posted = run.host.cameras.front();
        // The posted camera must match the logged one to within 1e-3 in all seven values.
        ExpectNear({posted.eye[0], posted.eye[1], posted.eye[2], posted.direction[0], posted.direction[1],
                    posted.direction[2], posted.fieldOfView},
                   released, 1e-3f, "the camera the walk ended with");
    }
}

TEST(ViewerCommandsEndToEnd, ReloadAsksTheHostOnceAndTheNextModelEnablesTheFrame) {
    DriverRun run("reload");
    ASSERT_TRUE(run.Start());
    ShowRoom(run.client);
    // The second ShowRoom is sent only after the viewer's reload request arrives, as a host
    // answering it would.
    ASSERT_TRUE(WaitFor([&] { return run.host.reloads > 0; }, 30s));
    // The host answers by sending the model again.
    ShowRoom(run.client);
    ASSERT_TRUE(run.Finished());
    // Exactly one reload request, even though the model was sent twice.
    EXPECT_EQ(run.host.reloads, 1);
    const auto log = run.Log();
    EXPECT_EQ(log.at("enabled"), "1");
    EXPECT_EQ(log.at("reloaded-enabled"), "0") << "disabled until the model is prepared again";
    EXPECT_EQ(log.at("reloaded-shown"), "0") << "the new renderer's empty image is not drawn";
    EXPECT_EQ(log.at("shown-again"), "1");
    EXPECT_EQ(log.at("triangles"), "4") << "the model once, in the new renderer";
}

TEST(ViewerCommandsEndToEnd, SynchroniseTakesWhatTheHostAnswers) {
    DriverRun run("sync");
    const ShadowInfoRecord shadow = HostPlace();
    CameraInfoRecord camera {{100, -300, 80}, {0, 1, 0}, {0, 0, 1}, 0.9f, {5, 6, 7}};
    CameraInfoRecord orbit {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.8f, {1, 2, 3}};
    // The first synchronisation gets both records, the second none: the host has nothing to say.
    run.host.shadowAnswers = {shadow, std::nullopt};
    // Three camera answers: the first sync gets camera, the second sync gets nothing, and the
    // middle-button press gets orbit's pivot. That is why cameraRequests is expected to be 3 and
    // shadowRequests 2.
    run.host.cameraAnswers = {camera, std::nullopt, orbit};
    ASSERT_TRUE(run.Start());
    ShowRoom(run.client);
    ASSERT_TRUE(run.Finished());
    const auto log = run.Log();
    ASSERT_TRUE(log.count("synced")) << "the driver never saw the room";
    // Eye, direction and field of view of the host's camera; its pivot is checked separately
    // below.
    ExpectNear(DriverRun::Numbers(log.at("synced")), {100, -300, 80, 0, 1, 0, 0.9f}, 1e-4f, "host's camera");
    // North angle, latitude, longitude and time zone from HostPlace, in the order the driver logs
    // the sky.
    ExpectNear(DriverRun::Numbers(log.at("sky")), {0.5f, 40, -75, -5}, 1e-4f, "host's place and zone");
    // The status bar's second field shows the host's time as hour:minute month/day.
    EXPECT_EQ(log.at("sun-time"), "15:30 6/21");
    ExpectNear(DriverRun::Numbers(log.at("synced-pivot")), {5, 6, 7}, 1e-4f, "host's pivot");
    EXPECT_EQ(log.at("synced-again"), log.at("synced")) << "no data changes nothing";
    // Linked, the middle button orbits about the host's pivot.
    ExpectNear(DriverRun::Numbers(log.at("orbit-pivot")), {1, 2, 3}, 1e-4f, "host's orbit pivot");
    EXPECT_EQ(run.host.shadowRequests, 2);
    EXPECT_EQ(run.host.cameraRequests, 3);
    // The orbit's release posts the one camera; the syncs themselves post none.
    EXPECT_EQ(run.host.cameras.size(), 1u) << "the end of the orbit motion";
}

// The answers come while the frame runs on: those to a synchronisation asked
// again since, to an orbit that has ended, or that come as the frame closes are
// dropped.
TEST(ViewerCommandsEndToEnd, AnswersThatNoLongerApplyAreDropped) {
    DriverRun run("sync-dropped");
    CameraInfoRecord first {{100, -300, 80}, {0, 1, 0}, {0, 0, 1}, 0.9f, {5, 6, 7}};
    CameraInfoRecord second {{-100, -300, 90}, {0, 1, 0}, {0, 0, 1}, 0.7f, {8, 9, 10}};
    CameraInfoRecord orbit {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.8f, {1, 2, 3}};
    // Four answers: two for the syncs asked back to back, one for the orbit, and one for the last
    // sync asked as the frame closes.
    run.host.cameraAnswers = {first, second, orbit, first};
    // Only the first synchronisation gets the host's place: had its answers been taken, the sky would show it.
    const ShadowInfoRecord shadow = HostPlace();
    run.host.shadowAnswers = {shadow, std::nullopt};
    ASSERT_TRUE(run.Start());
    ShowRoom(run.client);
    ASSERT_TRUE(run.Finished());
    const auto log = run.Log();
    ASSERT_TRUE(log.count("orbit-pivot")) << "the driver never saw the room";
    // Only the second sync's camera is taken, although the first one's answer is queued ahead of
    // it.
    ExpectNear(DriverRun::Numbers(log.at("synced")), {-100, -300, 90, 0, 1, 0, 0.7f}, 1e-4f, "the later camera");
    const std::vector<float> sky = DriverRun::Numbers(log.at("sky"));
    ASSERT_EQ(sky.size(), 4u);
    // Latitude is the second sky value; 40 would mean the first sync's answer was used.
    EXPECT_NE(sky[1], 40.0f) << "the earlier synchronisation's place is dropped";
    const std::vector<float> pivot = DriverRun::Numbers(log.at("orbit-pivot"));
    ASSERT_EQ(pivot.size(), 3u);
    EXPECT_FALSE(pivot[0] == 1 && pivot[1] == 2 && pivot[2] == 3) << "the ended orbit's answer is dropped";
    // At least three rather than exactly four, because the last sync is asked as the frame closes
    // and its request is not required to arrive.
    EXPECT_GE(run.host.cameraRequests, 3);
}

TEST(ViewerCommandsEndToEnd, BackgroundDialogsChoiceIsStoredWithTheModel) {
    DriverRun run("background");
    ASSERT_TRUE(run.Start());
    ShowRoom(run.client);
    ASSERT_TRUE(run.Finished());
    const auto log = run.Log();
    ASSERT_TRUE(log.count("background")) << "the driver never saw the room";
    const std::vector<float> chosen = DriverRun::Numbers(log.at("background"));
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], 8.0f) << "texture mode";
    ASSERT_TRUE(run.host.saved.count("background"));
    const std::vector<std::uint8_t>& bytes = run.host.saved.at("background");
    ASSERT_EQ(bytes.size(), 8u) << "two int32: the background id and the folder index";
    std::int32_t values[2];
    // The saved bytes are read as two native-order int32 values.
    std::memcpy(values, bytes.data(), sizeof values);
    EXPECT_EQ(values[0], 8);
    // The folder index, left unchosen in the dialog, must match what the sky reported, whatever
    // its value.
    EXPECT_EQ(values[1], static_cast<std::int32_t>(chosen[1]));
}
