// A close of the host's (its quit, or its end) reaches the frame from another
// thread as a queued call while a handler of the GUI thread stops the renderer of a
// frame that renders: the handler runs to its end, and the frame closes once it has
// returned. Nothing of the close runs inside the stop (the GUI thread runs no
// events while it waits), so nothing is freed under the handler.

#include "DialogTesting.h"
#include "DialogTestSupport.h"
#include "FrameInput.h"
#include "MainFrameTestSupport.h"
#include "WxTestEnvironment.h"
#include "renderer/RaytraceImpl.h"
#include "viewer/CaptureImageDialog.h"
#include "viewer/PreferencesDialog.h"
#include "viewer/ProgressCancelDialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/utils.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <thread>

using namespace vl;
using namespace vl::test;

namespace {

struct TempDir {
    TempDir() {
        char name[] = "/tmp/vl_close_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    wxString File(const char* name) const { return wxString::FromUTF8((path / name).string()); }
    std::filesystem::path path;
};

// A shown frame rendering the small room, with a configuration and a scratch
// folder of its own.
struct RoomFrame {
    RoomFrame() {
        frame->Show();
        ShowSmallScene(*frame);
        EXPECT_TRUE(WaitUntilIdle(*frame));
    }
    // The frame closes by itself: it is destroyed, or about to be.
    bool Closes() {
        if (!PumpUntil([this] { return g_mainFrame != raw || wxTheApp->IsScheduledForDestruction(raw); }, 30.0))
            return false;
        frame.release();
        wxTheApp->ProcessIdle();
        return g_mainFrame != raw;
    }

    AssertionsFail assertions;
    ScopedMemoryConfig config;
    TempDir folder;
    FramePtr frame = NewFrame();
    MainFrame* raw = frame.get();
};

// The image settings answered with OK: an image of the window's size.
ExpectDialog<CaptureImageDialog> CaptureAtTheWindowsSize() {
    return ExpectDialog<CaptureImageDialog>([](CaptureImageDialog& d) {
        d.InitDialog();
        PressButton(d, wxID_OK);
        return wxID_OK;
    });
}

// As the IPC reader hands the host's quit or its end to the frame.
void QueueHostClose(MainFrame& frame) {
    std::thread([&frame] { frame.CallAfter([&frame] { frame.RequestClose(); }); }).join();
}

// The view renders again: a stop now waits for a render thread.
void RenderAgain(MainFrame& frame) {
    ASSERT_TRUE(frame.Renderer()->Rerender(RenderMode::Interactive));
}

// The file dialog answered with a path; once GTK's chooser has taken it (which
// runs the loop a little), the host's close is queued: it arrives while the
// handler goes on to stop the renderer.
class AnswerFileThenClose : public wxExpectModalBase<wxFileDialog, AnswerFileThenClose> {
public:
    AnswerFileThenClose(MainFrame& frame, wxString path) : frame_(frame), path_(std::move(path)) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        dialog->SetPath(path_);
        EXPECT_TRUE(PumpUntil([&] { return dialog->GetPath() == path_; }, 5.0)) << dialog->GetPath();
        RenderAgain(frame_);
        QueueHostClose(frame_);
        return wxID_OK;
    }

private:
    MainFrame& frame_;
    wxString path_;
};

// Each row plays what the GUI thread does while the host's close is queued, and
// answers whether the handler had done its work when the close began. The handler
// runs inside play, or (queued) from the event loop that play runs.
struct Row {
    const char* name;
    const char* id;
    bool queued;
    std::function<void(MainFrame& frame, const TempDir& folder)> play;
    std::function<bool(MainFrame& frame, const TempDir& folder)> handled;
};

const Row kRows[] = {
    {"Preferences OK", "PreferencesOk", false,
     [](MainFrame& frame, const TempDir&) {
         wxTEST_DIALOG(ChooseMenuItem(frame, kCmdPreferences),
                       ExpectDialog<PreferencesDialog>([&frame](PreferencesDialog& d) {
                           d.InitDialog();
                           d.AntialiasChoice()->SetSelection(1);
                           PressButton(d, wxID_OK);
                           RenderAgain(frame);
                           QueueHostClose(frame);
                           return wxID_OK;
                       }));
     },
     [](MainFrame& frame, const TempDir&) { return frame.Renderer() && frame.Renderer()->antialiasFactor == 4; }},
    {"the resize after a drag", "ResizeAfterADrag", true,
     [](MainFrame& frame, const TempDir&) {
         // The renderer follows a size once it has settled (a timer): the close is
         // queued before the timer is due, and the timer's handler stops the renderer.
         const wxSize before = frame.GetClientSize();
         bool sized = false;
         const auto seeSize = [&](wxSizeEvent& event) {
             event.Skip();
             sized = true;
         };
         frame.Bind(wxEVT_SIZE, seeSize);
         frame.SetClientSize(before.x + 48, before.y + 36);
         EXPECT_TRUE(PumpUntil([&] { return sized; }));
         frame.Unbind(wxEVT_SIZE, seeSize);
         RenderAgain(frame);
         QueueHostClose(frame);
         wxMilliSleep(400);
         // The toolkit's timers come before the queued calls.
         wxYield();
     },
     [](MainFrame& frame, const TempDir&) {
         const wxSize client = frame.GetClientSize();
         return frame.Renderer() && frame.Renderer()->image.width == client.x &&
                frame.Renderer()->image.height == client.y;
     }},
    {"the model sent again", "ModelSentAgain", true,
     [](MainFrame& frame, const TempDir&) {
         OnCommandThread([&] { StreamChangedScene(frame); });
         // The command thread prepares the model and waits for the GUI thread to
         // show it; the GUI thread runs no events until the call is queued.
         std::thread command([&] { frame.PrepareRendering(); });
         const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         while (!frame.Jobs().ShowingScene() && std::chrono::steady_clock::now() < until) wxMilliSleep(1);
         EXPECT_TRUE(frame.Jobs().ShowingScene()) << "the model is on its way to the view";
         wxMilliSleep(50);
         RenderAgain(frame);
         QueueHostClose(frame);
         std::atomic<bool> done{false};
         std::thread watch([&] {
             command.join();
             done = true;
         });
         EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 30.0));
         watch.join();
     },
     [](MainFrame& frame, const TempDir&) { return frame.Renderer() && frame.Renderer()->scene.triangleTotal == 2; }},
    {"a capture's start", "CaptureStart", false,
     [](MainFrame& frame, const TempDir& folder) {
         RenderAgain(frame);
         QueueHostClose(frame);
         wxTEST_DIALOG(ClickTool(frame, kCmdCapture), CaptureAtTheWindowsSize(),
                       ExpectFileDialog(folder.File("view.png")).Optional());
     },
     [](MainFrame&, const TempDir& folder) { return !std::filesystem::exists(folder.path / "view.png"); }},
    {"the export command", "ExportCommand", false,
     [](MainFrame& frame, const TempDir& folder) {
         wxTEST_DIALOG(ChooseMenuItem(frame, kCmdExportEmbreeXml), AnswerFileThenClose(frame, folder.File("room.xml")));
     },
     [](MainFrame&, const TempDir& folder) {
         return std::filesystem::exists(folder.path / "room.xml") && std::filesystem::exists(folder.path / "room.ecs");
     }},
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

}  // namespace

