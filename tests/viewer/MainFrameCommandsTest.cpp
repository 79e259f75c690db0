// The main frame's menu and tool commands in the test process, without a host:
// what each does to the renderer and the frame, and the states the update-UI
// rules give their menu items and tools.

#include "FrameInput.h"
#include "MainFrameTestSupport.h"
#include "WxTestEnvironment.h"
#include "renderer/RaytraceImpl.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

using namespace vl;
using namespace vl::test;
using Eigen::Vector3f;

namespace {

// Copies a three-float camera array into an Eigen vector, so the snapshot's eye, direction, up and
// pivot can be compared with EXPECT_EQ or by the norm of a difference.
Vector3f ToVector(const float v[3]) { return Vector3f(v[0], v[1], v[2]); }

// A tool's enabled and checked flags as one value; the defaulted == lets EXPECT_EQ compare both at
// once.
struct ToolState {
    bool enabled;
    bool checked;
    bool operator==(const ToolState&) const = default;
};

// Reads the toolbar as it stands, so the frame's update-UI rules must have run (UpdateWindowUI or
// a handler that refreshes the tools) for the flags to follow the renderer.
ToolState StateOf(MainFrame& frame, int id) {
    return {frame.GetToolBar()->GetToolEnabled(id), frame.GetToolBar()->GetToolState(id)};
}

// Printed by gtest when a comparison fails, for example "disabled checked".
std::ostream& operator<<(std::ostream& out, const ToolState& s) {
    return out << (s.enabled ? "enabled" : "disabled") << (s.checked ? " checked" : " unchecked");
}

}  // namespace

TEST(MainFrameCommands, ShadingToolsFollowTheRenderersSwitches) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    RaytraceImpl& renderer = *frame->Renderer();
    // One row of renderer switches with the state each of the three tools must then show; in the
    // fourth row the LEM tool is checked although useLEM is 0, because the baked light maps
    // already hold the LEM lights.
    struct Case {
        int lightMap, lemInLightMaps, ambientOcclusion, lem;
        ToolState ao, lemTool, lightMapTool;
    };
    const Case cases[] = {
        {0, 0, 1, 0, {true, true}, {true, false}, {true, false}},
        {0, 1, 0, 1, {true, false}, {true, true}, {true, false}},
        // Light maps on: no occlusion on top of them.
        {1, 0, 1, 0, {false, true}, {true, false}, {true, true}},
        // Light maps baked with the LEM lights: the LEM tool shows them on and cannot be changed.
        {1, 1, 0, 0, {false, false}, {false, true}, {true, true}},
        {1, 1, 1, 1, {false, true}, {false, true}, {true, true}},
    };
    // The switches are written straight into the renderer without any command, so only
    // UpdateWindowUI's update-UI pass can move the tools.
    for (const Case& c : cases) {
        renderer.useLightMap = static_cast<std::uint8_t>(c.lightMap);
        renderer.scene.lemInLightMaps = static_cast<std::uint8_t>(c.lemInLightMaps);
        renderer.ambientOcclusion = static_cast<std::uint8_t>(c.ambientOcclusion);
        renderer.useLEM = static_cast<std::uint8_t>(c.lem);
        frame->UpdateWindowUI();
        // Names the failing row in each message, since the three checks share one loop.
        const std::string name = "light map " + std::to_string(c.lightMap) + ", LEM baked " +
                                 std::to_string(c.lemInLightMaps) + ", AO " + std::to_string(c.ambientOcclusion) +
                                 ", LEM " + std::to_string(c.lem);
        EXPECT_EQ(StateOf(*frame, kCmdAmbientOcclusion), c.ao) << name;
        EXPECT_EQ(StateOf(*frame, kCmdLem), c.lemTool) << name;
        EXPECT_EQ(StateOf(*frame, kCmdLightMap), c.lightMapTool) << name;
    }
}

