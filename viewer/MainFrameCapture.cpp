// Image capture: the current view rendered once more at a size the user picks, with
// the final quality, and saved as a JPEG, PNG or BMP file.
//
// The capture is a job of the frame's runner (JobRunner.h) that holds the renderer
// from its first question on (the frame hands it over and takes it back,
// RendererHandOver.h): the frame and its panels disabled, the camera link off (the
// host reads it), the host's new scene, sun and camera kept for its end. Its frame
// is requested at the capture's size on the GUI thread as the job starts; the job's
// worker waits for it (up to a time limit) and writes the file, while the progress
// window's timer follows the render's passes. Only a frame rendered to its end is
// saved, and a cancel (the progress window's Cancel, Escape, its close, a close of
// the frame) wakes the worker, which stops the render and writes nothing: the
// file, written under a temporary name, takes its own only in the job's finish,
// where a cancel can no longer come. The job ends as soon as the file is written;
// what went wrong is told once the view is back.

#include "viewer/MainFrame.h"

#include "renderer/RaytraceImpl.h"
#include "viewer/CaptureImageDialog.h"
#include "viewer/MessageDialog.h"
#include "viewer/ProgressCancelDialog.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>

// After every wx header: FreeImage.h defines names that wx takes for a Windows build.
#include "renderer/ImageFile.h"
#include "renderer/ImageFileWriter.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace vl {
namespace {

constexpr const char* kCaptureFolderKey = "/Dirs/Capture";
constexpr const char* kCaptureFileNameKey = "/Dirs/CaptureFileName";

// A name typed without an extension takes the chosen format's ("*.jpg" of the filter).
wxString WithFilterExtension(const wxString& path, const wxString& filter) {
    wxFileName name(path);
    if (name.GetExt().empty()) name.SetExt(filter.AfterLast('.'));
    return name.GetFullPath();
}

// The gauge while the capture's frame renders: its full pass to a quarter, its
// antialias pass on to three quarters; writing the file takes the rest.
int CaptureRenderPercent(const RaytraceImpl& renderer) {
    const bool antialias = renderer.supersampledImage.width > 0;
    // A pass announces itself once its counts are reset: counts read after it are its
    // own, and a read that a new pass overtook says nothing.
    const RenderPass pass = renderer.currentPass;
    const float fraction = renderer.PassFraction();
    if (pass == RenderPass::None || renderer.currentPass != pass) return 0;
    if (pass == RenderPass::Antialias) return 25 + static_cast<int>(50.0f * fraction);
    return static_cast<int>((antialias ? 25.0f : 75.0f) * fraction);
}

// The renderer's output image, written for the file; empty on success, else the
// reason. A cancel stops the writing.
wxString WriteCaptureFile(RaytraceImpl& renderer, ImageFileWriter& file, const JobControl& control) {
    std::lock_guard guard(renderer.outputLock);
    return wxString::FromUTF8(file.Write(renderer.outputImage, renderer.image.width, renderer.image.height,
                                         renderer.outputPitch, [&control] { return control.Cancelled(); }));
}

wxString CaptureFileError(const wxString& path, const std::string& reason) {
    return wxString::Format(_("The image could not be saved as %s:\n%s"), path, wxString::FromUTF8(reason));
}

// The job's worker, once the capture's frame is requested: waits for it and writes
// the file. Empty on success or cancel, else what to tell the user.
wxString FinishCaptureFile(RaytraceImpl& renderer, std::uint64_t request, const wxString& path,
                           ImageFileWriter& file, std::chrono::milliseconds limit, JobControl& control) {
    // Set once the frame has ended; a cancel wakes the wait and the render stops here.
    const bool ended = control.WaitFor(renderer.idleEvent, limit);
    if (control.Cancelled()) {
        renderer.StopRendering();
        return {};
    }
    if (!ended) {
        renderer.StopRendering();
        return wxString::Format(_("The image was not finished within %d seconds; nothing was saved."),
                                static_cast<int>(limit.count() / 1000));
    }
    // Stopped before its end: that picture is not the view, and is not saved.
    if (renderer.LastFinishedFrame() != request) return _("The image was not finished; nothing was saved.");
    control.SetPercent(75);
    control.SetText(_("Writing a file..."));
    const wxString reason = WriteCaptureFile(renderer, file, control);
    if (reason.empty() || control.Cancelled()) return {};
    return CaptureFileError(path, reason.utf8_string());
}

}  // namespace

void MainFrame::OnCaptureImage(wxCommandEvent&) {
    CaptureImage();
}

void MainFrame::OnUpdateCaptureImage(wxUpdateUIEvent& event) {
    event.Enable(renderer_ != nullptr && !JobHoldsRenderer());
}