class MainFrameClose : public ::testing::TestWithParam<Row> {};

TEST_P(MainFrameClose, AHostCloseDuringAStopOfTheRendererComesAfterTheHandler) {
    const Row& row = GetParam();
    RoomFrame room;
    MainFrame* raw = room.raw;
    bool playing = false, closed = false, closedInside = false, handled = false;
    raw->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        event.Skip();
        if (closed) return;
        closed = true;
        closedInside = playing;
        handled = row.handled(*raw, room.folder);
    });
    playing = !row.queued;
    row.play(*raw, room.folder);
    playing = false;
    EXPECT_FALSE(closedInside) << "the close ran inside the handler";
    EXPECT_TRUE(room.Closes());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(handled) << "the handler had done its work when the close began";
}

INSTANTIATE_TEST_SUITE_P(Handlers, MainFrameClose, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.id); });

// What a close keeps (the windows' places, the camera link, the light/image
// presets) is written as the close is asked for, while a dialog or a job still
// keeps the frame from closing: a viewer whose host is gone may be ended before.
TEST(MainFrameCloseKeeps, WhatACloseKeepsIsWrittenAsTheCloseIsAskedFor) {
    const auto kept = [](const ScopedMemoryConfig& config) {
        return config->HasEntry("/Layouts/MainView/PosX") && config->HasEntry("/Layouts/LogPanel/Visible") &&
               config->HasEntry("/Defaults/CameraLink");
    };
    for (const bool inJob : {false, true}) {
        SCOPED_TRACE(inJob ? "a capture renders" : "a dialog is open");
        RoomFrame room;
        MainFrame* raw = room.raw;
        ASSERT_FALSE(kept(room.config));
        bool asked = false, keptAtOnce = false;
        const auto askClose = [&] {
            if (asked) return;
            asked = true;
            raw->RequestClose();
            keptAtOnce = kept(room.config);
        };
        if (inJob) {
            raw->ProgressWindow().Bind(wxEVT_SHOW, [&](wxShowEvent& event) {
                event.Skip();
                if (event.IsShown()) askClose();
            });
            raw->SetClientSize(800, 600);
            wxTEST_DIALOG(ClickTool(*raw, kCmdCapture), CaptureAtTheWindowsSize(),
                          ExpectFileDialog(room.folder.File("view.png")));
        } else {
            wxTEST_DIALOG(ChooseMenuItem(*raw, kCmdPreferences), ExpectDialog<PreferencesDialog>([&](PreferencesDialog&) {
                              askClose();
                              return wxID_CANCEL;
                          }));
        }
        EXPECT_TRUE(asked);
        EXPECT_TRUE(keptAtOnce);
        EXPECT_TRUE(room.Closes());
    }
}