TEST(MainFrameCommands, ShadingToolsSwitchTheRendererAndRenderAgain) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    ShowSmallScene(*frame);
    ASSERT_TRUE(WaitUntilIdle(*frame));
    RaytraceImpl& renderer = *frame->Renderer();
    // The starting values are kept so the test checks that each click flips its switch, whatever
    // the defaults are.
    const std::uint8_t ambientOcclusion = renderer.ambientOcclusion;
    const std::uint8_t lem = renderer.useLEM;

    EXPECT_TRUE(ClickTool(*frame, kCmdAmbientOcclusion));
    EXPECT_NE(renderer.ambientOcclusion, ambientOcclusion);
    // Right after the click the renderer is not idle: the click itself started a new render.
    EXPECT_NE(renderer.renderState, RenderState::Idle) << "a new image with the current camera";
    // The LEM click then starts from an idle renderer, as the first click did.
    ASSERT_TRUE(WaitUntilIdle(*frame));
    EXPECT_TRUE(ClickTool(*frame, kCmdLem));
    EXPECT_NE(renderer.useLEM, lem);
    // Occlusion was flipped once, by its own tool, and the LEM click left it alone.
    EXPECT_EQ(renderer.ambientOcclusion, ambientOcclusion ^ 1) << "each tool its own switch";

    // The light-map tool updates the tools at once: occlusion is off limits now.
    EXPECT_TRUE(ClickTool(*frame, kCmdLightMap));
    EXPECT_EQ(renderer.useLightMap, 1);
    // No UpdateWindowUI runs between the click and this check, so the light-map handler must
    // refresh the tools itself.
    EXPECT_FALSE(frame->GetToolBar()->GetToolEnabled(kCmdAmbientOcclusion));
    EXPECT_TRUE(ClickTool(*frame, kCmdLightMap));
    EXPECT_EQ(renderer.useLightMap, 0);
    EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(kCmdAmbientOcclusion));
    ASSERT_TRUE(WaitUntilIdle(*frame));
}

// Walk, fly, walk: each click must leave exactly the chosen mode checked, on the toolbar and in
// the menu alike.
TEST(MainFrameCommands, FlyAndWalkAreOneChoice) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    wxMenuBar* menus = frame->GetMenuBar();
    EXPECT_FALSE(frame->WalkMode());
    for (const int chosen : {kCmdWalkMode, kCmdFlyMode, kCmdWalkMode}) {
        EXPECT_TRUE(ClickTool(*frame, chosen));
        EXPECT_EQ(frame->WalkMode(), chosen == kCmdWalkMode);
        frame->UpdateWindowUI();
        for (const int id : {kCmdFlyMode, kCmdWalkMode}) {
            EXPECT_EQ(StateOf(*frame, id), (ToolState{true, id == chosen})) << chosen << " " << id;
            EXPECT_EQ(menus->IsChecked(id), id == chosen) << chosen << " " << id;
        }
    }
}

TEST(MainFrameCommands, CameraLinkToolFlipsWhatTheHostReads) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    // The link starts off, so clicks one and two must read true then false.
    EXPECT_FALSE(frame->GetCameraLink());
    for (const bool expected : {true, false}) {
        EXPECT_TRUE(ClickTool(*frame, kCmdCameraLink));
        EXPECT_EQ(frame->GetCameraLink(), expected);
        frame->UpdateWindowUI();
        EXPECT_EQ(frame->GetToolBar()->GetToolState(kCmdCameraLink), expected);
    }
}