void MainFrame::CaptureImage() {
    if (!renderer_ || closeRequested_) return;
    // The capture takes the view where a playing preset stops.
    runner_->EndPlayback();
    // The renderer is the capture's from its first question: a model the host sends
    // meanwhile waits for its end.
    JobLease lease = LeaseRenderer(RendererJob::Capture);
    if (!lease) return;
    wxString filter;
    long width = 0, height = 0;
    {
        CaptureImageDialog dialog(this, wxSize(renderer_->image.width, renderer_->image.height),
                                  renderer_->imageMemoryLimit);
        // A close while a dialog is open ends it as cancelled.
        if (dialog.ShowModal() != wxID_OK || closeRequested_ || !dialog.GetSettings(filter, width, height)) return;
    }
    // The dialog checked a custom size; the view's own size is checked here.
    const CaptureSizeProblem problem = CheckCaptureSize(width, height, renderer_->imageMemoryLimit);
    if (problem != CaptureSizeProblem::None) {
        TellAfterJob({JobMessage::Kind::Error, CaptureSizeMessage(problem, width, height)});
        return;
    }

    wxConfigBase* config = wxConfigBase::Get();
    wxFileDialog fileDialog(this, _("Save an image file"), config->Read(kCaptureFolderKey, wxEmptyString),
                            wxFileName(wxString(ModelName())).GetName(), filter,
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, wxT("filedlg"));
    if (fileDialog.ShowModal() != wxID_OK || closeRequested_) return;
    if (fileDialog.GetPath().empty()) return;
    StartCapture(std::move(lease), WithFilterExtension(fileDialog.GetPath(), filter), static_cast<int>(width),
                 static_cast<int>(height));
}

void MainFrame::StartCapture(JobLease lease, const wxString& path, int width, int height) {
    // Told once the lease has ended and the view is back.
    const auto refuse = [this](const wxString& text) { TellAfterJob({JobMessage::Kind::Error, text}); };
    if (!renderer_ || !lease) return;
    // Before the user waits for the render.
    if (FreeImage_GetFIFFromFilename(path.utf8_string().c_str()) == FIF_UNKNOWN)
        return refuse(wxString::Format(_("The image could not be saved as %s:\n%s"), path,
                                       _("Its extension names no image format.")));
    RaytraceImpl* renderer = renderer_.get();
    // The view's camera at the capture's size, with the view's antialias factor.
    const CameraSnapshot camera = renderer->CurrentCamera();
    if (!renderer->Resize(static_cast<unsigned>(width), static_cast<unsigned>(height), AntialiasLevelOf(*renderer)))
        return refuse(wxString::Format(_("The renderer could not make an image of %d x %d pixels."), width, height));
    // The view's last pass is no pass of the capture's: the gauge starts from nothing
    // (no render runs here to read it meanwhile).
    renderer->currentPass = RenderPass::None;
    if (!renderer->RequestRender(camera.eye, camera.viewDirection, camera.up, camera.fieldOfView, camera.pivot,
                                 RenderMode::Final, 1))
        return refuse(_("The view could not be rendered."));
    const std::uint64_t request = renderer->LastRequest();
    auto error = std::make_shared<wxString>();
    auto file = std::make_shared<ImageFileWriter>(std::filesystem::path(path.utf8_string()));

    Job job;
    job.progressText = _("Rendering...");
    job.work = [renderer, request, path, file, limit = captureTimeLimit_, error](JobControl& control) {
        *error = FinishCaptureFile(*renderer, request, path, *file, limit, control);
    };
    // Never back: between two passes the counts may belong to the last one.
    job.percent = [renderer, shown = 0]() mutable { return shown = std::max(shown, CaptureRenderPercent(*renderer)); };
    // Its worker, waiting for the render, stops it.
    job.cancel = [renderer] { renderer->idleEvent.WakeWaiters(); };
    job.finish = [this, path, file, error](const JobEnd& end) -> JobMessage {
        // Only a job that ended uncancelled leaves its file; else it goes with the writer.
        if (end.cancelled) return {};
        wxString failure = end.failure.empty() ? *error : end.failure;
        if (failure.empty())
            if (const std::string reason = file->Commit(); !reason.empty()) failure = CaptureFileError(path, reason);
        // A closing frame tells nothing more.
        if (closeRequested_) return {};
        if (!failure.empty()) return {JobMessage::Kind::Error, failure};
        // Only a file that was written is remembered.
        wxConfigBase* config = wxConfigBase::Get();
        const wxFileName saved(path);
        config->Write(kCaptureFolderKey, saved.GetPath());
        config->Write(kCaptureFileNameKey, saved.GetFullName());
        config->Flush();
        return {};
    };
    runner_->Start(std::move(lease), std::move(job));
}

}  // namespace vl
