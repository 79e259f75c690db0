// Navigation in the main frame over the real renderer, in the test process and
// without a host: keys and mouse as the panel receives them, the 1 ms timer's
// steps, the wheel and the orbit set-up.

#include "FrameInput.h"
#include "MainFrameTestSupport.h"
#include "WxTestEnvironment.h"
#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"

#include <gtest/gtest.h>
#include <wx/app.h>

using namespace vl;
using namespace vl::test;
using Eigen::Vector3f;

namespace {

// Reads the renderer's current camera snapshot and returns its eye as an Eigen vector for position
// comparisons.
Vector3f EyeOf(MainFrame& frame) {
    const CameraSnapshot camera = frame.Renderer()->CurrentCamera();
    return Vector3f(camera.eye[0], camera.eye[1], camera.eye[2]);
}

// A frame showing the small scene from (0, -400, 70), looking at the wall 700 inches ahead.
FramePtr ShownFrame() {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void; a frame that never went idle is reported but still returned.
    FramePtr frame = NewFrame();
    ShowSmallScene(*frame);
    EXPECT_TRUE(WaitUntilIdle(*frame));
    return frame;
}

// The motion is over: the eye stays where it is.
void ExpectStopped(MainFrame& frame) {
    // Checks the frame's own flag first, then that no timer step still moves the eye: after 0.1 s
    // of pumping, the eye must be exactly where it was.
    EXPECT_FALSE(frame.Navigating());
    const Vector3f stopped = EyeOf(frame);
    Pump(0.1);
    EXPECT_EQ(EyeOf(frame), stopped);
    ASSERT_TRUE(WaitUntilIdle(frame));
}

wxPoint PanelCentre(MainFrame& frame) {
    // The client size is halved with integer division, so an odd size rounds down; a width of 801
    // gives x 400.
    const wxSize size = frame.DrawingPanel()->GetClientSize();
    return wxPoint(size.x / 2, size.y / 2);
}

}  // namespace

TEST(MainFrameNavigation, HeldKeyWalksUntilItIsReleased) {
    test::ScopedMemoryConfig config;
    FramePtr frame = ShownFrame();
    const Vector3f start = EyeOf(*frame);
    // With W held, the eye must gain more than 5 inches in y, away from its start at y -400,
    // within 5 seconds of pumping.
    PressKey(*frame, 'W', true);
    EXPECT_TRUE(frame->Navigating());
    ASSERT_TRUE(PumpUntil([&] { return EyeOf(*frame).y() > start.y() + 5; }, 5.0));
    PressKey(*frame, 'W', false);
    EXPECT_EQ(frame->Navigation().speedFactor, 1.0);
    EXPECT_NEAR(EyeOf(*frame).x(), start.x(), 1e-3f);
    // Only y may change: x and z stay within 1e-3 of the start.
    EXPECT_NEAR(EyeOf(*frame).z(), start.z(), 1e-3f) << "flying along the level view";
    ExpectStopped(*frame);
}

TEST(MainFrameNavigation, FocusLeavingThePanelReleasesItsKeys) {
    test::ScopedMemoryConfig config;
    FramePtr frame = ShownFrame();
    PressKey(*frame, 'D', true);
    PressKey(*frame, WXK_SPACE, true);
    EXPECT_TRUE(frame->Navigating());
    // A kill-focus event on the panel, with D and space still held, must end the motion by itself.
    wxFocusEvent lost(wxEVT_KILL_FOCUS, frame->DrawingPanel()->GetId());
    lost.SetEventObject(frame->DrawingPanel());
    frame->DrawingPanel()->GetEventHandler()->ProcessEvent(lost);
    // Their key-up events will go elsewhere.
    ExpectStopped(*frame);
}

TEST(MainFrameNavigation, WalkModeSettlesAtANewEyeHeightOverTheFloor) {
    test::ScopedMemoryConfig config;
    FramePtr frame = ShownFrame();
    ClickTool(*frame, kCmdWalkMode);
    // In walk mode the eye starts at 70; a lower eye height makes it fall over timer steps rather
    // than jump.
    frame->SetEyeHeight(50.0f);
    EXPECT_TRUE(frame->Navigating()) << "the fall needs the timer's steps";
    ASSERT_TRUE(PumpUntil([&] { return !frame->Navigating(); }, 10.0));
    EXPECT_NEAR(EyeOf(*frame).z(), 50.0f, 1e-3f);
    EXPECT_EQ(frame->Navigation().fallingSpeed, 0.0);
    ASSERT_TRUE(WaitUntilIdle(*frame));
}

TEST(MainFrameNavigation, RefreshKeyInWalkModeRendersWithoutWaitingForItself) {
    test::ScopedMemoryConfig config;
    FramePtr frame = ShownFrame();
    ClickTool(*frame, kCmdWalkMode);
    RaytraceImpl& renderer = *frame->Renderer();
    // Idle first, so any later change of state can only come from the key.
    ASSERT_EQ(renderer.renderState, RenderState::Idle);
    PressKey(*frame, WXK_F5, true);
    // No motion: the key alone asks for a frame, and the steps' ground rays keep going.
    EXPECT_TRUE(PumpUntil([&] { return renderer.renderState != RenderState::Idle; }, 5.0));
    Pump(0.05);
    PressKey(*frame, WXK_F5, false);
    EXPECT_FALSE(frame->Navigating());
    // z stays at the starting 70: the key asked for a render without moving the eye.
    EXPECT_NEAR(EyeOf(*frame).z(), 70.0f, 1e-3f);
    ASSERT_TRUE(WaitUntilIdle(*frame));
}

