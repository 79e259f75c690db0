// The real viewer program, started by the real IPC client as the extension starts
// it, under the test display: a small scene streamed, prepared and rendered, then
// the window closed as a user would close it.

#include "HostSide.h"
#include "extension/IpcInterface.h"
#include "platform/hostloop/HostLoop.h"
#include "platform/ipc/ViewerProcess.h"
#include "platform/x11/WindowProbe.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace vl;
using namespace vl::test;
using namespace std::chrono_literals;

namespace {

// The host's side: answers the stored parameters, records what the viewer asks and tells.
class RecordingHost : public IpcCallbacks {
public:
    std::map<std::string, std::vector<std::uint8_t>> stored;
    std::vector<std::string> loads;
    bool rendererQuit = false;

    // Every load is recorded, found or not. An unknown name answers true with no data; a stored
    // name answers true with its bytes.
    StoredParameter LoadParameters(const std::string& name) override {
        loads.push_back(name);
        const auto it = stored.find(name);
        if (it == stored.end()) return {true, std::nullopt};
        return {true, it->second};
    }
    void OnRendererQuit() override { rendererQuit = true; }
};

// Darkest luminance in an area: menu texts are drawn darker while the window is enabled.
int Darkest(const x11::RgbImage& image, int x0, int y0, int x1, int y1) {
    // Starts at white and keeps the minimum weighted luminance (30/59/11 percent of red, green,
    // blue) over the rectangle clamped to the image. An empty rectangle returns 255.
    int darkest = 255;
    for (int y = y0; y < std::min(y1, image.height); ++y)
        for (int x = x0; x < std::min(x1, image.width); ++x) {
            const std::uint8_t* p = image.At(x, y);
            darkest = std::min(darkest, (p[0] * 30 + p[1] * 59 + p[2] * 11) / 100);
        }
    return darkest;
}

// How many distinct grey levels the drawing area shows: one for an empty panel.
int GreyLevels(const x11::RgbImage& image, int top, int bottom) {
    std::vector<bool> seen(256, false);
    int levels = 0;
    // Samples every second pixel in both directions from top to bottom, counting each grey level
    // once, so a uniform panel gives 1.
    for (int y = top; y < bottom; y += 2)
        for (int x = 0; x < image.width; x += 2) {
            const std::uint8_t* p = image.At(x, y);
            const int grey = (p[0] * 30 + p[1] * 59 + p[2] * 11) / 100;
            if (!seen[grey]) ++levels;
            seen[grey] = true;
        }
    return levels;
}

void SavePng(const x11::RgbImage& image, const std::string& file) {
    FIBITMAP* bitmap = FreeImage_Allocate(image.width, image.height, 24);
    for (int y = 0; y < image.height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, image.height - 1 - y);
        for (int x = 0; x < image.width; ++x) {
            // The FI_RGBA offsets place each channel where FreeImage expects it within a 24-bit
            // pixel.
            row[3 * x + FI_RGBA_RED] = image.At(x, y)[0];
            row[3 * x + FI_RGBA_GREEN] = image.At(x, y)[1];
            row[3 * x + FI_RGBA_BLUE] = image.At(x, y)[2];
        }
    }
    FreeImage_Save(FIF_PNG, bitmap, file.c_str());
    FreeImage_Unload(bitmap);
}

}  // namespace

