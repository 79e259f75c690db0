#include "HostSide.h"

#include "platform/hostloop/HostLoop.h"
#include "platform/ipc/ViewerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vl::test {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        hostloop::Pump(20ms);
    }
    return true;
}

namespace {

class PrivateHome : public ::testing::Environment {
public:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() / ("vl-viewer-e2e-" + std::to_string(ipc::CurrentProcessId()));
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

private:
    std::filesystem::path home_;
};
const auto* const privateHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

}  // namespace

void StreamRoom(IpcInterface& client) {
    const float grey[3] = {0.6f, 0.6f, 0.6f}, red[3] = {0.8f, 0.2f, 0.1f}, black[3] = {0, 0, 0};
    const int floorMaterial = client.AppendMaterial(grey, grey, black, 1, 0, 0, 0, 1, 0, 1, false, "", 0);
    const int wallMaterial = client.AppendMaterial(red, red, black, 1, 0, 0, 0, 1, 0, 1, false, "", 0);
    ASSERT_EQ(floorMaterial, 0);
    ASSERT_EQ(wallMaterial, 1);
    const float vertices[] = {
        -500, -500, 0,   0, 0,  1, 0, 0, 0, 0, 500, -500, 0,   0, 0,  1, 1, 0, 1, 0,
        500,  500,  0,   0, 0,  1, 1, 1, 1, 1, -500, 500, 0,   0, 0,  1, 0, 1, 0, 1,
        -200, 300,  0,   0, -1, 0, 0, 0, 0, 0, 200,  300, 0,   0, -1, 0, 1, 0, 1, 0,
        200,  300,  300, 0, -1, 0, 1, 1, 1, 1, -200, 300, 300, 0, -1, 0, 0, 1, 0, 1,
    };
    const std::int32_t triangles[] = {0, 1, 2, 0, 0, 2, 3, 0, 4, 5, 6, 1 | (1 << 16), 4, 6, 7, 1 | (1 << 16)};
    const float lamp[3] = {0, 100, 150}, lampColour[3] = {1, 1, 1};
    client.SetModelName("Room");
    client.StartStaticMesh();
    client.AppendFaces(8, vertices, 4, triangles);
    client.EndStaticMesh();
    client.AppendPointLight(lampColour, lamp);
}

void ShowRoom(IpcInterface& client) {
    StreamRoom(client);
    client.PrepareRendering();
    const float eye[3] = {0, -400, 70}, dir[3] = {0, 1, 0}, up[3] = {0, 0, 1}, pivot[3] = {0, 0, 0};
    EXPECT_TRUE(client.DoRendering(eye, dir, up, 0.8f, pivot));
}

}  // namespace vl::test
