// Image capture through the frame's tool, with its two dialogs answered: the files
// it writes, the view it leaves behind, what the host reads meanwhile, and what a
// cancelled or failed capture leaves unchanged.

#include "DialogTesting.h"
#include "FrameInput.h"
#include "LightMapAnswers.h"
#include "MainFrameTestSupport.h"
#include "WxTestEnvironment.h"
#include "renderer/RaytraceImpl.h"
#include "common/CameraOrientation.h"
#include "presets/CameraAnimationPreset.h"
#include "presets/ViewPreset.h"
#include "viewer/CaptureImageDialog.h"
#include "viewer/LightMapDialog.h"
#include "viewer/MovieCreationDialog.h"
#include "viewer/PresetsPanel.h"
#include "viewer/ProgressCancelDialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <FreeImage.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

using namespace vl;
using namespace vl::test;

namespace {

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/vl-capture-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    wxString File(const char* name) const { return wxString::FromUTF8((path_ / name).string()); }

private:
    std::filesystem::path path_;
};

// Answers the settings dialog with a custom size (0: the window's) in a format.
ExpectModalDoing<CaptureImageDialog> AnswerSettings(int format, int width, int height, int answer = wxID_OK) {
    return ExpectModalDoing<CaptureImageDialog>(
        [=](CaptureImageDialog* dialog) {
            dialog->InitDialog();
            dynamic_cast<wxChoice*>(dialog->FindWindow(kCaptureFormatList))->SetSelection(format);
            if (width > 0) {
                dynamic_cast<wxRadioButton*>(dialog->FindWindow(kCaptureCustomSize))->SetValue(true);
                dynamic_cast<wxTextCtrl*>(dialog->FindWindow(kCaptureWidth))->ChangeValue(wxString::Format("%d", width));
                dynamic_cast<wxTextCtrl*>(dialog->FindWindow(kCaptureHeight))->ChangeValue(wxString::Format("%d", height));
            }
            if (answer != wxID_OK) return;
            wxWindow* ok = dialog->FindWindow(wxID_OK);
            wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
            click.SetEventObject(ok);
            ok->GetEventHandler()->ProcessEvent(click);
        },
        answer);
}

// The file dialog answered with a path, and what it was opened with.
class AnswerFile : public wxExpectModalBase<wxFileDialog, AnswerFile> {
public:
    AnswerFile(wxString path, wxString* wildcard, int answer = wxID_OK, wxString title = "Save an image file")
        : path_(std::move(path)), wildcard_(wildcard), answer_(answer), title_(std::move(title)) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        *wildcard_ = dialog->GetWildcard();
        EXPECT_TRUE(dialog->HasFlag(wxFD_OVERWRITE_PROMPT));
        EXPECT_EQ(dialog->GetMessage(), title_);

        dialog->SetPath(path_);
        // GTK's chooser takes the folder in a while.
        EXPECT_TRUE(PumpUntil([&] { return dialog->GetPath() == path_; }, 5.0)) << dialog->GetPath();
        return answer_;
    }

private:
    wxString path_;
    wxString* wildcard_;
    int answer_;
    wxString title_;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgr;  // rows bottom first, 3 bytes a pixel, no padding
    const std::uint8_t* At(int x, int y) const { return &bgr[(static_cast<size_t>(y) * width + x) * 3]; }
};

Picture ViewPicture(RaytraceImpl& renderer) {
    std::lock_guard guard(renderer.outputLock);
    Picture p{renderer.image.width, renderer.image.height, {}};
    for (int y = 0; y < p.height; ++y) {
        const std::uint8_t* row = renderer.outputImage.data() + static_cast<size_t>(y) * renderer.outputPitch;
        p.bgr.insert(p.bgr.end(), row, row + 3 * p.width);
    }
    return p;
}

std::optional<Picture> DecodeFile(const wxString& path) {
    const std::string name = path.utf8_string();
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.c_str(), 0);
    if (format == FIF_UNKNOWN) return std::nullopt;
    FIBITMAP* loaded = FreeImage_Load(format, name.c_str(), 0);
    if (!loaded) return std::nullopt;
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    Picture p{static_cast<int>(FreeImage_GetWidth(rgb)), static_cast<int>(FreeImage_GetHeight(rgb)), {}};
    for (int y = 0; y < p.height; ++y) {  // FreeImage's scan line 0 is the bottom row too
        const BYTE* row = FreeImage_GetScanLine(rgb, y);
        for (int x = 0; x < p.width; ++x) {
            p.bgr.push_back(row[3 * x + FI_RGBA_BLUE]);
            p.bgr.push_back(row[3 * x + FI_RGBA_GREEN]);
            p.bgr.push_back(row[3 * x + FI_RGBA_RED]);
        }
    }
    FreeImage_Unload(rgb);
    return p;
}

