// The main frame's small dialogs: preferences, background settings and the
// eye-height pop-up of the status bar.

#include "viewer/BackgroundSettingsDialog.h"
#include "viewer/EyeHeightPopUp.h"
#include "viewer/IpcInterfaceApp.h"
#include "viewer/MainFrame.h"
#include "viewer/ModelParameters.h"
#include "viewer/PreferencesDialog.h"

#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"

namespace vl {

void MainFrame::CreateEyeHeightPopUp() {
    // Hidden until the eye-height field is clicked; a child of the frame, it goes with it.
    eyeHeightPopUp_ = new EyeHeightPopUp(this);
    panels_.showEyeHeightPopUp = [popUp = eyeHeightPopUp_](const wxPoint& corner) { popUp->ShowAt(corner); };
}

void MainFrame::OnPreferences(wxCommandEvent&) {
    PreferencesDialog dialog(this);
    if (dialog.ShowModal() != wxID_OK) return;
    showStatistics_ = dialog.ShowStatistics();
    if (!renderer_) return;
    renderer_->StopRendering();
    const wxSize client = GetClientSize();
    const int width = renderer_->image.width > 0 ? renderer_->image.width : std::max(client.x, 1);
    const int height = renderer_->image.height > 0 ? renderer_->image.height : std::max(client.y, 1);
    renderer_->Resize(static_cast<unsigned>(width), static_cast<unsigned>(height), dialog.AntialiasLevel());
    RenderWithCurrentCamera();
    DrawImage();
}

void MainFrame::OnUpdatePreferences(wxUpdateUIEvent& event) {
    event.Enable(true);
}

void MainFrame::OnBackgroundSettings(wxCommandEvent&) {
    if (!renderer_ || !sky_) return;
    BackgroundSettingsDialog dialog(this, sky_, sky_->backgroundId, sky_->cubeMapIndex);
    if (dialog.ShowModal() != wxID_OK) return;
    // No folder chosen (-1) is kept as such: the sky falls back to its default folder.
    const BackgroundSetting setting{dialog.BackgroundIdChosen(), dialog.CubeMapIndexChosen()};
    ApplyBackground(sky_, setting);
    if (ipc_) {
        const ParameterBytes bytes = EncodeBackground(setting);
        ipc_->SaveParameter(kParamBackground, bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    RenderWithCurrentCamera();
}

void MainFrame::OnUpdateBackgroundSettings(wxUpdateUIEvent& event) {
    event.Enable(sky_ != nullptr);
}

}  // namespace vl
