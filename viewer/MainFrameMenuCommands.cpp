// The main frame's menu and toolbar commands and their update-UI rules.
//
// The commands that open windows of their own are in files of their own: image
// capture in MainFrameCapture.cpp, the light-map run in MainFrameLightMap.cpp, the
// small dialogs in MainFrameDialogs.cpp. The panel toggles act on the panels the
// frame has been given.

#include "viewer/MainFrame.h"

#include "common/CameraOrientation.h"
#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"
#include "viewer/IpcInterfaceApp.h"
#include "viewer/WindowLayout.h"

#include <wx/config.h>

#include <memory>

namespace vl {

void MainFrame::RenderWithCurrentCamera() {
    if (renderer_) renderer_->Rerender(RenderMode::Full);
}

// ------------------------------------------------------------ navigation ----

void MainFrame::OnNavigationMode(wxCommandEvent& event) {
    walkMode_ = event.GetId() == kCmdWalkMode ? 1 : 0;
}

void MainFrame::OnUpdateNavigationMode(wxUpdateUIEvent& event) {
    event.Enable(true);
    event.Check((event.GetId() == kCmdWalkMode) == (walkMode_ == 1));
}

void MainFrame::OnResetCameraRoll(wxCommandEvent&) {
    if (!renderer_) return;
    const CameraSnapshot camera = renderer_->CurrentCamera();
    const Eigen::Vector3f direction(camera.viewDirection[0], camera.viewDirection[1], camera.viewDirection[2]);
    const Eigen::Vector3f up = UpFromOrientation(QuaternionFromDirection(direction));
    renderer_->RequestRender(camera.eye, camera.viewDirection, up.data(), camera.fieldOfView, camera.pivot,
                             RenderMode::Full, 1);
}

// ---------------------------------------------------------------- panels ----

void MainFrame::OnTogglePresetsPanel(wxCommandEvent&) {
    if (!panels_.presets) return;
    const bool show = !panels_.presets->IsShown();
    panels_.presets->Show(show);
    m_toolBar->ToggleTool(kCmdPresetsPanel, show);
}

void MainFrame::OnUpdateTogglePresetsPanel(wxUpdateUIEvent& event) {
    event.Enable(panels_.presets != nullptr);
    event.Check(panels_.presets != nullptr && panels_.presets->IsShown());
}

void MainFrame::OnToggleLightPanel(wxCommandEvent&) {
    // Bound for the menu and for the tool: not letting the event go on keeps it to one toggle.
    if (!panels_.lighting) return;
    panels_.lighting->Show(!panels_.lighting->IsShown());
    UpdateWindowUI();
}

void MainFrame::OnUpdateToggleLightPanel(wxUpdateUIEvent& event) {
    event.Enable(panels_.lighting != nullptr);
    event.Check(panels_.lighting != nullptr && panels_.lighting->IsShown());
}

// ------------------------------------------------------------------ host ----

void MainFrame::OnToggleCameraLink(wxCommandEvent&) {
    // The host asks for the link with each of its camera changes; nothing to tell it.
    cameraLinked_ = !cameraLinked_;
}

void MainFrame::OnUpdateToggleCameraLink(wxUpdateUIEvent& event) {
    event.Check(cameraLinked_);
}

void MainFrame::OnSyncCamera(wxCommandEvent&) {
    if (!ipc_ || !renderer_) return;
    // Both questions go at once and the user works on meanwhile; the answers are
    // taken together once both have come (or not, within the send limit), unless
    // the user synchronised again since or a job has taken the renderer.
    struct Answers {
        std::optional<ShadowInfoRecord> shadow;
        std::optional<CameraInfoRecord> camera;
        int left = 2;
    };
    const auto answers = std::make_shared<Answers>();
    const unsigned sync = ++syncAsks_;
    const auto take = [this, answers, sync] {
        if (--answers->left == 0 && sync == syncAsks_ && renderer_ && !JobHoldsRenderer())
            TakeHostView(answers->shadow, answers->camera);
    };
    ipc_->AskShadowInfo(WhenAnswered<ShadowInfoRecord>([answers, take](std::optional<ShadowInfoRecord> shadow) {
        answers->shadow = shadow;
        take();
    }));
    ipc_->AskCameraInfo(WhenAnswered<CameraInfoRecord>([answers, take](std::optional<CameraInfoRecord> camera) {
        answers->camera = camera;
        take();
    }));
}

void MainFrame::TakeHostView(const std::optional<ShadowInfoRecord>& shadow,
                             const std::optional<CameraInfoRecord>& info) {
    // Either answer may be missing (no data, a host that is gone or too slow):
    // what did come is used, the rest stays as it is.
    if (shadow) {
        SetBackgroundSettings(shadow->northAngle, shadow->latitude, shadow->longitude, shadow->year, shadow->month,
                              shadow->day, shadow->hour, shadow->minute, shadow->second,
                              static_cast<float>(shadow->timeZone));
        UpdateStatusBar();
    }
    if (info) {
        const Eigen::Vector3f pivot(info->pivot[0], info->pivot[1], info->pivot[2]);
        if (pivot.allFinite()) navigation_.orbitPivot = pivot;
        const CameraSnapshot current = renderer_->CurrentCamera();
        if (renderer_->RequestRender(info->eye, info->direction, info->up, info->fieldOfView, current.pivot,
                                     RenderMode::Full, 1))
            return;
    }
    if (shadow) RenderWithCurrentCamera();
}

// --------------------------------------------------------------- shading ----

void MainFrame::OnToggleShading(wxCommandEvent& event) {
    if (!renderer_) return;
    std::atomic<std::uint8_t>& flag =
        event.GetId() == kCmdAmbientOcclusion ? renderer_->ambientOcclusion : renderer_->useLEM;
    flag = flag ? 0 : 1;
    RenderWithCurrentCamera();
}

void MainFrame::OnUpdateToggleShading(wxUpdateUIEvent& event) {
    // A bake hands its light maps over on its own thread; the items stay as they
    // were until it has ended (the frame is disabled meanwhile).
    if (!renderer_ || BakingLightMaps()) return;
    const RaytraceImpl& renderer = *renderer_;
    if (event.GetId() == kCmdAmbientOcclusion) {
        // Baked light maps hold the ambient light; occlusion does not apply on top.
        event.Enable(!renderer.useLightMap);
        event.Check(renderer.ambientOcclusion != 0);
    } else if (renderer.useLightMap && renderer.scene.lemInLightMaps) {
        // The light maps already hold the LEM lights.
        event.Check(true);
        event.Enable(false);
    } else {
        event.Enable(true);
        event.Check(renderer.useLEM != 0);
    }
}

void MainFrame::OnToggleLightMap(wxCommandEvent&) {
    if (!renderer_) return;
    renderer_->useLightMap = renderer_->useLightMap ? 0 : 1;
    RenderWithCurrentCamera();
    UpdateWindowUI();
}

void MainFrame::OnUpdateToggleLightMap(wxUpdateUIEvent& event) {
    if (renderer_) event.Check(renderer_->useLightMap != 0);
}

// ---------------------------------------------------------------- reload ----

void MainFrame::OnReload(wxCommandEvent&) {
    // Until the host's model has been prepared again.
    EnableWindows(false);
    // The frame and the two panels; the log window's place is kept at close only.
    const auto slots = LayoutSlots();
    for (auto slot = slots.begin(); slot != slots.end() - 1; ++slot)
        if (slot->window) SaveWindowLayoutMaximized(slot->prefix, slot->window);
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("/Defaults/CameraLink", cameraLinked_.load());
    config->Flush();
    ReplaceRenderer();
    if (ipc_) ipc_->PostReload();
}

}  // namespace vl