// Mean colour difference, cell by cell, between the view and the part of a wider
// capture of the same camera that shows the view. The vertical field of view is
// shared: the capture shows the view scaled by s = H / h and centred horizontally.
double ViewDifference(const Picture& view, const Picture& capture) {
    const double s = static_cast<double>(capture.height) / view.height;
    const double offset = (capture.width - view.width * s) / 2.0;
    const int cell = 20;
    double total = 0;
    int cells = 0;
    for (int cy = 0; cy + cell <= view.height; cy += cell)
        for (int cx = 0; cx + cell <= view.width; cx += cell) {
            double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
            int na = 0, nb = 0;
            for (int y = cy; y < cy + cell; ++y)
                for (int x = cx; x < cx + cell; ++x, ++na)
                    for (int c = 0; c < 3; ++c) a[c] += view.At(x, y)[c];
            for (int y = static_cast<int>(cy * s); y < static_cast<int>((cy + cell) * s); ++y)
                for (int x = static_cast<int>(offset + cx * s); x < static_cast<int>(offset + (cx + cell) * s); ++x, ++nb)
                    for (int c = 0; c < 3; ++c) b[c] += capture.At(x, y)[c];
            for (int c = 0; c < 3; ++c) total += std::abs(a[c] / na - b[c] / nb);
            ++cells;
        }
    return total / (3.0 * cells);
}

Picture UpsideDown(const Picture& p) {
    Picture flipped{p.width, p.height, {}};
    for (int y = p.height - 1; y >= 0; --y) flipped.bgr.insert(flipped.bgr.end(), p.At(0, y), p.At(0, y) + 3 * p.width);
    return flipped;
}

bool SameCamera(const CameraSnapshot& a, const CameraSnapshot& b) {
    for (int i = 0; i < 3; ++i)
        if (a.eye[i] != b.eye[i] || a.viewDirection[i] != b.viewDirection[i] || a.up[i] != b.up[i] ||
            a.pivot[i] != b.pivot[i])
            return false;
    return a.fieldOfView == b.fieldOfView;
}

// The 800 x 600 view with its camera, the renderer's callbacks and the windows back.
void ExpectViewAsBefore(MainFrame& frame, const CameraSnapshot& camera) {
    RaytraceImpl& renderer = *frame.Renderer();
    EXPECT_TRUE(WaitUntilIdle(frame));
    EXPECT_EQ(renderer.image.width, 800);
    EXPECT_EQ(renderer.image.height, 600);
    EXPECT_TRUE(SameCamera(renderer.CurrentCamera(), camera));
    EXPECT_EQ(renderer.suppressCallbacks, 0);
    EXPECT_TRUE(frame.IsEnabled());
    EXPECT_FALSE(frame.Capturing());
    EXPECT_FALSE(frame.ProgressWindow().IsShown());
}

