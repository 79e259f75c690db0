// Image capture: the current view rendered once more at a size the user picks, with
// the final quality, and saved as a JPEG, PNG or BMP file.
//
// The capture is a job of the frame's runner (JobRunner.h) that holds the renderer
// (RendererJobs.h): callbacks suppressed, the frame and its panels disabled, the
// camera link off (the host reads it), the host's new scene, sun and camera kept
// for its end. Its renders and the file are made on the job's worker (the progress
// window follows the render, the view keeps its picture); each wait has a time
// limit, only a frame rendered to its end is saved, and a cancel (the progress
// window's Cancel, Escape, its close, a close of the frame) writes nothing: the
// file, written under a temporary name, takes its own only in the job's finish,
// where a cancel can no longer come. The job ends as soon as the file is written:
// the view renders itself again after.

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
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace vl {
namespace {

constexpr const char* kCaptureFolderKey = "/Dirs/Capture";
constexpr const char* kCaptureFileNameKey = "/Dirs/CaptureFileName";
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

// A name typed without an extension takes the chosen format's ("*.jpg" of the filter).
wxString WithFilterExtension(const wxString& path, const wxString& filter) {
    wxFileName name(path);
    if (name.GetExt().empty()) name.SetExt(filter.AfterLast('.'));
    return name.GetFullPath();
}

// Sub-samples per side as the level Resize takes, so that a capture too large for
// the view's factor does not leave the view with a lower one.
int AntialiasLevel(int factor) {
    return factor == 8 ? 2 : factor == 4 ? 1 : 0;
}

// The gauge while the capture's frame renders: its full pass to a quarter, its
// antialias pass on to three quarters; writing the file takes the rest.
int CaptureRenderPercent(const RaytraceImpl& renderer) {
    const bool antialias = renderer.supersampledImage.width > 0;
    // A pass announces itself once its counts are reset: counts read after it are its
    // own, and a read that a new pass overtook says nothing.
    const RenderPass pass = renderer.currentPass;
    const float fraction = renderer.PassFraction();
    if (renderer.currentPass != pass) return 0;
    if (pass == RenderPass::Antialias) return 25 + static_cast<int>(50.0f * fraction);
    return static_cast<int>((antialias ? 25.0f : 75.0f) * fraction);
}

void ShowCaptureMessage(const wxString& text, wxWindow* parent) {
    ShowMessageBox(text, wxT("Message"), wxOK | wxICON_ERROR | wxCENTRE, parent);
}

}  // namespace

void MainFrame::OnCaptureImage(wxCommandEvent&) {
    CaptureImage();
}

void MainFrame::OnUpdateCaptureImage(wxUpdateUIEvent& event) {
    event.Enable(renderer_ != nullptr && runner_->Current().value_or(RendererJob::Playback) == RendererJob::Playback);
}

void MainFrame::CaptureImage() {
    if (!renderer_ || closeRequested_) return;
    // The capture takes the view where a playing preset stops.
    runner_->EndPlayback();
    if (runner_->Busy()) return;
    wxString filter;
    long width = 0, height = 0;
    {
        CaptureImageDialog dialog(this, wxSize(renderer_->image.width, renderer_->image.height),
                                  renderer_->imageMemoryLimit);
        // A close while a dialog is open ends it as cancelled.
        if (dialog.ShowModal() != wxID_OK || closeRequested_ || !dialog.GetSettings(filter, width, height)) return;
    }
    if (!renderer_) return;
    // The dialog checked a custom size; the view's own size is checked here.
    const CaptureSizeProblem problem = CheckCaptureSize(width, height, renderer_->imageMemoryLimit);
    if (problem != CaptureSizeProblem::None) {
        ShowCaptureMessage(CaptureSizeMessage(problem, width, height), this);
        return;
    }

    wxConfigBase* config = wxConfigBase::Get();
    wxFileDialog fileDialog(this, _("Save an image file"), config->Read(kCaptureFolderKey, wxEmptyString),
                            wxFileName(wxString(ModelName())).GetName(), filter,
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, wxT("filedlg"));
    if (fileDialog.ShowModal() != wxID_OK || closeRequested_) return;
    if (fileDialog.GetPath().empty()) return;
    const wxString path = WithFilterExtension(fileDialog.GetPath(), filter);

    const wxString refused = StartCapture(path, static_cast<int>(width), static_cast<int>(height),
                                          [this, path](bool written, const wxString& error) {
                                              // A close cancelled it: the user asked for nothing more.
                                              if (closeRequested_) return;
                                              if (!written) {
                                                  if (!error.empty()) ShowCaptureMessage(error, this);
                                                  return;
                                              }
                                              // Only a file that was written is remembered.
                                              wxConfigBase* config = wxConfigBase::Get();
                                              const wxFileName saved(path);
                                              config->Write(kCaptureFolderKey, saved.GetPath());
                                              config->Write(kCaptureFileNameKey, saved.GetFullName());
                                              config->Flush();
                                          });
    if (!refused.empty()) ShowCaptureMessage(refused, this);
}

namespace {

// The view the capture leaves: what the restore puts back.
struct CaptureView {
    CameraSnapshot camera;
    int width = 0, height = 0, level = 0;
};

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

// The capture's renders and the file, on the job's worker; empty on success or
// cancel, else what to tell the user.
wxString RenderCapture(RaytraceImpl& renderer, const CaptureView& view, const wxString& path, ImageFileWriter& file,
                       int width, int height, std::chrono::milliseconds limit, JobControl& control) {
    renderer.StopRendering();
    renderer.suppressCallbacks = 1;
    // Waits for the frame just requested while the gauge follows its passes; a frame
    // not finished within the limit, or cancelled, is stopped.
    enum class Frame { Finished, CutShort, TooLate, Cancelled };
    auto waitForFrame = [&](std::uint64_t request) {
        const auto until = std::chrono::steady_clock::now() + limit;
        int shown = 0;
        while (!renderer.idleEvent.WaitFor(kWaitSlice)) {
            // Never back: between two passes the counts may belong to the last one.
            shown = std::max(shown, CaptureRenderPercent(renderer));
            control.SetPercent(shown);
            if (control.Cancelled()) {
                renderer.StopRendering();
                return Frame::Cancelled;
            }
            if (std::chrono::steady_clock::now() >= until) {
                renderer.StopRendering();
                return Frame::TooLate;
            }
        }
        return renderer.LastFinishedFrame() == request ? Frame::Finished : Frame::CutShort;
    };

    wxString error;
    if (!renderer.Resize(static_cast<unsigned>(width), static_cast<unsigned>(height), view.level)) {
        error = wxString::Format(_("The renderer could not make an image of %d x %d pixels."), width, height);
    } else if (!renderer.RequestRender(view.camera.eye, view.camera.viewDirection, view.camera.up,
                                       view.camera.fieldOfView, view.camera.pivot, RenderMode::Final, 1)) {
        error = _("The view could not be rendered.");
    } else if (const Frame rendered = waitForFrame(renderer.LastRequest()); rendered != Frame::Finished) {
        // Stopped before its end: that picture is not the view, and is not saved.
        error = rendered == Frame::TooLate
                    ? wxString::Format(_("The image was not finished within %d seconds; nothing was saved."),
                                       static_cast<int>(limit.count() / 1000))
                    : _("The image was not finished; nothing was saved.");
    } else if (!control.Cancelled()) {
        control.SetPercent(75);
        control.SetText(_("Writing a file..."));
        const wxString reason = WriteCaptureFile(renderer, file, control);
        if (!reason.empty()) error = CaptureFileError(path, reason.utf8_string());
    }
    // The view's size and antialias factor; its picture is rendered after the job.
    renderer.StopRendering();
    renderer.Resize(static_cast<unsigned>(view.width), static_cast<unsigned>(view.height), view.level);
    return control.Cancelled() ? wxString() : error;
}

}  // namespace

wxString MainFrame::StartCapture(const wxString& path, int width, int height,
                                 std::function<void(bool written, const wxString& error)> done) {
    if (!renderer_) return _("The viewer is busy.");
    // Before the user waits for the render.
    if (FreeImage_GetFIFFromFilename(path.utf8_string().c_str()) == FIF_UNKNOWN)
        return wxString::Format(_("The image could not be saved as %s:\n%s"), path,
                                _("Its extension names no image format."));
    RaytraceImpl* renderer = renderer_.get();
    CaptureView view;
    view.camera = renderer->CurrentCamera();
    view.width = renderer->image.width;
    view.height = renderer->image.height;
    view.level = AntialiasLevel(renderer->antialiasFactor);
    auto error = std::make_shared<wxString>();
    auto file = std::make_shared<ImageFileWriter>(std::filesystem::path(path.utf8_string()));

    Job job;
    job.kind = RendererJob::Capture;
    job.progressText = _("Rendering...");
    job.work = [renderer, view, path, file, width, height, limit = captureTimeLimit_, error](JobControl& control) {
        *error = RenderCapture(*renderer, view, path, *file, width, height, limit, control);
    };
    job.finish = [this, renderer, view, path, file, error, done = std::move(done)](const JobEnd& end) {
        // Only a job that ended uncancelled leaves its file; else it goes with the writer.
        if (!end.cancelled && end.failure.empty() && error->empty()) {
            if (const std::string reason = file->Commit(); !reason.empty()) *error = CaptureFileError(path, reason);
        }
        renderer->suppressCallbacks = 0;
        // The view as it was, rendered after the job (a closing frame renders no more).
        if (!closeRequested_ && renderer == renderer_.get())
            renderer->RequestRender(view.camera.eye, view.camera.viewDirection, view.camera.up,
                                    view.camera.fieldOfView, view.camera.pivot, RenderMode::Full, 1);
        if (!done) return;
        if (end.cancelled)
            done(false, wxString());
        else if (!end.failure.empty() || !error->empty())
            done(false, end.failure.empty() ? *error : end.failure);
        else
            done(true, wxString());
    };
    // A refusal was told to the user.
    StartJob(std::move(job));
    return wxString();
}

}  // namespace vl
