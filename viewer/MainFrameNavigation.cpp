// The main frame's navigation: it gathers what is held (keys, mouse), runs the
// navigation step on the 1 ms timer and applies its result to the renderer, the
// sky and the host. The step's arithmetic is NavigationStep.cpp.

#include "viewer/MainFrame.h"

#include "platform/toolkit/KeyboardFocus.h"
#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"
#include "renderer/SunDateTime.h"
#include "viewer/IpcInterfaceApp.h"

#include <wx/utils.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace vl {
namespace {

using Eigen::Vector3f;

constexpr int kNavigationTimerMs = 1;
constexpr float kNoCollision = 3.4028235e38f;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Vector3f ToVector(const float v[3]) { return Vector3f(v[0], v[1], v[2]); }

// The step's ray queries against the renderer's scene. CastCollisionRay waits
// only while a frame commits the scene, which the render thread finishes on its
// own: nothing here waits for this step's own request.
class RendererScene final : public NavigationScene {
public:
    explicit RendererScene(RaytraceImpl& renderer) : renderer_(renderer) {}

    float CollisionDistance(const Vector3f& origin, const Vector3f& direction) override {
        return Cast(origin, direction, kNoCollision);
    }
    float GroundDistance(const Vector3f& origin) override {
        return Cast(origin, Vector3f(0, 0, -1), std::numeric_limits<float>::infinity());
    }
    void ScreenSteps(float distance, Vector3f& right, Vector3f& down) override {
        float r[3], u[3];
        renderer_.GetScreenRay(distance, r, u);
        right = ToVector(r);
        // Image rows count upward while the mouse's y grows downward: moving the
        // eye along the image's up step for a drag down keeps the grabbed point
        // under the cursor.
        down = ToVector(u);
    }

private:
    float Cast(const Vector3f& origin, const Vector3f& direction, float miss) {
        float t = 0, hit[3], uv[2];
        int geometry = -1, primitive = -1;
        renderer_.CastCollisionRay(origin.data(), direction.data(), t, hit, 0.0f, uv, geometry, primitive);
        return geometry < 0 ? miss : t;
    }

    RaytraceImpl& renderer_;
};

}  // namespace

// ---------------------------------------------------------------- input ----

void MainFrame::OnLeftDown(wxMouseEvent& event) {
    leftHeld_ = true;
    OnButtonDown(event);
}

void MainFrame::OnRightDown(wxMouseEvent& event) {
    rightHeld_ = true;
    OnButtonDown(event);
}

void MainFrame::OnButtonDown(wxMouseEvent& event) {
    TakeMouse(event);
    StartNavigationTimer();
}

void MainFrame::TakeMouse(const wxMouseEvent& event) {
    // Keys go to the panel after a click in it.
    m_panel->SetFocus();
    if (!m_panel->HasCapture()) m_panel->CaptureMouse();
    mousePosition_ = event.GetPosition();
    navigation_.pressX = navigation_.lastX = mousePosition_.x;
    navigation_.pressY = navigation_.lastY = mousePosition_.y;
}

void MainFrame::OnMiddleDown(wxMouseEvent& event) {
    middleHeld_ = true;
    TakeMouse(event);
    if (renderer_) {
        RaytraceImpl& renderer = *renderer_;
        const CameraSnapshot camera = renderer.CurrentCamera();
        const Vector3f eye = ToVector(camera.eye);
        const wxSize panel = m_panel->GetClientSize();
        float hit[3];
        int geometry = -1, primitive = -1;
        // The pivot is what the centre of the view shows, or a point half the scene ahead.
        const int centre[2] = {panel.x / 2, panel.y / 2};
        if (renderer.Pick(centre, hit, &geometry, &primitive))
            navigation_.orbitPivot = ToVector(hit);
        else
            navigation_.orbitPivot = eye + ToVector(camera.viewDirection).normalized() * HalfSceneDiagonal();
        // A linked host knows the pivot of its own view. Its answer comes while the
        // orbit goes on about the pivot found here; one for an orbit that has ended is dropped.
        if (cameraLinked_ && ipc_) {
            const unsigned orbit = ++orbitAsks_;
            ipc_->AskCameraInfo(WhenAnswered<CameraInfoRecord>([this, orbit](std::optional<CameraInfoRecord> info) {
                if (!info || orbit != orbitAsks_ || !middleHeld_) return;
                const Vector3f pivot = ToVector(info->pivot);
                if (pivot.allFinite()) navigation_.orbitPivot = pivot;
            }));
        }
        const int pressed[2] = {mousePosition_.x, panel.y - mousePosition_.y};
        if (renderer.Pick(pressed, hit, &geometry, &primitive))
            navigation_.orbitDistance = (ToVector(hit) - eye).norm();
        else
            navigation_.orbitDistance = HalfSceneDiagonal();
    }
    StartNavigationTimer();
}