// The host's reads of the camera link while the capture runs, from a thread of its own.
class LinkWatcher {
public:
    explicit LinkWatcher(MainFrame& frame)
        : thread_([this, &frame] {
              while (!stop_) {
                  const bool before = frame.Capturing();
                  const bool linked = frame.GetCameraLink();
                  if (before && frame.Capturing()) {
                      ++readsDuringCapture_;
                      if (linked) ++linkedDuringCapture_;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~LinkWatcher() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int readsDuringCapture() const { return readsDuringCapture_; }
    int linkedDuringCapture() const { return linkedDuringCapture_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> readsDuringCapture_{0};
    std::atomic<int> linkedDuringCapture_{0};
    std::thread thread_;
};

// The Capture tool, and the job it starts, to its end (with its questions, and the
// message told once the view is back).
bool CaptureThroughTheTool(MainFrame& frame) {
    ClickTool(frame, kCmdCapture);
    const bool ended = PumpUntil([&] { return !frame.Runner().Busy(); }, 60.0);
    wxTheApp->ProcessPendingEvents();
    return ended;
}

FramePtr FrameShowingAnEightHundredBySixHundredView() {
    FramePtr frame = NewFrame();
    frame->Show();
    ShowSmallScene(*frame);
    frame->SetClientSize(800, 600);
    EXPECT_TRUE(PumpUntil([&] { return frame->Renderer()->image.width == 800 && frame->Renderer()->image.height == 600; }));
    EXPECT_TRUE(WaitUntilIdle(*frame));
    return frame;
}

}  // namespace

TEST(MainFrameCapture, WritesEachFormatAtTheChosenSizeAndRestoresTheView) {
    ScopedMemoryConfig config;
    TempFolder folder;
    FramePtr frame = FrameShowingAnEightHundredBySixHundredView();
    RaytraceImpl& renderer = *frame->Renderer();
    ASSERT_TRUE(ClickTool(*frame, kCmdCameraLink));
    ASSERT_TRUE(frame->GetCameraLink());
    const CameraSnapshot camera = renderer.CurrentCamera();
    const Picture view = ViewPicture(renderer);
    frame->UpdateWindowUI();
    EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(kCmdCapture));

    const struct {
        int format;
        const char* name;
        const char* wildcard;
        double tolerance;
    } cases[] = {
        {0, "view.jpg", "JPEG (*.jpg)|*.jpg", 3.0},
        {1, "view.png", "PNG (*.png)|*.png", 1.5},
        {2, "view", "BMP (*.bmp)|*.bmp", 1.5},  // typed without an extension
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString path = folder.File(c.name);
        wxString wildcard;
        LinkWatcher watcher(*frame);
        wxTEST_DIALOG(CaptureThroughTheTool(*frame), AnswerSettings(c.format, 2000, 1000), AnswerFile(path, &wildcard));
        watcher.Stop();
        EXPECT_EQ(wildcard, c.wildcard);
        EXPECT_GT(watcher.readsDuringCapture(), 0);
        EXPECT_EQ(watcher.linkedDuringCapture(), 0) << "the host reads the link as off while the capture runs";
        EXPECT_TRUE(frame->GetCameraLink()) << "and as before afterwards";

        const wxString written = wxFileName(path).GetExt().empty() ? path + ".bmp" : path;
        const auto picture = DecodeFile(written);
        ASSERT_TRUE(picture.has_value()) << written;
        EXPECT_EQ(picture->width, 2000);
        EXPECT_EQ(picture->height, 1000);
        EXPECT_LT(ViewDifference(view, *picture), c.tolerance) << "the capture shows the view";
        EXPECT_GT(ViewDifference(view, UpsideDown(*picture)), 10.0) << "and the comparison sees a wrong one";
        EXPECT_EQ(config->Read("/Dirs/Capture", ""), wxFileName(written).GetPath());
        EXPECT_EQ(config->Read("/Dirs/CaptureFileName", ""), wxFileName(written).GetFullName());
        ExpectViewAsBefore(*frame, camera);
    }
    EXPECT_LT(ViewDifference(view, ViewPicture(renderer)), 1.0) << "the view is rendered again as it was";
}

TEST(MainFrameCapture, CancelAndFailuresChangeNothing) {
    ScopedMemoryConfig config;
    TempFolder folder;
    FramePtr frame = FrameShowingAnEightHundredBySixHundredView();
    RaytraceImpl& renderer = *frame->Renderer();
    const CameraSnapshot camera = renderer.CurrentCamera();
    auto unchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        ExpectViewAsBefore(*frame, camera);
        EXPECT_FALSE(frame->GetCameraLink());
        EXPECT_FALSE(config->HasEntry("/Dirs/Capture"));
        EXPECT_FALSE(config->HasEntry("/Dirs/CaptureFileName"));
        for (const auto& entry : std::filesystem::directory_iterator(folder.File("").utf8_string()))
            EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    };

    wxString wildcard, message;
    wxTEST_DIALOG(CaptureThroughTheTool(*frame), AnswerSettings(1, 2000, 1000, wxID_CANCEL));
    unchanged("Cancel in the settings");
    EXPECT_EQ(config->GetNumberOfEntries(true), 0u);

    wxTEST_DIALOG(CaptureThroughTheTool(*frame), AnswerSettings(1, 2000, 1000),
                  AnswerFile(folder.File("x.png"), &wildcard, wxID_CANCEL));
    unchanged("Cancel in the file dialog");

    // A name the file cannot take: a folder has it.
    const wxString unwritable = folder.File("taken.png");
    std::filesystem::create_directory(unwritable.utf8_string());
    bool toldAfterTheRestore = false;
    wxTEST_DIALOG(CaptureThroughTheTool(*frame), AnswerSettings(1, 640, 480), AnswerFile(unwritable, &wildcard),
                  ExpectModalDoing<MessageDialog>(
                      [&](MessageDialog* box) {
                          message = box->GetMessage();
                          // The windows are back, and the host's changes free to come, before the user is told.
                          toldAfterTheRestore = frame->IsEnabled() && !frame->Runner().Busy() &&
                                                frame->Renderer()->suppressCallbacks == 0;
                      },
                      wxID_OK));
    EXPECT_TRUE(toldAfterTheRestore);
    EXPECT_TRUE(message.Contains(unwritable)) << message;
    EXPECT_TRUE(message.Contains("Is a directory")) << message;
    unchanged("a name that is taken by a folder");

    const wxString unknown = folder.File("x.tga2");
    wxTEST_DIALOG(CaptureThroughTheTool(*frame), AnswerSettings(1, 640, 480), AnswerFile(unknown, &wildcard),
                  ExpectMessage(&message));
    EXPECT_TRUE(message.Contains(unknown) && message.Contains("extension")) << message;
    unchanged("an extension of no image format");

    // A render that does not finish in time is stopped; nothing is written.
    frame->SetCaptureTimeLimit(std::chrono::milliseconds(0));
    wxTEST_DIALOG(CaptureThroughTheTool(*frame), AnswerSettings(1, 640, 480),
                  AnswerFile(folder.File("late.png"), &wildcard), ExpectMessage(&message));
    EXPECT_TRUE(message.Contains("not finished")) << message;
    unchanged("out of time");
}

namespace {

// A 1600 x 1200 capture through the tool while the host exports again once the
// progress window shows (ReExportWhenProgressShows); the file shows the view the
// capture started from, rendered to its end.
void CaptureWhileTheHostExportsAgain(MainFrame& frame, bool changed) {
    TempFolder folder;
    const Picture view = ViewPicture(*frame.Renderer());
    bool reexported = false;
    ReExportWhenProgressShows(frame, reexported, changed);
    const wxString path = folder.File("during.png");
    wxString wildcard;
    wxTEST_DIALOG(CaptureThroughTheTool(frame), AnswerSettings(1, 1600, 1200), AnswerFile(path, &wildcard));
    ASSERT_TRUE(reexported);
    const auto picture = DecodeFile(path);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 1600);
    EXPECT_LT(ViewDifference(view, *picture), 1.5) << "the capture's own view, rendered to its end";
}

}  // namespace

// The host exports again while the capture renders: the host's scene and camera
// come after it.
TEST(MainFrameCapture, AReExportInItsMiddleWaitsForItsEnd) {
    ScopedMemoryConfig config;
    FramePtr frame = FrameShowingAnEightHundredBySixHundredView();
    RaytraceImpl& renderer = *frame->Renderer();
    const CameraSnapshot camera = renderer.CurrentCamera();
    CaptureWhileTheHostExportsAgain(*frame, false);
    ExpectViewAsBefore(*frame, camera);
    EXPECT_TRUE(frame->Jobs().HasKept());

    OnCommandThread([&] { frame->SetBackgroundSettings(0.5f, 46.9f, 7.4f, 2026, 6, 21, 12, 0, 0, 1.0f); });
    EXPECT_FALSE(frame->Jobs().HasKept());
    EXPECT_EQ(renderer.CurrentCamera().viewDirection[1], -1.0f) << "the host's camera came after the capture";
    EXPECT_TRUE(WaitUntilIdle(*frame));
}

// The host sends an edited model while the capture renders: the file shows the view
// the capture began with, the status bar says when the new model comes, and once
// the capture has ended the new model replaces the shown one.
TEST(MainFrameCapture, AModelSentInItsMiddleIsShownAtItsEnd) {
    ScopedMemoryConfig config;
    FramePtr frame = FrameShowingAnEightHundredBySixHundredView();
    const RaytraceImpl* first = frame->Renderer();
    CaptureWhileTheHostExportsAgain(*frame, true);
    EXPECT_EQ(frame->Renderer(), first);
    EXPECT_TRUE(PumpUntil([&] {
        return frame->GetStatusBar()->GetStatusText(0) == "The updated model is shown once the image is saved.";
    }));

    // The host's next command finds the capture ended (without a host, nothing else runs what was kept).
    OnCommandThread([&] { frame->SetBackgroundSettings(0.5f, 46.9f, 7.4f, 2026, 6, 21, 12, 0, 0, 1.0f); });
    EXPECT_FALSE(frame->Jobs().HasKept());
    EXPECT_NE(frame->Renderer(), first);
    EXPECT_EQ(frame->Renderer()->CurrentCamera().viewDirection[1], -1.0f) << "the host's camera after the model";
    // Facing the new model's floor again.
    OnCommandThread([&] { RenderFromHost(*frame); });
    ASSERT_TRUE(WaitUntilIdle(*frame));
    EXPECT_TRUE(IsRed(MeanViewColour(ViewShown(*frame), 0.3, 0.85, 0.7, 0.95))) << "the new model's floor";
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).empty());
}