TEST(MainFrameCommands, ResetCameraRollLevelsTheUpVectorAndKeepsTheView) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    ShowSmallScene(*frame);
    // Looking a little down, rolled by 30 degrees about the view.
    const Vector3f direction = Vector3f(0.2f, 1.0f, -0.3f).normalized();
    // (d × z) × d is the part of +z at right angles to the view, the up vector with no roll.
    const Vector3f level = direction.cross(Vector3f::UnitZ()).cross(direction).normalized();
    // Turns the level up vector by 0.5235988 rad (30 degrees) about the view direction to give the
    // rolled camera.
    const Vector3f rolled = Eigen::AngleAxisf(0.5235988f, direction) * level;
    const float eye[3] = {10, -300, 90}, pivot[3] = {1, 2, 3};
    // Sent through the command thread, as the host's camera arrives.
    OnCommandThread([&] { frame->DoRendering(eye, direction.data(), rolled.data(), 0.8f, pivot, true); });

    // Only the up vector may change: eye, pivot and field of view stay exact, and the direction
    // and up are checked within small tolerances.
    EXPECT_TRUE(ChooseMenuItem(*frame, kCmdResetCameraRoll));
    const CameraSnapshot camera = frame->Renderer()->CurrentCamera();
    EXPECT_EQ(ToVector(camera.eye), ToVector(eye));
    EXPECT_NEAR((ToVector(camera.viewDirection) - direction).norm(), 0.0f, 1e-6f);
    EXPECT_NEAR((ToVector(camera.up) - level).norm(), 0.0f, 1e-5f) << ToVector(camera.up).transpose();
    EXPECT_EQ(ToVector(camera.pivot), ToVector(pivot));
    EXPECT_EQ(camera.fieldOfView, 0.8f);
    ASSERT_TRUE(WaitUntilIdle(*frame));
}

TEST(MainFrameCommands, ReloadReplacesTheRendererKeepingTheAntialiasPreference) {
    test::ScopedMemoryConfig config;
    // A stored "16x" must come back as four sub-samples a side after the reload, not as the new
    // renderer's default.
    config->Write("/Defaults/Rendering/Antialias", "16x");
    config->Write("/Layouts/MainView/Width", 700);
    config->Write("/Layouts/MainView/Height", 420);
    FramePtr frame = NewFrame();
    ShowSmallScene(*frame);
    ASSERT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(frame->RenderedForHost());
    EXPECT_TRUE(ClickTool(*frame, kCmdCameraLink));
    // Moves and resizes the frame so the layout written at the reload (PosX 20, Width 740) can be
    // told apart from the stored 700 x 420.
    frame->SetSize(20, 30, 740, 440);

    // The reload disables the frame and writes the layout and the camera link to the
    // configuration.
    EXPECT_TRUE(ClickTool(*frame, kCmdReload));
    EXPECT_FALSE(frame->IsEnabled()) << "until the host has sent the model again";
    EXPECT_FALSE(frame->RenderedForHost()) << "the new renderer has no image to show";
    RaytraceImpl& renderer = *frame->Renderer();
    EXPECT_TRUE(renderer.scene.meshes.empty());
    EXPECT_EQ(renderer.antialiasFactor, 4) << "the stored 16x, not the renderer's default";
    // The new renderer is sized to the frame's current client area.
    EXPECT_EQ(renderer.image.width, frame->GetClientSize().x);
    EXPECT_TRUE(config->ReadBool("/Defaults/CameraLink", false));
    EXPECT_EQ(config->ReadLong("/Layouts/MainView/PosX", -1), 20);
    EXPECT_EQ(config->ReadLong("/Layouts/MainView/Width", -1), 740);
    EXPECT_TRUE(config->HasEntry("/Layouts/MainView/Maximized"));

    // The next model is prepared in the new renderer and enables the frame again.
    ShowSmallScene(*frame);
    EXPECT_TRUE(frame->IsEnabled());
    // The scene sent again is counted in the new renderer, not added to the old one.
    EXPECT_EQ(frame->Renderer()->scene.triangleTotal, 4);
    ASSERT_TRUE(WaitUntilIdle(*frame));
}