void MainFrame::OnLeftUp(wxMouseEvent& event) {
    leftHeld_ = false;
    OnButtonUp(event);
}

void MainFrame::OnRightUp(wxMouseEvent& event) {
    rightHeld_ = false;
    OnButtonUp(event);
}

void MainFrame::OnMiddleUp(wxMouseEvent& event) {
    middleHeld_ = false;
    OnButtonUp(event);
}

void MainFrame::OnButtonUp(wxMouseEvent& event) {
    mousePosition_ = event.GetPosition();
    if (m_panel->HasCapture()) m_panel->ReleaseMouse();
    EndMotion();
}

void MainFrame::OnMotion(wxMouseEvent& event) {
    // While the panel holds the mouse every move comes here, outside the panel too.
    mousePosition_ = event.GetPosition();
    event.Skip();
}

void MainFrame::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
    // The window system took the mouse away: its buttons' releases will not come here.
    const bool held = leftHeld_ || middleHeld_ || rightHeld_;
    leftHeld_ = middleHeld_ = rightHeld_ = false;
    if (held) EndMotion();
}

void MainFrame::OnKeyDown(wxKeyEvent& event) {
    heldKeys_.insert(event.GetKeyCode());
    // A key's repeats do not restart the step clock of a motion under way.
    if (!navigationTimer_.IsRunning()) StartNavigationTimer();
    event.Skip();
}

void MainFrame::OnKeyUp(wxKeyEvent& event) {
    heldKeys_.erase(event.GetKeyCode());
    EndMotion();
    event.Skip();
}

void MainFrame::OnPanelFocusLost(wxFocusEvent& event) {
    ReleaseHeldKeys();
    event.Skip();
}

void MainFrame::OnFrameActivate(wxActivateEvent& event) {
    event.Skip();
    if (!event.GetActive()) {
        ReleaseHeldKeys();
        return;
    }
    // Back from a dialog (which disabled the frame) or another program: once the
    // toolkit has put its own focus back.
    CallAfter([this] { GiveViewTheKeyboard(); });
}

void MainFrame::GiveViewTheKeyboard() {
    // A disabled window cannot hold the focus; the frame's enabling gives it then.
    if (!closing_) platform::TakeKeyboardFocus(*m_panel);
}

void MainFrame::ReleaseHeldKeys() {
    // Their key-up events go to whichever window has the focus now.
    if (heldKeys_.empty()) return;
    heldKeys_.clear();
    EndMotion();
}

void MainFrame::StartNavigationTimer() {
    navigation_.lastStepTime = Now();
    navigationTimer_.Start(kNavigationTimerMs);
}

void MainFrame::ResetNavigation() {
    navigationTimer_.Stop();
    heldKeys_.clear();
    leftHeld_ = middleHeld_ = rightHeld_ = false;
    if (m_panel->HasCapture()) m_panel->ReleaseMouse();
    navigation_ = NavigationState();
}

NavigationInput MainFrame::GatherNavigationInput() const {
    auto held = [this](int key) { return heldKeys_.count(key) != 0; };
    const wxMouseState mouse = wxGetMouseState();
    NavigationInput input;
    input.now = Now();
    // Keys are only taken from the panel's own key events and dropped when the
    // focus leaves it, so a held key is one pressed while the frame is active.
    input.frameActive = true;
    input.w = held('W');
    input.a = held('A');
    input.s = held('S');
    input.d = held('D');
    input.space = held(WXK_SPACE);
    input.f5 = held(WXK_F5);
    input.shift = held(WXK_SHIFT) || mouse.ShiftDown();
    input.control = held(WXK_CONTROL) || mouse.ControlDown();
    input.mouseCaptured = m_panel->HasCapture();
    input.left = leftHeld_;
    input.middle = middleHeld_;
    input.right = rightHeld_;
    input.mouseX = mousePosition_.x;
    input.mouseY = mousePosition_.y;
    input.frameHeight = GetSize().y;
    return input;
}

// ----------------------------------------------------------------- step ----

void MainFrame::OnNavigationTimer(wxTimerEvent&) {
    const NavigationInput input = GatherNavigationInput();
    // The release of the last key still gets its step. The stop test follows the
    // step, so that a fall the step has just begun (a lower eye height) goes on.
    NavigationStep(input);
    if (!NavigationKeysHeld(input) && navigation_.fallingSpeed == 0.0) navigationTimer_.Stop();
}