// The host sends an edited model while the capture's first dialog is open: the
// renderer is the capture's from that question on, so the host has its answer at
// once and the model waits (the status bar says so); the capture cancelled there,
// the model shows with the host's next command.
TEST(MainFrameCapture, AModelSentDuringItsQuestionWaitsForItsEnd) {
    ScopedMemoryConfig config;
    FramePtr frame = FrameShowingAnEightHundredBySixHundredView();
    const RaytraceImpl* first = frame->Renderer();
    wxTEST_DIALOG(CaptureThroughTheTool(*frame),
                  ExpectModalDoing<CaptureImageDialog>(
                      [&](CaptureImageDialog*) { SendChangedModelWhileAsked(*frame, RendererJob::Capture); },
                      wxID_CANCEL));
    EXPECT_EQ(frame->Renderer(), first);
    OnCommandThread([&] { frame->SetBackgroundSettings(0.5f, 46.9f, 7.4f, 2026, 6, 21, 12, 0, 0, 1.0f); });
    EXPECT_NE(frame->Renderer(), first) << "the new model is shown once the capture has let go";
}

// The window manager's or the host's close while the capture's first dialog is open.
TEST(MainFrameCapture, ACloseWhileItsDialogIsOpenEndsTheCaptureThenTheFrame) {
    ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    MainFrame* raw = frame.get();
    wxTEST_DIALOG(ClickTool(*frame, kCmdCapture),
                  ExpectModalDoing<CaptureImageDialog>([raw](CaptureImageDialog*) { raw->RequestClose(); }, wxID_OK));
    // No file dialog followed; the close comes once the capture has let go.
    EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(raw));
    // Destroyed, or about to be.
    EXPECT_TRUE(PumpUntil([&] { return g_mainFrame != raw || wxTheApp->IsScheduledForDestruction(raw); }, 5.0));
    frame.release();
    wxTheApp->ProcessIdle();
    EXPECT_NE(g_mainFrame, raw);
}