TEST(MainFrameNavigation, WheelNotchMovesAPartOfTheWayToThePointUnderTheCursor) {
    test::ScopedMemoryConfig config;
    FramePtr frame = ShownFrame();
    const Vector3f start = EyeOf(*frame);
    // 120 is one wheel notch forward, at the panel centre, which shows the wall.
    SendMouse(*frame, wxEVT_MOUSEWHEEL, PanelCentre(*frame), 120);
    // The wall is 700 inches ahead: 5 % of that.
    EXPECT_NEAR(EyeOf(*frame).y() - start.y(), 35.0f, 1.0f);
    SendMouse(*frame, wxEVT_MOUSEWHEEL, PanelCentre(*frame), -240);
    // After the first notch the wall is 665 ahead, so each of the two backward notches moves 5 %
    // of that, 33.25, leaving 35 - 66.5 = -31.5 from the start.
    EXPECT_NEAR(EyeOf(*frame).y() - start.y(), 35.0f - 2 * 33.25f, 1.5f);
    ASSERT_TRUE(WaitUntilIdle(*frame));
}

TEST(MainFrameNavigation, MiddleButtonOrbitsAboutWhatTheViewCentreShows) {
    test::ScopedMemoryConfig config;
    FramePtr frame = ShownFrame();
    const wxPoint centre = PanelCentre(*frame);
    SendMouse(*frame, wxEVT_MIDDLE_DOWN, centre);
    EXPECT_TRUE(frame->Navigating());
    // The centre ray from y -400 meets the wall 700 ahead, at y 300, and that point becomes the
    // pivot.
    EXPECT_NEAR(frame->Navigation().orbitPivot.y(), 300.0f, 1.0f) << "the wall";
    EXPECT_NEAR(frame->Navigation().orbitDistance, 700.0f, 2.0f);

    // A drag to the right turns the eye about the pivot, which stays in view.
    SendMouse(*frame, wxEVT_MOTION, centre + wxPoint(100, 0));
    // Pumps until the orbit has swung the eye more than 1 inch sideways from x 0.
    ASSERT_TRUE(PumpUntil([&] { return std::abs(EyeOf(*frame).x()) > 1.0f; }, 5.0));
    SendMouse(*frame, wxEVT_MIDDLE_UP, centre + wxPoint(100, 0));
    EXPECT_FALSE(frame->Navigating());
    const CameraSnapshot camera = frame->Renderer()->CurrentCamera();
    const Vector3f eye(camera.eye[0], camera.eye[1], camera.eye[2]);
    const Vector3f toPivot = (frame->Navigation().orbitPivot - eye).normalized();
    const Vector3f view(camera.viewDirection[0], camera.viewDirection[1], camera.viewDirection[2]);
    // After the drag, the view must still point straight at the pivot (the dot of the two unit
    // vectors is near 1), and the eye must keep its 700 distance from it.
    EXPECT_NEAR(toPivot.dot(view), 1.0f, 1e-4f);
    EXPECT_NEAR((eye - frame->Navigation().orbitPivot).norm(), 700.0f, 2.0f);
    ASSERT_TRUE(WaitUntilIdle(*frame));
}

TEST(MainFrameNavigation, ControlDragMovesTheSunTimeNotTheCamera) {
    test::ScopedMemoryConfig config;
    FramePtr frame = ShownFrame();
    const double julianDate = frame->Sky()->julianDate;
    const Vector3f start = EyeOf(*frame);
    const wxString shownTime = frame->GetStatusBar()->GetStatusText(1);
    PressKey(*frame, WXK_CONTROL, true);
    // With Control held, a left drag changes the sun time instead of the camera.
    SendMouse(*frame, wxEVT_LEFT_DOWN, wxPoint(100, 100));
    // 300 pixels to the right: 9 hours a second.
    SendMouse(*frame, wxEVT_MOTION, wxPoint(400, 100));
    // 0.01 days is 14.4 minutes of sun time.
    ASSERT_TRUE(PumpUntil([&] { return frame->Sky()->julianDate > julianDate + 0.01; }, 5.0));
    SendMouse(*frame, wxEVT_LEFT_UP, wxPoint(400, 100));
    PressKey(*frame, WXK_CONTROL, false);
    EXPECT_FALSE(frame->Navigating());
    // Less than a day of sun time passes during the drag.
    EXPECT_LT(frame->Sky()->julianDate, julianDate + 1.0);
    // Either the sky is marked for redrawing or a render is already under way.
    EXPECT_TRUE(frame->Sky()->backgroundDirty || frame->Renderer()->renderState != RenderState::Idle);
    EXPECT_NE(frame->GetStatusBar()->GetStatusText(1), shownTime);
    // The drag must leave the camera alone: the eye compares exactly equal, with no tolerance.
    EXPECT_EQ(EyeOf(*frame), start);
    ASSERT_TRUE(WaitUntilIdle(*frame));
}