TEST(ViewerEndToEnd, HostStreamsRendersAndTheUserCloses) {
    const char* stage = std::getenv("VL_STAGE_DIR");
    ASSERT_NE(stage, nullptr);

    x11::WindowProbe probe;
    ASSERT_TRUE(probe.Connected()) << "needs a display: run under xvfb-run";

    RecordingHost host;
    const float eyeHeight = 62.5f;
    // Seeds one stored parameter with the four raw bytes of the float 62.5, so that its load finds
    // data.
    host.stored["eye_height"].resize(4);
    std::memcpy(host.stored["eye_height"].data(), &eyeHeight, 4);
    IpcInterface client;
    ASSERT_TRUE(client.Open(&host));
    ASSERT_TRUE(client.StartViewer(std::filesystem::path(stage) / "VLApp"));
    ASSERT_TRUE(client.IsAlive());

    // Start-up went back to the folder the program was started in.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(client.ViewerProcessId()) + "/cwd"),
              std::filesystem::current_path());

    unsigned long window = 0;
    // Polls for up to 10 s until a window with that title belonging to the viewer's process
    // appears.
    ASSERT_TRUE(WaitFor([&] { return (window = probe.FindWindow(client.ViewerProcessId(), "Vellicor")) != 0; }, 10s));
    // Captured before any scene is sent; it serves as the disabled baseline for the comparisons
    // below.
    const auto disabled = probe.Capture(window);
    ASSERT_TRUE(disabled);
    // The layout's 640 x 480, as wide as GTK's toolbar and status texts need.
    EXPECT_GE(disabled->width, 640);
    EXPECT_LT(disabled->width, 800);
    EXPECT_EQ(disabled->height, 480);

    StreamRoom(client);
    client.PrepareRendering();
    // The first six loads during preparation must come in exactly this order; any later loads are
    // not checked.
    const std::vector<std::string> order = {"background",    "brightness2",  "gamma",
                                            "eye_height",    "light_factors", "lightMap_settings"};
    ASSERT_GE(host.loads.size(), order.size());
    EXPECT_EQ(std::vector<std::string>(host.loads.begin(), host.loads.begin() + order.size()), order);

    const float eye[3] = {0, -400, 70}, dir[3] = {0, 1, 0}, up[3] = {0, 0, 1}, pivot[3] = {0, 0, 0};
    EXPECT_TRUE(client.DoRendering(eye, dir, up, 0.8f, pivot));

    // The drawing panel lies between the toolbar and the status bar.
    const int panelTop = 80, panelBottom = 440;
    // Captures repeatedly until the panel shows more than 20 grey levels, which counts as drawn.
    // The last capture is kept either way so it can be saved.
    std::optional<x11::RgbImage> shown;
    const bool drawn = WaitFor(
        [&] {
            shown = probe.Capture(window);
            return shown && GreyLevels(*shown, panelTop, panelBottom) > 20;
        },
        20s);
    ASSERT_TRUE(shown);
    // Saved before the check, so a failure still leaves the picture behind.
    SavePng(*shown, "viewer-e2e.png");
    EXPECT_TRUE(drawn) << "the rendered image never appeared (see viewer-e2e.png)";
    EXPECT_EQ(GreyLevels(*disabled, panelTop, panelBottom), 1) << "nothing drawn before the host's render";
    // The menu texts in the top-left 200 x 24 area must be at least 41 levels darker than in the
    // disabled capture.
    EXPECT_LT(Darkest(*shown, 0, 0, 200, 24) + 40, Darkest(*disabled, 0, 0, 200, 24))
        << "the menu texts are drawn as enabled";

    // Closes through the window system as a user would, then expects the quit notice and the
    // process's end.
    ASSERT_TRUE(probe.RequestClose(window));
    EXPECT_TRUE(WaitFor([&] { return host.rendererQuit; }, 15s)) << "OnRendererQuit never arrived";
    EXPECT_TRUE(WaitFor([&] { return !client.IsAlive(); }, 15s));
}

TEST(ViewerEndToEnd, WithoutBothNumbersTheProgramEndsAtOnceWithoutAWindow) {
    const char* stage = std::getenv("VL_STAGE_DIR");
    ASSERT_NE(stage, nullptr);
    x11::WindowProbe probe;
    ASSERT_TRUE(probe.Connected()) << "needs a display: run under xvfb-run";
    // Each line lacks a usable window handle or process id, so the program must end within 10 s
    // without ever showing its window.
    const std::vector<std::vector<std::string>> lines = {
        {"VLApp", "-h123"}, {"VLApp", "-habc", "-p1"}, {"VLApp", "-p456"}, {"VLApp"}};
    for (const auto& line : lines) {
        ipc::ViewerProcess process = ipc::ViewerProcess::Spawn(std::filesystem::path(stage) / "VLApp", line, -1);
        ASSERT_TRUE(process.Valid());
        const auto end = std::chrono::steady_clock::now() + 10s;
        bool windowSeen = false;
        // Polls every 10 ms while the process runs, noting whether a window ever appears.
        while (process.IsRunning() && std::chrono::steady_clock::now() < end) {
            windowSeen = windowSeen || probe.FindWindow(process.Id(), "Vellicor") != 0;
            std::this_thread::sleep_for(10ms);
        }
        // line.back() names the case in the failure message.
        EXPECT_FALSE(process.IsRunning()) << line.back();
        EXPECT_FALSE(windowSeen) << line.back();
    }
}

TEST(ViewerEndToEnd, HostsQuitClosesTheViewer) {
    const char* stage = std::getenv("VL_STAGE_DIR");
    ASSERT_NE(stage, nullptr);
    RecordingHost host;
    IpcInterface client;
    ASSERT_TRUE(client.Open(&host));
    ASSERT_TRUE(client.StartViewer(std::filesystem::path(stage) / "VLApp"));
    ShowRoom(client);
    // Quit while the first frames may still render.
    client.Quit();
    // The viewer must end within 15 s of Quit even if it is still rendering.
    EXPECT_TRUE(WaitFor([&] { return !client.IsAlive(); }, 15s));
}