// The window manager's or the host's close while the capture renders: the render
// stops, nothing is written, nothing is asked or told, and the frame closes.
TEST(MainFrameCapture, ACloseWhileItRendersCancelsItAndWritesNothing) {
    ScopedMemoryConfig config;
    TempFolder folder;
    FramePtr frame = FrameShowingAnEightHundredBySixHundredView();
    MainFrame* raw = frame.get();
    frame->ProgressWindow().Bind(wxEVT_SHOW, [raw](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) raw->RequestClose();
    });
    const wxString path = folder.File("closed.png");
    wxString wildcard;
    wxTEST_DIALOG(ClickTool(*frame, kCmdCapture), AnswerSettings(1, 4000, 3000), AnswerFile(path, &wildcard));
    EXPECT_FALSE(wxFileName::FileExists(path)) << "a capture rendered to its end would be written";
    EXPECT_TRUE(PumpUntil([&] { return g_mainFrame != raw || wxTheApp->IsScheduledForDestruction(raw); }, 5.0));
    frame.release();
    wxTheApp->ProcessIdle();
    EXPECT_NE(g_mainFrame, raw);
}

namespace vl {
namespace {

constexpr float kHalfPi = 1.5707964f;

// The progress window's Cancel, Escape in it and its window manager's close, as the
// toolkit delivers each to it.
enum class CancelBy { Button, Escape, Close };

void CancelInProgressWindow(ProgressCancelDialog& progress, CancelBy how) {
    switch (how) {
        case CancelBy::Button: {
            wxWindow* cancel = wxWindow::FindWindowByLabel("Cancel", &progress);
            ASSERT_NE(cancel, nullptr);
            ASSERT_TRUE(cancel->IsShown());
            wxCommandEvent click(wxEVT_BUTTON, cancel->GetId());
            click.SetEventObject(cancel);
            cancel->GetEventHandler()->ProcessEvent(click);
            break;
        }
        case CancelBy::Escape: {
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = WXK_ESCAPE;
            key.SetEventObject(&progress);
            progress.GetEventHandler()->ProcessEvent(key);
            break;
        }
        case CancelBy::Close: {
            wxCloseEvent close(wxEVT_CLOSE_WINDOW, progress.GetId());
            close.SetCanVeto(true);
            close.SetEventObject(&progress);
            progress.GetEventHandler()->ProcessEvent(close);
            break;
        }
    }
}

}  // namespace
}  // namespace vl

