// Image capture: the current view rendered once more at a size the user picks, with
// the final quality, and saved as a JPEG, PNG or BMP file.
//
// The capture is a job that holds the renderer (RendererJobs.h): callbacks
// suppressed, the frame and its panels disabled, the camera link off (the host
// reads it), the host's new scene, sun and camera kept for its end. Its renders and
// the file are made on a thread of its own while the GUI runs on (the progress
// window follows the render, the view keeps the last picture); each wait has a time
// limit, only a frame rendered to its end is saved, and a close of the frame
// cancels it (nothing is written).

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

#include <algorithm>
#include <atomic>
#include <optional>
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
    const float fraction = renderer.PassFraction();
    if (renderer.currentPass == RenderPass::Antialias) return 25 + static_cast<int>(50.0f * fraction);
    return static_cast<int>((antialias ? 25.0f : 75.0f) * fraction);
}

void ShowCaptureMessage(const wxString& text, wxWindow* parent) {
    ShowMessageBox(text, wxT("Message"), wxOK | wxICON_ERROR | wxCENTRE, parent);
}

}  // namespace

ProgressCancelDialog& MainFrame::ProgressWindow() {
    if (progressWindow_ == nullptr) progressWindow_ = new ProgressCancelDialog(this);
    return *progressWindow_;
}

void MainFrame::OnCaptureImage(wxCommandEvent&) {
    CaptureImage();
}

void MainFrame::OnUpdateCaptureImage(wxUpdateUIEvent& event) {
    event.Enable(renderer_ != nullptr && !capturing_);
}

void MainFrame::CaptureImage() {
    if (!renderer_ || capturing_ || closeRequested_) return;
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

    const wxString error = CaptureToFile(path, static_cast<int>(width), static_cast<int>(height));
    // A close cancelled it: the user asked for nothing more.
    if (closeRequested_) return;
    if (!error.empty()) {
        ShowCaptureMessage(error, this);
        return;
    }
    // Only a file that was written is remembered.
    const wxFileName saved(path);
    config->Write(kCaptureFolderKey, saved.GetPath());
    config->Write(kCaptureFileNameKey, saved.GetFullName());
    config->Flush();
}

wxString MainFrame::CaptureToFile(const wxString& path, int width, int height) {
    if (!renderer_ || capturing_) return _("The viewer is busy.");
    // Before the user waits for the render.
    if (FreeImage_GetFIFFromFilename(path.utf8_string().c_str()) == FIF_UNKNOWN)
        return wxString::Format(_("The image could not be saved as %s:\n%s"), path,
                                _("Its extension names no image format."));
    if (!BeginJob(RendererJob::Capture)) return _("The viewer is busy with the model the host sent.");
    captureCancelled_ = false;
    RaytraceImpl& renderer = *renderer_;
    ResetNavigation();
    renderer.StopRendering();

    ProgressCancelDialog& progress = ProgressWindow();
    progress.Begin(false);
    progress.SetPercent(0);
    progress.SetText(_("Rendering..."));
    progress.ShowProgress();

    // The link reads as off for as long as Capturing() is true.
    const bool linked = cameraLinked_.exchange(false);
    capturing_ = true;
    renderer.suppressCallbacks = 1;
    EnableWindows(false);

    const wxString error = RenderCapture(path, width, height);

    progress.SetPercent(100);
    progress.Finish();
    EnableWindows(true);
    renderer.suppressCallbacks = 0;
    capturing_ = false;
    cameraLinked_ = linked;
    EndJob(RendererJob::Capture);
    DrawImage();
    UpdateWindowUI();
    return error;
}

wxString MainFrame::RenderCapture(const wxString& path, int width, int height) {
    RaytraceImpl& renderer = *renderer_;
    ProgressCancelDialog& progress = ProgressWindow();
    // Everything that the restore below puts back.
    const CameraSnapshot camera = renderer.CurrentCamera();
    const int viewWidth = renderer.image.width;
    const int viewHeight = renderer.image.height;
    const int viewLevel = AntialiasLevel(renderer.antialiasFactor);
    const auto limit = captureTimeLimit_;

    // Waits for the frame just requested while the gauge follows its passes; a frame
    // not finished within the limit, or when the frame closes, is stopped.
    enum class Frame { Finished, CutShort, TooLate, Cancelled };
    auto waitForFrame = [&](std::uint64_t request, bool showProgress) {
        const auto until = std::chrono::steady_clock::now() + limit;
        int shown = 0;
        while (!renderer.idleEvent.WaitFor(kWaitSlice)) {
            // Never back: between two passes the counts may belong to the last one.
            shown = std::max(shown, CaptureRenderPercent(renderer));
            if (showProgress) progress.SetPercent(shown);
            if (captureCancelled_) {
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
    auto request = [&](RenderMode mode) {
        return renderer.RequestRender(camera.eye, camera.viewDirection, camera.up, camera.fieldOfView, camera.pivot,
                                      mode, 1)
                   ? std::optional<std::uint64_t>(renderer.LastRequest())
                   : std::nullopt;
    };

    // The renders and the file take long: they run on a thread of their own, and
    // this one keeps the progress window and the view painted meanwhile.
    wxString error;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        if (!renderer.Resize(static_cast<unsigned>(width), static_cast<unsigned>(height), viewLevel)) {
            error = wxString::Format(_("The renderer could not make an image of %d x %d pixels."), width, height);
        } else if (const auto frame = request(RenderMode::Final); !frame) {
            error = _("The view could not be rendered.");
        } else if (const Frame rendered = waitForFrame(*frame, true); rendered != Frame::Finished) {
            // Stopped before its end: that picture is not the view, and is not saved.
            error = rendered == Frame::TooLate
                        ? wxString::Format(_("The image was not finished within %d seconds; nothing was saved."),
                                           static_cast<int>(limit.count() / 1000))
                        : _("The image was not finished; nothing was saved.");
        } else if (captureCancelled_) {
            error = _("The image was not finished; nothing was saved.");
        } else {
            progress.SetPercent(75);
            progress.SetText(_("Writing a file..."));
            const wxString reason = WriteCaptureFile(path);
            if (!reason.empty()) error = wxString::Format(_("The image could not be saved as %s:\n%s"), path, reason);
        }
        // The view as it was: its size, its antialias factor and its camera (a closing
        // frame renders no more).
        renderer.StopRendering();
        renderer.Resize(static_cast<unsigned>(viewWidth), static_cast<unsigned>(viewHeight), viewLevel);
        if (!captureCancelled_)
            if (const auto frame = request(RenderMode::Full)) waitForFrame(*frame, false);
        done = true;
    });
    while (!done) {
        std::this_thread::sleep_for(kWaitSlice);
        if (wxTheApp) wxTheApp->Yield(true);
    }
    worker.join();
    return error;
}

wxString MainFrame::WriteCaptureFile(const wxString& path) {
    RaytraceImpl& renderer = *renderer_;
    std::lock_guard guard(renderer.outputLock);
    return wxString::FromUTF8(WriteImageFile(path.utf8_string().c_str(), renderer.outputImage,
                                             renderer.image.width, renderer.image.height, renderer.outputPitch));
}

}  // namespace vl
