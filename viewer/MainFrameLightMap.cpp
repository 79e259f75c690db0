// Light maps: the light-map dialog, then one bake as a job of the frame's runner
// (JobRunner.h) that bakes the renderer's scene on the job's worker.
//
// The bake holds the renderer (RendererJobs.h): the frame and its panels are
// disabled, the renderer is stopped with its callbacks suppressed, and the host's
// sun and camera wait for the bake's end. A new model of the host stops the bake
// (the status bar says so) and is shown after it. The worker only reads the
// renderer's scene; the new light maps reach the renderer in the job's finish, on
// the GUI thread with the renderer stopped, where no render reads them. The light
// maps in use stay until a bake completes.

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
    event.Enable(renderer_ != nullptr && runner_->Current().value_or(RendererJob::Playback) == RendererJob::Playback);
}

void MainFrame::CreateLightMap() {
    if (!renderer_ || closeRequested_) return;
    // A playing preset ends: the bake and the renderer's workers never run side by side.
    runner_->EndPlayback();
    if (runner_->Busy()) return;
    ResetNavigation();
    renderer_->StopRendering();
    LightMapDialog dialog(this, lightMapMeshSize_, !renderer_->scene.lightMapTextures.empty());
    if (dialog.ShowModal() != wxID_OK || closeRequested_) return;
    lightMapMeshSize_ = dialog.MeshSize();
    if (dialog.StartRun()) StartLightMapGeneration();
}

void MainFrame::StartLightMapGeneration() {
    if (!renderer_ || runner_->Busy()) return;
    RaytraceImpl* renderer = renderer_.get();
    auto settings = std::make_shared<LightMapRunSettings>();
    settings->renderer = renderer;
    settings->progressCallback = &MainFrame::LightMapProgressCallback;
    settings->meshSize = lightMapMeshSize_;
    auto result = std::make_shared<LightMapRunResult>();

    Job job;
    job.kind = RendererJob::LightMaps;
    job.progressText = _("Initializing...");
    job.work = [this, renderer, settings, result](JobControl& control) {
        renderer->StopRendering();
        renderer->suppressCallbacks = 1;
        bakeControl_ = &control;
        *result = LightMapThreadProc(*settings);
        bakeControl_ = nullptr;
    };
    job.cancel = [settings] { settings->cancelled = 1; };
    job.finish = [this, renderer, settings, result](const JobEnd& end) {
        if (renderer != renderer_.get()) return;
        // Here no render reads the light maps: the renderer is stopped, and its
        // workers start only with the render requested below.
        renderer->StopRendering();
        LightMapRunResult outcome = *result;
        if (!end.failure.empty()) {
            outcome.outcome = LightMapRunResult::Outcome::Failed;
            outcome.message = end.failure.ToStdWstring();
        }
        if (outcome.outcome == LightMapRunResult::Outcome::Done && !end.cancelled && outcome.baked) {
            try {
                outcome.baked->HandBackInto(*renderer);
            } catch (const std::bad_alloc&) {
                outcome.outcome = LightMapRunResult::Outcome::Failed;
                outcome.message = kLightMapMemoryText;
            }
        }
        outcome.baked.reset();
        renderer->suppressCallbacks = 0;
        FinishLightMaps(outcome, end.cancelled || settings->cancelled != 0);
    };
    StartJob(std::move(job));
}

std::uint8_t MainFrame::LightMapProgressCallback(int percent, const wchar_t* text, int) {
    MainFrame* frame = g_mainFrame;
    JobControl* control = frame != nullptr ? frame->bakeControl_.load() : nullptr;
    if (control == nullptr) return 1;
    control->SetPercent(percent);
    control->SetText(wxGetTranslation(wxString(text != nullptr ? text : L"")));
    frame->PostFrameMessage(FrameMessage::Progress);
    return control->Cancelled() ? 1 : 0;
}

void MainFrame::FinishLightMaps(const LightMapRunResult& result, bool cancelled) {
    if (closing_ || closeRequested_ || !renderer_) return;
    const bool done = result.outcome == LightMapRunResult::Outcome::Done && !cancelled;
    renderer_->useLightMap = done || !renderer_->scene.lightMapTextures.empty() ? 1 : 0;
    RenderWithCurrentCamera();
    // Told once the job has let go and the windows are back.
    if (result.outcome == LightMapRunResult::Outcome::Failed) {
        const wxString message = wxGetTranslation(wxString(result.message));
        CallAfter([this, message] { ShowErrorMessage(this, message); });
    } else if (result.skippedTriangles > 0 && !cancelled) {
        const wxString message =
            wxString::Format(wxGetTranslation(wxString(kSkippedTrianglesText)),
                             static_cast<unsigned>(std::min<std::size_t>(result.skippedTriangles, UINT_MAX)));
        CallAfter([this, message] { ShowOkMessage(this, message); });
    }
}

}  // namespace vl
