// Light maps: the light-map dialog, then one bake as a job of the frame's runner
// (JobRunner.h) that bakes the renderer's scene on the job's worker.
//
// The bake holds the renderer from its dialog on (the frame hands it over, stopped
// with its callbacks suppressed, and takes it back: RendererHandOver.h): the frame
// and its panels are disabled, and the host's sun and camera wait for the bake's
// end. A new model of the host stops the bake (the status bar says so; one that
// came during the dialog keeps the bake from starting) and is shown after it. The
// worker only reads the renderer's scene; the new light maps reach the renderer in
// the job's finish, on the GUI thread with the renderer stopped, where no render
// reads them. The light maps in use stay until a bake completes.

#include "viewer/MainFrame.h"

#include "lightmap/run/LightMapGenerator.h"
#include "renderer/RaytraceImpl.h"
#include "viewer/LightMapDialog.h"
#include "viewer/ProgressCancelDialog.h"

#include <algorithm>
#include <climits>

#include <wx/intl.h>

namespace vl {

void MainFrame::OnCreateLightMap(wxCommandEvent&) {
    CreateLightMap();
}

void MainFrame::OnUpdateCreateLightMap(wxUpdateUIEvent& event) {
    event.Enable(renderer_ != nullptr && !JobHoldsRenderer());
}

void MainFrame::CreateLightMap() {
    if (!renderer_ || closeRequested_) return;
    // A playing preset ends: the bake and the renderer's workers never run side by side.
    runner_->EndPlayback();
    JobLease lease = LeaseRenderer(RendererJob::LightMaps);
    if (!lease) return;
    LightMapDialog dialog(this, lightMapMeshSize_, !renderer_->scene.lightMapTextures.empty());
    if (dialog.ShowModal() != wxID_OK || closeRequested_) return;
    lightMapMeshSize_ = dialog.MeshSize();
    if (dialog.StartRun()) StartLightMapGeneration(std::move(lease));
}

void MainFrame::StartLightMapGeneration(JobLease lease) {
    if (!renderer_ || !lease) return;
    RaytraceImpl* renderer = renderer_.get();
    const float meshSize = lightMapMeshSize_;
    auto result = std::make_shared<LightMapRunResult>();

    Job job;
    job.progressText = _("Initializing...");
    job.work = [this, renderer, meshSize, result](JobControl& control) {
        LightMapRunSettings settings;
        settings.renderer = renderer;
        settings.meshSize = meshSize;
        // The runner's stop is the bake's: its stages and solver look at it throughout.
        settings.stop = &control.Stop();
        // From the solver's workers, several at once.
        settings.progressCallback = [this, &control](int percent, const wchar_t* text, int) -> std::uint8_t {
            control.SetPercent(percent);
            control.SetText(wxGetTranslation(wxString(text != nullptr ? text : L"")));
            PostFrameMessage(FrameMessage::Progress);
            return 0;
        };
        *result = LightMapThreadProc(settings);
    };
    job.finish = [this, renderer, result](const JobEnd& end) -> JobMessage {
        if (renderer != renderer_.get()) return {};
        LightMapRunResult outcome = *result;
        if (!end.failure.empty()) {
            outcome.outcome = LightMapRunResult::Outcome::Failed;
            outcome.message = end.failure.ToStdWstring();
        }
        // The renderer is stopped: no render reads the light maps handed over.
        if (outcome.outcome == LightMapRunResult::Outcome::Done && !end.cancelled && outcome.baked) {
            try {
                outcome.baked->HandBackInto(*renderer);
            } catch (const std::bad_alloc&) {
                outcome.outcome = LightMapRunResult::Outcome::Failed;
                outcome.message = kLightMapMemoryText;
            }
        }
        outcome.baked.reset();
        return FinishLightMaps(outcome, end.cancelled);
    };
    runner_->Start(std::move(lease), std::move(job));
}

JobMessage MainFrame::FinishLightMaps(const LightMapRunResult& result, bool cancelled) {
    if (closing_ || closeRequested_ || !renderer_) return {};
    const bool done = result.outcome == LightMapRunResult::Outcome::Done && !cancelled;
    renderer_->useLightMap = done || !renderer_->scene.lightMapTextures.empty() ? 1 : 0;
    if (result.outcome == LightMapRunResult::Outcome::Failed)
        return {JobMessage::Kind::Error, wxGetTranslation(wxString(result.message))};
    if (result.skippedTriangles > 0 && !cancelled)
        return {JobMessage::Kind::Notice,
                wxString::Format(wxGetTranslation(wxString(kSkippedTrianglesText)),
                                 static_cast<unsigned>(std::min<std::size_t>(result.skippedTriangles, UINT_MAX)))};
    return {};
}

}  // namespace vl