// The window is resized while a capture renders: the capture keeps its own size,
// and the view renders at the window's new size once the capture has ended.
TEST(MainFrameCapture, AWindowResizedDuringItRendersAtItsNewSizeAfterwards) {
    ScopedMemoryConfig config;
    TempFolder folder;
    FramePtr frame = FrameShowingAnEightHundredBySixHundredView();
    wxString wildcard;
    wxTEST_DIALOG(ClickTool(*frame, kCmdCapture), AnswerSettings(1, 4000, 3000),
                  AnswerFile(folder.File("resized.png"), &wildcard));
    ASSERT_TRUE(frame->Capturing());
    frame->SetClientSize(900, 700);
    // Longer than the resize's settling time.
    Pump(0.5);
    EXPECT_EQ(frame->Renderer()->image.width, 4000) << "the capture keeps its size";
    CancelInProgressWindow(frame->ProgressWindow(), CancelBy::Button);
    ASSERT_TRUE(PumpUntil([&] { return !frame->Runner().Busy(); }, 10.0));
    EXPECT_TRUE(WaitUntilIdle(*frame));
    EXPECT_EQ(frame->Renderer()->image.width, frame->GetClientSize().x);
    EXPECT_EQ(frame->Renderer()->image.height, frame->GetClientSize().y);
    EXPECT_EQ(frame->Renderer()->image.width, 900);
}

// A capture cancelled in its progress window, each way the user can: nothing is
// written, the view is as before and the viewer goes on.
TEST(MainFrameCapture, CancelledInItsProgressWindowWritesNothing) {
    ScopedMemoryConfig config;
    TempFolder folder;
    FramePtr frame = FrameShowingAnEightHundredBySixHundredView();
    const CameraSnapshot camera = frame->Renderer()->CurrentCamera();
    for (const CancelBy how : {CancelBy::Button, CancelBy::Escape, CancelBy::Close}) {
        SCOPED_TRACE(static_cast<int>(how));
        const wxString path = folder.File("cancelled.png");
        wxString wildcard;
        // Large enough to be under way when the cancel comes.
        wxTEST_DIALOG(ClickTool(*frame, kCmdCapture), AnswerSettings(1, 4000, 3000), AnswerFile(path, &wildcard));
        ASSERT_TRUE(frame->Capturing());
        EXPECT_FALSE(frame->IsEnabled());
        ASSERT_TRUE(PumpUntil([&] { return frame->ProgressWindow().IsShown(); }));
        CancelInProgressWindow(frame->ProgressWindow(), how);
        ASSERT_TRUE(PumpUntil([&] { return !frame->Runner().Busy(); }, 10.0));
        EXPECT_FALSE(wxFileName::FileExists(path));
        ExpectViewAsBefore(*frame, camera);
        EXPECT_FALSE(config->HasEntry("/Dirs/CaptureFileName"));
        EXPECT_EQ(g_mainFrame.load(), frame.get()) << "the viewer goes on";
    }
}

namespace vl {
namespace {

// While a job holds the renderer: every tool of the frame and the presets panel,
// every menu and menu item, the presets list and the lighting panel's controls are
// disabled, so drawn; a tool or menu command delivered all the same runs nothing
// and says why.
void ExpectEveryControlRefused(MainFrame& frame, PresetsPanel& panel) {
    frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    panel.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    std::vector<int> tools, items;
    for (wxToolBar* toolbar : {frame.GetToolBar(), panel.Tools()})
        for (size_t i = 0; i < toolbar->GetToolsCount(); ++i) {
            const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(i));
            if (tool->IsSeparator()) continue;
            EXPECT_FALSE(toolbar->GetToolEnabled(tool->GetId())) << "tool " << tool->GetId();
            if (toolbar == frame.GetToolBar()) tools.push_back(tool->GetId());
        }
    wxMenuBar* menus = frame.GetMenuBar();
    for (size_t i = 0; i < menus->GetMenuCount(); ++i) {
        EXPECT_FALSE(menus->IsEnabledTop(i)) << "menu " << i;
        wxMenu* menu = menus->GetMenu(i);
        menu->UpdateUI(frame.GetEventHandler());
        for (const wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSeparator()) continue;
            EXPECT_FALSE(item->IsEnabled()) << "menu item " << item->GetItemLabelText();
            items.push_back(item->GetId());
        }
    }
    EXPECT_FALSE(panel.List()->IsEnabled());
    wxWindow* lighting = frame.GetPanels().lighting;
    ASSERT_NE(lighting, nullptr);
    for (wxWindow* control : lighting->GetChildren()) EXPECT_FALSE(control->IsEnabled());

