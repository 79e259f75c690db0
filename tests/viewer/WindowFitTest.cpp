// Every window, panel and dialog of the viewer as GTK lays it out, opened with
// fresh settings and with stored ones that ask for the widest texts: each opens
// inside the screen's work area, shows every text and control whole (WindowFit.h),
// and opening it makes GTK complain about nothing. The suite runs on the shared
// test display and again on a 1024 x 768 screen with a window manager; the
// SmallScreen case on a 640 x 480 one (tests/support/small-screen).

#include "DialogTestSupport.h"
#include "MainFrameTestSupport.h"
#include "WindowFit.h"
#include "WxTestEnvironment.h"
#include "platform/media/AviCompressorDialog.h"
#include "presets/PresetListModel.h"
#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"
#include "viewer/BackgroundSettingsDialog.h"
#include "viewer/CaptureImageDialog.h"
#include "viewer/LightMapDialog.h"
#include "viewer/MovieCreationDialog.h"
#include "viewer/PreferencesDialog.h"
#include "viewer/PresetCreationDialog.h"
#include "viewer/LightPanel.h"
#include "viewer/ProgressCancelDialog.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/toolbar.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace vl;
using namespace vl::test;

namespace {

// What the toolkit writes to stderr meanwhile (GTK's criticals and warnings).
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() {
        Release();
        std::fclose(file_);
    }
    std::string Text() {
        Release();
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
        // Passed on, so a run's log still shows it.
        std::fputs(text.c_str(), stderr);
        return text;
    }

private:
    void Release() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_ = -1;
};

std::string Complaints(const std::string& log) {
    std::istringstream lines(log);
    std::string found;
    for (std::string line; std::getline(lines, line);)
        if (line.find("Gtk-CRITICAL") != std::string::npos || line.find("Gtk-WARNING") != std::string::npos ||
            line.find("pixman") != std::string::npos)
            found += line + "\n";
    return found;
}

std::string Text(const wxRect& rect) {
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
           std::to_string(rect.height);
}

wxRect WorkArea(const wxWindow* window) {
    const int display = wxDisplay::GetFromWindow(window);
    return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}

wxScrolledWindow* ScrollArea(wxWindow* window) {
    for (wxWindow* child : window->GetChildren())
        if (auto* area = dynamic_cast<wxScrolledWindow*>(child)) return area;
    return nullptr;
}