// The pointer still rests on the Reload tool when the frame comes back enabled, so
// the tool is entered again while "Processing objects..." shows, and left after
// the preparation has cleared it: the message must not come back.
TEST(MainFrameCommands, ToolHelpLeavesTheCurrentMessageBehind) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    wxToolBar& tools = *frame->GetToolBar();
    // The message shown in field 0 of the status bar.
    auto message = [&] { return frame->GetStatusBar()->GetStatusText(0).ToStdString(); };
    const std::string processing = "Processing objects...";
    for (const int tool : {kCmdReload, kCmdCameraLink}) {
        // Pump lets the status bar show the message before the pointer enters the tool.
        frame->ShowMessage(wxString(processing).wc_str());
        Pump(0.1);
        ASSERT_EQ(message(), processing);
        // OnMouseEnter with a tool id acts as the pointer entering that tool; a tool whose long
        // help is empty leaves the shown message in place.
        tools.OnMouseEnter(tool);
        const std::string help = tools.GetToolLongHelp(tool).ToStdString();
        EXPECT_EQ(message(), help.empty() ? processing : help) << "a tool without help keeps the message shown";
        frame->ShowMessage(L"");
        Pump(0.1);
        // wxID_ANY acts as the pointer leaving the toolbar; the field must keep the cleared text,
        // not bring back the message that showed on entry.
        tools.OnMouseEnter(wxID_ANY);
        EXPECT_EQ(message(), "") << "tool " << tool;
    }
}

TEST(MainFrameCommands, PanelCommandsShowAndHideTheGivenPanels) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    // The update-UI pass sets the panel tools from the panels' shown state before the first
    // checks.
    frame->UpdateWindowUI();
    wxTopLevelWindow* lighting = frame->GetPanels().lighting;
    ASSERT_NE(lighting, nullptr) << "the frame makes its lighting panel";
    EXPECT_FALSE(lighting->IsShown());
    EXPECT_EQ(StateOf(*frame, kCmdLightPanel), (ToolState{true, false}));

    wxTopLevelWindow* presets = frame->GetPanels().presets;
    ASSERT_NE(presets, nullptr) << "the frame makes its presets panel";
    EXPECT_FALSE(presets->IsShown());
    EXPECT_EQ(StateOf(*frame, kCmdPresetsPanel), (ToolState{true, false}));

    // The menu item and the tool share one id, so opening with one and closing with the other must
    // each toggle the panel once.
    EXPECT_TRUE(ClickTool(*frame, kCmdPresetsPanel));
    EXPECT_TRUE(presets->IsShown());
    EXPECT_TRUE(frame->GetToolBar()->GetToolState(kCmdPresetsPanel));
    EXPECT_TRUE(ChooseMenuItem(*frame, kCmdPresetsPanel));
    EXPECT_FALSE(presets->IsShown());
    EXPECT_FALSE(frame->GetToolBar()->GetToolState(kCmdPresetsPanel));

    // Bound for the menu and the tool alike: one event toggles once.
    EXPECT_TRUE(ChooseMenuItem(*frame, kCmdLightPanel));
    EXPECT_TRUE(lighting->IsShown());
    EXPECT_EQ(StateOf(*frame, kCmdLightPanel), (ToolState{true, true}));
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(kCmdLightPanel));
    EXPECT_TRUE(ClickTool(*frame, kCmdLightPanel));
    EXPECT_FALSE(lighting->IsShown());

    // The panel's close box only hides it, and the toggle follows at once.
    EXPECT_TRUE(ClickTool(*frame, kCmdLightPanel));
    ASSERT_TRUE(lighting->IsShown());
    // Close returns true yet leaves the panel alive and hidden, and the tool and the menu item
    // follow with no UpdateWindowUI.
    EXPECT_TRUE(lighting->Close());
    EXPECT_FALSE(lighting->IsShown());
    EXPECT_FALSE(lighting->IsBeingDeleted());
    EXPECT_EQ(StateOf(*frame, kCmdLightPanel), (ToolState{true, false}));
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(kCmdLightPanel));
}

TEST(MainFrameCommands, CommandsThatOpenWindowsAreEnabled) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    frame->UpdateWindowUI();
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(kCmdPreferences));
    // The frame has no scene here, so these tools are enabled even before any model arrives.
    for (const int id : {kCmdSyncCamera, kCmdReload, kCmdCameraLink, kCmdLightMap, kCmdCapture, kCmdCreateLightMap,
                         kCmdBackground})
        EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(id)) << id;
}