    for (const int id : tools) {
        wxString told;
        wxTEST_DIALOG(ClickTool(frame, id), ExpectMessage(&told));
        EXPECT_TRUE(told.Contains("busy")) << id << ": " << told;
    }
    for (const int id : items) {
        wxString told;
        wxTEST_DIALOG(ChooseMenuItem(frame, id), ExpectMessage(&told));
        EXPECT_TRUE(told.Contains("busy")) << id << ": " << told;
    }
    for (size_t i = 0; i < panel.Tools()->GetToolsCount(); ++i) {
        const int id = panel.Tools()->GetToolByPos(static_cast<int>(i))->GetId();
        wxCommandEvent click(wxEVT_TOOL, id);
        click.SetEventObject(&panel);
        wxString told;
        wxTEST_DIALOG(panel.GetEventHandler()->ProcessEvent(click), ExpectMessage(&told));
        EXPECT_TRUE(told.Contains("busy")) << id << ": " << told;
    }
}

}  // namespace
}  // namespace vl

// Every pair of jobs a user can start one after the other: a capture, a bake, a
// movie and a preset played (each by its tool, the panel's movie tool or the list's
// activation, which Enter and a double-click make) start while a preset plays,
// which ends first; while a capture, a bake or a movie runs, the frame and its
// panels are disabled and each start is refused, the running job going on.
TEST(MainFrameJobs, WhatEndsWhatAndWhatIsRefused) {
    ScopedMemoryConfig config;
    TempFolder folder;
    FramePtr frame = FrameShowingAnEightHundredBySixHundredView();
    auto* panel = dynamic_cast<PresetsPanel*>(frame->GetPanels().presets);
    ASSERT_NE(panel, nullptr);
    // A long walk, and a view to go to.
    auto walk = std::make_shared<CameraAnimationPreset>("Walk", 0, 0, 0, 0);
    for (int i = 0; i < 2; ++i) {
        CameraKeyframe key;
        key.time = 30.0 * i;
        key.position = Eigen::Vector3f(0.0f, -300.0f + 100.0f * i, 70.0f);
        key.orientation = QuaternionFromYawPitch(-kHalfPi, 0.0f);
        key.fieldOfView = 0.8f;
        walk->keyframes.push_back(key);
    }
    auto view = std::make_shared<ViewPreset>("View", Eigen::Vector3f(10, -250, 70), QuaternionFromYawPitch(-kHalfPi, 0.0f),
                                             0.8f, 0, 70.0f, false, 0.0, 0.0, 0.0, 0.0f, 0);
    panel->ShowPresets({walk, view});

    enum class Start { Playback, Capture, Bake, Movie };
    int captures = 0, movies = 0;
    // The panel's tool as its click delivers it.
    auto clickPanelTool = [&](int id) {
        wxCommandEvent click(wxEVT_TOOL, id);
        click.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(click);
    };
    // Each start as the user makes it; the questions answered.
    auto start = [&](Start what, std::size_t preset = 0) {
        switch (what) {
            case Start::Playback: {
                panel->Select({preset});
                wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, panel->List()->GetId());
                activate.SetEventObject(panel->List());
                activate.m_itemIndex = static_cast<long>(preset);
                panel->List()->GetEventHandler()->ProcessEvent(activate);
                break;
            }
            case Start::Capture: {
                wxString wildcard;
                const wxString path = folder.File(wxString::Format("c%d.png", ++captures).utf8_string().c_str());
                wxTEST_DIALOG(ClickTool(*frame, kCmdCapture), AnswerSettings(1, 4000, 3000), AnswerFile(path, &wildcard));
                break;
            }
            case Start::Bake:
                wxTEST_DIALOG(ClickTool(*frame, kCmdCreateLightMap), AnswerLightMapMeshSize("2"));
                break;
            case Start::Movie: {
                // Of the walk, the settings as they are.
                panel->Select({0});
                wxString wildcard;
                const wxString path = folder.File(wxString::Format("m%d.avi", ++movies).utf8_string().c_str());
                wxTEST_DIALOG(clickPanelTool(kToolGenerateMovie),
                              ExpectModalDoing<MovieCreationDialog>([](MovieCreationDialog* d) { d->InitDialog(); }, wxID_OK),
                              AnswerFile(path, &wildcard, wxID_OK, "Generate a movie file"));
                break;
            }
        }
    };
    // A start refused while a job runs asks no question: its tool and the list are
    // disabled for the user, and a click that came all the same is told why not.
    auto startRefused = [&](Start what) {
        wxString told;
        switch (what) {
            case Start::Playback: wxTEST_DIALOG(start(Start::Playback, 1), ExpectMessage(&told)); break;
            case Start::Capture: wxTEST_DIALOG(ClickTool(*frame, kCmdCapture), ExpectMessage(&told)); break;
            case Start::Bake: wxTEST_DIALOG(ClickTool(*frame, kCmdCreateLightMap), ExpectMessage(&told)); break;
            case Start::Movie:
                panel->Select({0});
                wxTEST_DIALOG(clickPanelTool(kToolGenerateMovie), ExpectMessage(&told));
                break;
        }
        EXPECT_TRUE(told.Contains("busy")) << told;
    };
    const auto jobOf = [](Start what) {
        switch (what) {
            case Start::Playback: return RendererJob::Playback;
            case Start::Capture: return RendererJob::Capture;
            case Start::Bake: return RendererJob::LightMaps;
            case Start::Movie: break;
        }
        return RendererJob::Movie;
    };

    const struct {
        Start running, started;
        bool endsRunning;  // false: refused
    } cases[] = {
        {Start::Playback, Start::Playback, true}, {Start::Playback, Start::Capture, true},
        {Start::Playback, Start::Bake, true},     {Start::Playback, Start::Movie, true},
        {Start::Capture, Start::Playback, false}, {Start::Capture, Start::Capture, false},
        {Start::Capture, Start::Bake, false},     {Start::Capture, Start::Movie, false},
        {Start::Bake, Start::Playback, false},    {Start::Bake, Start::Capture, false},
        {Start::Bake, Start::Bake, false},        {Start::Bake, Start::Movie, false},
        {Start::Movie, Start::Playback, false},   {Start::Movie, Start::Capture, false},
        {Start::Movie, Start::Bake, false},       {Start::Movie, Start::Movie, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.running)) + " then " + std::to_string(static_cast<int>(c.started)));
        start(c.running);
        ASSERT_EQ(frame->Runner().Current(), jobOf(c.running));
        Pump(0.2);
        frame->UpdateWindowUI();
        if (c.endsRunning) {
            const CameraSnapshot stoppedAt = frame->Renderer()->CurrentCamera();
            start(c.started, 1);
            EXPECT_EQ(frame->Runner().Current(), jobOf(c.started)) << "the playback ended, the new job runs";
            // A movie renders its own path.
            if (c.started == Start::Capture || c.started == Start::Bake) {
                EXPECT_TRUE(SameCamera(frame->Renderer()->CurrentCamera(), stoppedAt)) << "from where playback stopped";
            }
        } else {
            EXPECT_FALSE(frame->IsEnabled());
            EXPECT_FALSE(panel->IsEnabled());
            // Once for each job.
            if (c.started == Start::Playback) ExpectEveryControlRefused(*frame, *panel);
            startRefused(c.started);
            EXPECT_EQ(frame->Runner().Current(), jobOf(c.running)) << "refused; the running job goes on";
        }
        // Whatever runs now ends: a preset by the next one, the others by Cancel; a
        // movie cancelled tells what its file holds once the windows are back.
        const auto running = frame->Runner().Current();
        if (running != RendererJob::Playback) CancelInProgressWindow(frame->ProgressWindow(), CancelBy::Button);
        const auto ended = [&] {
            const bool done = PumpUntil([&] { return !frame->Runner().Busy(); }, 20.0);
            wxTheApp->ProcessPendingEvents();
            return done;
        };
        bool done = false;
        wxString told;
        if (running == RendererJob::Movie) {
            wxTEST_DIALOG(done = ended(), ExpectMessage(&told, wxICON_INFORMATION));
            EXPECT_TRUE(told.Contains("stopped before")) << told;
        } else {
            done = ended();
        }
        ASSERT_TRUE(done);
        EXPECT_TRUE(frame->IsEnabled());
        EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(kCmdCapture)) << "the tools come back";
    }
    EXPECT_EQ(g_mainFrame.load(), frame.get());
}