// The window stands inside the work area of its display: its client area where the
// X server has it, and the whole window no larger than the area (where the window
// manager's frame stands the end-to-end tests read from the server). Its content
// scrolls only where the area is too small for the window.
void ExpectInsideWorkArea(wxWindow* window, const std::string& what) {
    const wxRect area = WorkArea(window);
    const wxRect client(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
    EXPECT_TRUE(area.Contains(client)) << what << ": its client area " << Text(client) << " leaves the work area "
                                       << Text(area);
    EXPECT_LE(window->GetSize().x, area.width) << what;
    EXPECT_LE(window->GetSize().y, area.height) << what;
    if (wxScrolledWindow* scroll = ScrollArea(window)) {
        const wxSize all = scroll->GetVirtualSize();
        const wxSize shown = scroll->GetClientSize();
        if (all.x > shown.x) {
            EXPECT_EQ(window->GetSize().x, area.width) << what << ": scrolls across, fits the screen";
        }
        if (all.y > shown.y) {
            EXPECT_EQ(window->GetSize().y, area.height) << what << ": scrolls down, fits the screen";
        }
    }
}

// Lets GTK lay the shown window out, and reports where it stands and what does not fit.
void ExpectFits(wxWindow* window, const std::string& what) {
    if (!window->IsShown()) window->Show();
    Pump(0.3);
    // On a busy machine the window manager carries out a move some time after it was asked.
    PumpUntil(
        [window] {
            const wxRect client(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
            return WorkArea(window).Contains(client);
        },
        3.0);
    ExpectInsideWorkArea(window, what);
    const std::vector<std::string> faults = FitFaults(window);
    std::string text;
    for (const std::string& fault : faults) text += "  " + fault + "\n";
    EXPECT_TRUE(faults.empty()) << what << ":\n" << text << DescribeTree(window);
}

struct Settings {
    const char* name;
    bool stored;
};

class WindowFit : public ::testing::TestWithParam<Settings> {
protected:
    void SetUp() override {
        if (GetParam().stored) StoreWidestSettings();
        frame_ = Frame();
    }

    // Opening the windows made GTK complain about nothing.
    void TearDown() override {
        frame_.reset();
        EXPECT_EQ(Complaints(log_.Text()), "");
    }

    void StoreWidestSettings() {
        // As a user leaves them: panels open at the sizes the layout once had, and
        // the values whose texts are the widest.
        const std::pair<const char*, wxRect> layouts[] = {
            {"/Layouts/MainView/", wxRect(40, 30, 640, 480)},
            {"/Layouts/PresetsPanel/", wxRect(500, 100, 303, 289)},
            {"/Layouts/LightPanel/", wxRect(660, 20, 279, 345)},
            {"/Layouts/LogPanel/", wxRect(0, 0, 400, 300)},
        };
        for (const auto& [prefix, rect] : layouts) {
            config_->Write(wxString(prefix) + "PosX", rect.x);
            config_->Write(wxString(prefix) + "PosY", rect.y);
            config_->Write(wxString(prefix) + "Width", rect.width);
            config_->Write(wxString(prefix) + "Height", rect.height);
            config_->Write(wxString(prefix) + "Visible", true);
        }
        config_->Write("/Defaults/Rendering/Antialias", "64x");
        config_->Write("/Defaults/Rendering/ShowStatistics", false);
        config_->Write("/CaptureImageDialog/Format", 2);
        config_->Write("/CaptureImageDialog/Size", 1);
        config_->Write("/CaptureImageDialog/Width", 10000);
        config_->Write("/CaptureImageDialog/Height", 10000);
        config_->Write("/Defaults/MovieCreation_PresetIndex", 4);
        config_->Write("/Defaults/MovieCreation_CameraSpeedFactor", 999.5);
        config_->Write("/Defaults/MovieCreation_IsPreview", true);
        config_->Write("/Defaults/MovieCreation_Antialias", "64x");
        config_->Write("/Defaults/MovieCreation_CameraSpeed", 12345.6);
        config_->Write("/Defaults/PresetCreation_RecordTime", false);
        config_->Write("/Presets/LightImageSettings/Late afternoon with a warm sky/Sun", 5.0);
    }

    // The frame as the user has it once a model is shown, with its panels made.
    FramePtr Frame() {
        FramePtr frame = NewFrame();
        frame->Show();
        if (GetParam().stored) {
            RaytraceImpl& renderer = *frame->Renderer();
            renderer.brightness = -1.0f;
            renderer.contrast = -1.0f;
            renderer.gamma = 3.0f;
            renderer.lemFactor = 10.0f;
            frame->SetEyeHeight(12345.6f);
        }
        return frame;
    }

    ScopedMemoryConfig config_;
    AssertionsFail assertions_;
    StderrCapture log_;
    FramePtr frame_;
};

TEST_P(WindowFit, MainFrameWithItsToolbarAndStatusBar) {
    FramePtr& frame = frame_;
    frame->UpdateStatusBar();
    ExpectFits(frame.get(), "the main frame");
    // Each tool's long help shows in the first field while the pointer is over it.
    wxToolBar* tools = frame->GetToolBar();
    for (size_t i = 0; i < tools->GetToolsCount(); ++i) {
        const wxString help = tools->GetToolByPos(static_cast<int>(i))->GetLongHelp();
        if (help.empty()) continue;
        frame->GetStatusBar()->SetStatusText(help, 0);
        for (const std::string& fault : FitFaults(frame.get())) ADD_FAILURE() << fault;
    }
    // So does what a job says of the host's model that waits for its end.
    for (const RendererJobKind& kind : kRendererJobKinds) {
        frame->ShowMessage(MainFrame::KeptSceneMessage(kind.job).wc_str());
        frame->UpdateStatusBar();
        for (const std::string& fault : FitFaults(frame.get())) ADD_FAILURE() << fault;
    }
    frame->ShowMessage(L"");
    frame->UpdateStatusBar();
    EXPECT_TRUE(frame->ProgressGauge()->IsShown()) << "the gauge is back once the message has gone";
    for (const std::string& fault : FitFaults(frame.get())) ADD_FAILURE() << fault;
}

TEST_P(WindowFit, PanelsAndPopUpsOfTheFrame) {
    FramePtr& frame = frame_;
    MainFrame::Panels& panels = frame->GetPanels();
    panels.refreshLighting();
    ExpectFits(panels.lighting, "the lighting/image panel");
    ExpectFits(panels.presets, "the presets panel");
    ExpectFits(panels.log, "the log window");
    panels.showEyeHeightPopUp(frame->GetScreenPosition() + wxPoint(300, 300));
    Pump(0.3);
    for (wxWindow* child : frame->GetChildren())
        if (child->IsTopLevel() && child->IsShown() && child != panels.lighting && child != panels.presets &&
            child != panels.log)
            ExpectFits(child, "the eye-height pop-up");
    ProgressCancelDialog& progress = frame->ProgressWindow();
    progress.Reset(true);
    progress.SetText("Generating lightmaps... 12 / 34");
    progress.ShowProgress();
    ExpectFits(&progress, "the progress window");
}

TEST_P(WindowFit, DialogsOfTheFrame) {
    FramePtr& frame = frame_;
    {
        PreferencesDialog dialog(frame.get());
        ExpectFits(&dialog, "the preferences");
    }
    {
        CaptureImageDialog dialog(frame.get(), wxSize(1024, 768), std::size_t(1) << 32);
        ExpectFits(&dialog, "the image settings");
    }
    {
        LightMapDialog dialog(frame.get(), GetParam().stored ? 99999.99f : 2.0f, GetParam().stored);
        ExpectFits(&dialog, "the light-map dialog");
    }
    {
        // The cube maps shipped beside the program.
        Background sky(std::filesystem::path(SourceDir()) / "resources");
        BackgroundSettingsDialog dialog(frame.get(), &sky, 1, 0);
        ExpectFits(&dialog, "the background settings, sky");
        Click(dialog.TextureRadio());
        ExpectFits(&dialog, "the background settings, switched to texture");
        Click(dialog.SimulationRadio());
        ExpectFits(&dialog, "the background settings, switched back to sky");
    }
}

TEST_P(WindowFit, PresetAndMovieDialogs) {
    FramePtr& frame = frame_;
    PresetListModel list;
    // The views' dialog without its sun box (views, tours) and with it (camera paths).
    for (const bool sunBox : {false, true}) {
        wxTEST_DIALOG(AskViewPresetName(frame.get(), list, "View", sunBox),
                      ExpectDialog<PresetCreationDialog>([&](PresetCreationDialog& d) {
                          ExpectFits(&d, sunBox ? "the view name with its sun box" : "the view name");
                          d.Hide();
                          return wxID_CANCEL;
                      }));
    }
    wxTEST_DIALOG(AskAnimationPresetName(frame.get(), list, "Path"),
                  ExpectDialog<PresetCreationDialog1>([&](PresetCreationDialog1& d) {
                      ExpectFits(&d, "the animation name and speed");
                      d.Hide();
                      return wxID_CANCEL;
                  }));
    {
        MovieExportPresets presets;
        MovieCreationDialog dialog(frame.get(), presets);
        ExpectFits(&dialog, "the movie settings");
        for (unsigned row = 0; row < dialog.TypeChoice()->GetCount(); ++row) {
            Select(dialog.TypeChoice(), static_cast<int>(row));
            ExpectFits(&dialog, "the movie settings, " + dialog.TypeChoice()->GetString(row).utf8_string());
        }
    }
    {
        AviCompressorDialog dialog(frame.get(), AviCompressorChoice{});
        ExpectFits(&dialog, "the AVI compressor choice");
    }
}

// A screen too low for the lighting/image panel: the panel is as tall as the work
// area and stands inside it, and its rows scroll: scrolled to the end, the last
// control shows whole.
TEST(SmallScreen, APanelTooTallForTheScreenScrollsItsRows) {
    ScopedMemoryConfig config;
    config->Write("/Layouts/LightPanel/Visible", true);
    FramePtr frame = NewFrame();
    frame->Show();
    auto* panel = dynamic_cast<LightPanel*>(frame->GetPanels().lighting);
    ASSERT_NE(panel, nullptr);
    Pump(0.5);
    const wxRect area = WorkArea(panel);
    wxScrolledWindow* rows = ScrollArea(panel);
    ASSERT_NE(rows, nullptr);
    const wxSize content = rows->GetSizer()->GetMinSize();
    if (content.y < area.height) GTEST_SKIP() << "the screen holds the whole panel: " << Text(area);

    ExpectInsideWorkArea(panel, "the lighting/image panel");
    EXPECT_EQ(panel->GetSize().y, area.height) << "as tall as the screen allows";
    EXPECT_GT(rows->GetVirtualSize().y, rows->GetClientSize().y) << "its rows scroll";
    EXPECT_GE(rows->GetClientSize().x, content.x) << "and only down: the scroll bar has a width of its own";
    rows->Scroll(0, rows->GetVirtualSize().y);
    Pump(0.3);
    const wxRect reset = panel->ResetButton()->GetRect();
    EXPECT_TRUE(wxRect(rows->GetClientSize()).Contains(reset))
        << "scrolled to the end, Reset All shows: " << Text(reset) << " in " << rows->GetClientSize().y;
}

INSTANTIATE_TEST_SUITE_P(Settings, WindowFit,
                         ::testing::Values(Settings{"Fresh", false}, Settings{"Stored", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
