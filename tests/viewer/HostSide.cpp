/*
 * Host-side helpers for the viewer's end-to-end tests. WaitFor pumps the host loop in 20 ms slices
 * until a condition holds or a load-scaled limit passes. A global gtest environment points HOME at
 * a private folder for the whole run. StreamRoom sends a two-material floor and wall with one
 * point light through the IPC client, and ShowRoom also prepares and renders it.
 */
#include "HostSide.h"

#include "platform/fs/PrivateFolder.h"
#include "platform/hostloop/HostLoop.h"
#include "platform/ipc/ViewerProcess.h"
#include "tests/support/MachineLoad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace vl::test {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // done() is checked before the deadline, so a condition that already holds returns true even
    // when the limit has passed.
    const auto end = std::chrono::steady_clock::now() + LoadBound(limit);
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
        home_ = std::make_unique<platform::PrivateFolder>("viewer-e2e-home");
        // The final 1 overwrites any HOME the run inherited, so viewers started later get the
        // private folder.
        setenv("HOME", home_->Path().c_str(), 1);
    }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<platform::PrivateFolder> home_;
};
// Registered during static initialisation and owned by gtest. SetUp runs before the first test,
// and TearDown removes the folder after the last.
const auto* const privateHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

}  // namespace

void StreamRoom(IpcInterface& client) {
    const float grey[3] = {0.6f, 0.6f, 0.6f}, red[3] = {0.8f, 0.2f, 0.1f}, black[3] = {0, 0, 0};
    const int floorMaterial = client.AppendMaterial(grey, grey, black, 1, 0, 0, 0, 1, 0, 1, false, "", 0);
    const int wallMaterial = client.AppendMaterial(red, red, black, 1, 0, 0, 0, 1, 0, 1, false, "", 0);
    // The triangles below name materials by these indices, so they must come out 0 and 1. A failed
    // ASSERT returns from this helper only.
    ASSERT_EQ(floorMaterial, 0);
    ASSERT_EQ(wallMaterial, 1);
    // Ten floats per vertex: position, normal, then four more. The floor's corners span ±500 at z
    // = 0, facing +z. The wall spans x ±200 and z 0 to 300 at y = 300, facing -y.
    const float vertices[] = {
        -500, -500, 0,   0, 0,  1, 0, 0, 0, 0, 500, -500, 0,   0, 0,  1, 1, 0, 1, 0,
        500,  500,  0,   0, 0,  1, 1, 1, 1, 1, -500, 500, 0,   0, 0,  1, 0, 1, 0, 1,
        -200, 300,  0,   0, -1, 0, 0, 0, 0, 0, 200,  300, 0,   0, -1, 0, 1, 0, 1, 0,
        200,  300,  300, 0, -1, 0, 1, 1, 1, 1, -200, 300, 300, 0, -1, 0, 0, 1, 0, 1,
    };
    // Four ints per triangle: three vertex indices, then a value with the material in its low bits
    // (0 floor, 1 wall) plus a 1 at bit 16 for the wall.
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
    // The scene is prepared after streaming and before the first DoRendering.
    client.PrepareRendering();
    const float eye[3] = {0, -400, 70}, dir[3] = {0, 1, 0}, up[3] = {0, 0, 1}, pivot[3] = {0, 0, 0};
    EXPECT_TRUE(client.DoRendering(eye, dir, up, 0.8f, pivot));
}

}  // namespace vl::test