void MainFrame::NavigationStep(const NavigationInput& input) {
    if (!renderer_) return;
    RaytraceImpl& renderer = *renderer_;
    const CameraSnapshot camera = renderer.CurrentCamera();
    CameraPose pose;
    pose.eye = ToVector(camera.eye);
    pose.direction = ToVector(camera.viewDirection);
    pose.up = ToVector(camera.up);
    NavigationSettings settings;
    settings.moveSpeed = moveSpeed_;
    settings.turnSpeed = turnSpeed_;
    settings.collisionDistance = collisionDistance_;
    settings.eyeHeight = eyeHeight_;
    settings.walkMode = walkMode_ == 1;
    RendererScene scene(renderer);

    const NavigationResult result = vl::NavigationStep(pose, settings, input, navigation_, scene);
    if (result.dateChanged) ApplyDateDrag(result.julianDayDelta);
    // F5 (result.refreshScene) needs nothing more than the request: every frame
    // updates the billboards and commits the scene before its passes.
    if (result.requestRender) {
        renderer.RequestRender(result.camera.eye.data(), result.camera.direction.data(), result.camera.up.data(),
                               camera.fieldOfView, camera.pivot, RenderMode::Interactive, 1);
    }
    if (panels_.recordCameraSample) panels_.recordCameraSample();
}

void MainFrame::ApplyDateDrag(double julianDayDelta) {
    // A step that changes nothing (Shift's whole days round to none) neither
    // rebuilds the sky nor tells the host.
    if (!sky_ || !renderer_ || julianDayDelta == 0.0) return;
    const double julianDate = sky_->julianDate + julianDayDelta;
    sky_->julianDate = julianDate;
    sky_->backgroundDirty = 1;
    const CalendarDate date = DateFromJulianDay(julianDate, sky_->longitude);
    UpdateStatusBar();
    renderer_->Rerender(RenderMode::SunPreviewThenFull);
    if (!cameraLinked_ || !ipc_) return;
    const ClockTime clock = ClockTimeFromHours(date.hours);
    if (clock.hour < 0) return;
    ipc_->PostDatetimeUpdated(static_cast<int>(date.year), static_cast<int>(date.month), static_cast<int>(date.day),
                              clock.hour, clock.minute, clock.second);
}

void MainFrame::EndMotion() {
    const NavigationInput input = GatherNavigationInput();
    if (NavigationKeysHeld(input) || input.f5) return;
    navigation_.speedFactor = 1.0;
    // A fall goes on to the ground; the timer then stops by itself.
    if (navigation_.fallingSpeed == 0.0) navigationTimer_.Stop();
    if (cameraLinked_) PostCurrentCamera();
}

void MainFrame::PostCurrentCamera() {
    if (!renderer_ || !ipc_) return;
    const CameraSnapshot camera = renderer_->CurrentCamera();
    ipc_->PostCameraChanged(camera.eye, camera.viewDirection, camera.up, camera.fieldOfView);
}

float MainFrame::HalfSceneDiagonal() const {
    if (!renderer_) return 0.0f;
    const float* box = renderer_->scene.boundingBox;
    const Vector3f low(box[0], box[1], box[2]), high(box[3], box[4], box[5]);
    // An empty scene leaves its box inverted.
    if ((high.array() < low.array()).any()) return 0.0f;
    const float half = (high - low).norm() / 2.0f;
    return std::isfinite(half) ? half : 0.0f;
}

// ---------------------------------------------------------------- wheel ----

void MainFrame::OnMouseWheel(wxMouseEvent& event) {
    if (!renderer_ || middleHeld_ || event.MiddleIsDown()) return;
    const wxSize panel = m_panel->GetClientSize();
    const wxPoint at = event.GetPosition();
    if (!wxRect(panel).Contains(at)) return;
    RaytraceImpl& renderer = *renderer_;
    const CameraSnapshot camera = renderer.CurrentCamera();
    const Vector3f eye = ToVector(camera.eye);
    const int pixel[2] = {at.x, panel.y - at.y};
    float point[3];
    int geometry = -1, primitive = -1;
    const bool hit = renderer.Pick(pixel, point, &geometry, &primitive);
    // Without a hit the pick answers the eye plus the ray's direction.
    const Vector3f picked = ToVector(point);
    const Vector3f newEye =
        WheelStepEye(eye, hit, picked, picked - eye, 2.0f * HalfSceneDiagonal(), event.GetWheelRotation());
    if (!renderer.RequestRender(newEye.data(), camera.viewDirection, camera.up, camera.fieldOfView, camera.pivot,
                                RenderMode::Interactive, 1))
        return;
    if (cameraLinked_ && ipc_) ipc_->PostCameraChanged(newEye.data(), camera.viewDirection, camera.up, camera.fieldOfView);
}

}  // namespace vl
