// Light maps: the light-map dialog, then one run on a thread of its own that bakes
// the renderer's scene and hands the pages back to it.
//
// The run is a job that holds the renderer (RendererJobs.h): the frame and its
// panels are disabled, the renderer is stopped with its callbacks suppressed, and a
// new scene, sun or camera from the host waits for the run's end; a reload or a
// close first stops the run and waits for it (StopLightMapRun). The run's thread
// touches no window: the progress window takes its values from any thread and
// shows them on its own timer, and the end (with any message) is handled here on
// the GUI thread. The light maps in use stay until a run completes.

#include "viewer/MainFrame.h"

#include "lightmap/run/LightMapGenerator.h"
#include "renderer/RaytraceImpl.h"
#include "viewer/LightMapDialog.h"
#include "viewer/MessageDialog.h"
#include "viewer/ProgressCancelDialog.h"

#include <algorithm>
#include <climits>

#include <wx/intl.h>

namespace vl {

void MainFrame::OnCreateLightMap(wxCommandEvent&) {
    CreateLightMap();
}

void MainFrame::OnUpdateCreateLightMap(wxUpdateUIEvent& event) {
    event.Enable(renderer_ != nullptr && !capturing_ && !BakingLightMaps());
}

void MainFrame::CreateLightMap() {
    if (!renderer_ || capturing_ || BakingLightMaps()) return;
    ResetNavigation();
    renderer_->StopRendering();
    LightMapDialog dialog(this, lightMapMeshSize_, !renderer_->scene.lightMapTextures.empty());
    if (dialog.ShowModal() != wxID_OK || closeRequested_) return;
    lightMapMeshSize_ = dialog.MeshSize();
    if (dialog.StartRun()) StartLightMapGeneration();
}

void MainFrame::StartLightMapGeneration() {
    if (!renderer_ || BakingLightMaps()) return;
    if (!BeginJob(RendererJob::LightMaps)) {
        ShowErrorMessage(this, _("The viewer is busy with the model the host sent."));
        return;
    }
    RaytraceImpl& renderer = *renderer_;
    EnableWindows(false);
    renderer.StopRendering();
    renderer.suppressCallbacks = 1;

    ProgressCancelDialog& progress = ProgressWindow();
    progress.Begin(true);
    progress.SetPercent(0);
    progress.SetText(_("Initializing..."));
    progress.ShowProgress();
    UpdateWindowUI();

    lightMapSettings_ = std::make_unique<LightMapRunSettings>();
    lightMapSettings_->renderer = &renderer;
    lightMapSettings_->progressCallback = &MainFrame::LightMapProgressCallback;
    lightMapSettings_->meshSize = lightMapMeshSize_;
    lightMapSettings_->cancelled = 0;
    lightMapResult_ = std::make_unique<LightMapRunResult>();
    baking_ = true;
    lightMapThread_ = std::thread([this, settings = lightMapSettings_.get(), result = lightMapResult_.get()] {
        *result = LightMapThreadProc(*settings);
        PostFrameMessage(FrameMessage::LightMapsDone);
    });
}

std::uint8_t MainFrame::LightMapProgressCallback(int percent, const wchar_t* text, int) {
    MainFrame* frame = g_mainFrame;
    if (frame == nullptr || !frame->lightMapSettings_ || frame->progressWindow_ == nullptr) return 1;
    ProgressCancelDialog& progress = *frame->progressWindow_;
    progress.SetPercent(percent);
    progress.SetText(wxGetTranslation(wxString(text != nullptr ? text : L"")));
    frame->PostFrameMessage(FrameMessage::Progress);
    LightMapRunSettings& settings = *frame->lightMapSettings_;
    if (progress.Cancelled()) settings.cancelled = 1;
    return settings.cancelled;
}

void MainFrame::StopLightMapRun() {
    if (!wxIsMainThread()) {
        CallOnGuiThreadAndWait([this] { StopLightMapRun(); });
        return;
    }
    if (!lightMapThread_.joinable() || !lightMapSettings_) return;
    lightMapSettings_->cancelled = 1;
    lightMapThread_.join();
    OnLightMapsDone();
}

void MainFrame::OnLightMapsDone() {
    // A run that StopLightMapRun ended was handled then.
    if (!lightMapSettings_) return;
    if (lightMapThread_.joinable()) lightMapThread_.join();
    const bool cancelled = lightMapSettings_->cancelled != 0;
    const LightMapRunResult result = *lightMapResult_;
    lightMapSettings_.reset();
    lightMapResult_.reset();
    baking_ = false;

    ProgressCancelDialog& progress = ProgressWindow();
    progress.SetPercent(100);
    progress.SetText(wxEmptyString);
    progress.ShowProgress();
    UpdateWindowUI();
    Raise();
    progress.Finish();
    if (renderer_) renderer_->suppressCallbacks = 0;
    EnableWindows(true);
    EndJob(RendererJob::LightMaps);
    if (result.outcome == LightMapRunResult::Outcome::Failed)
        ShowErrorMessage(this, wxGetTranslation(wxString(result.message)));
    else if (result.skippedTriangles > 0 && !cancelled)
        ShowOkMessage(this, wxString::Format(wxGetTranslation(wxString(kSkippedTrianglesText)),
                                             static_cast<unsigned>(
                                                 std::min<std::size_t>(result.skippedTriangles, UINT_MAX))));
    if (renderer_) {
        const bool done = result.outcome == LightMapRunResult::Outcome::Done && !cancelled;
        renderer_->useLightMap = done || !renderer_->scene.lightMapTextures.empty() ? 1 : 0;
    }
    if (closing_) return;
    RenderWithCurrentCamera();
    UpdateWindowUI();
    m_panel->SetFocus();
}

}  // namespace vl
