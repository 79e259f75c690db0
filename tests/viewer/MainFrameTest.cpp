// The main frame in the test process, without a host: construction, the stored
// settings it reads, scene preparation driven from a second thread as the command
// thread would, drawing, the status bar and closing.

#include "viewer/MainFrame.h"

#include "FrameInput.h"
#include "MainFrameTestSupport.h"
#include "WxTestEnvironment.h"
#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using namespace vl;
using namespace vl::test;

namespace {

// Shares of pixels of dc's bitmap that are not the fill colour.
double PaintedShare(const wxBitmap& bitmap, const wxColour& fill, const wxRect& area) {
    const wxImage image = bitmap.ConvertToImage();
    int painted = 0;
    for (int y = area.y; y < area.GetBottom(); ++y)
        for (int x = area.x; x < area.GetRight(); ++x)
            if (image.GetRed(x, y) != fill.Red() || image.GetGreen(x, y) != fill.Green() ||
                image.GetBlue(x, y) != fill.Blue())
                ++painted;
    return painted / static_cast<double>(area.width * area.height);
}

// The view as the frame paints it into bitmap, over a fill of its own colour.
void PaintView(MainFrame& frame, wxBitmap& bitmap, const wxColour& fill) {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(fill));
    dc.Clear();
    frame.DrawImageTo(dc);
}

}  // namespace

TEST(MainFrame, StartsDisabledWithTheDefaultLayout) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    // The layout's 640 x 480, and as wide as the toolbar and the status bar's texts need.
    EXPECT_EQ(frame->GetRect(), wxRect(0, 0, std::max(640, frame->GetMinSize().x), 480));
    EXPECT_GE(frame->GetClientSize().x, frame->GetToolBar()->GetBestSize().x);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_FALSE(frame->IsEnabled()) << "disabled until the host's scene is prepared";
    EXPECT_EQ(frame->GetTitle(), "Vellicor");

    wxMenuBar* menus = frame->GetMenuBar();
    EXPECT_EQ(menus->FindItem(kCmdExportEmbreeXml), nullptr);
    EXPECT_NE(menus->FindItem(kCmdPreferences), nullptr);
    // Toggled on when built, then shown as the presets panel is: hidden at first.
    EXPECT_FALSE(frame->GetToolBar()->GetToolState(kCmdPresetsPanel));
    EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(kCmdPresetsPanel));

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_EQ(status->GetFieldsCount(), 4);
    // The time and the eye height get the room their texts need, at least the layout's.
    EXPECT_EQ(status->GetStatusWidth(0), -1);
    EXPECT_GE(status->GetStatusWidth(1), 100);
    EXPECT_GE(status->GetStatusWidth(2), 150);
    EXPECT_EQ(status->GetStatusWidth(3), 150);

    wxGauge* gauge = frame->ProgressGauge();
    EXPECT_EQ(gauge->GetId(), 10001);
    EXPECT_EQ(gauge->GetRange(), 10);
    EXPECT_EQ(gauge->GetParent(), status);
    wxRect field;
    ASSERT_TRUE(status->GetFieldRect(3, field));
    EXPECT_EQ(gauge->GetRect(), wxRect(field.x + 2, field.y + 2, field.width - 4, field.height - 4));

    ASSERT_NE(frame->Renderer(), nullptr);
    const wxSize client = frame->GetClientSize();
    EXPECT_EQ(frame->Renderer()->image.width, client.x);
    EXPECT_EQ(frame->Renderer()->image.height, client.y);
}

TEST(MainFrame, AntialiasPreferenceSetsTheRendererLevel) {
    const std::pair<const char*, int> cases[] = {{"4x", 2}, {"16x", 4}, {"64x", 8}, {"32x", 2}, {"", 2}};
    for (const auto& [text, factor] : cases) {
        test::ScopedMemoryConfig config;
        config->Write("/Defaults/Rendering/Antialias", wxString(text));
        // A small frame keeps the 64x image small.
        config->Write("/Layouts/MainView/Width", 160);
        config->Write("/Layouts/MainView/Height", 120);
        FramePtr frame = NewFrame();
        EXPECT_EQ(frame->Renderer()->antialiasFactor, factor) << text;
    }
}

TEST(MainFrame, PreparedSceneIsEnabledAndDrawnLetterboxed) {
    test::ScopedMemoryConfig config;
    config->Write("/Defaults/CameraLink", true);
    FramePtr frame = NewFrame();
    MainFrame& f = *frame;

    OnCommandThread([&] { StreamSmallScene(f); });
    OnCommandThread([&] { f.PrepareRendering(); });
    EXPECT_TRUE(f.IsEnabled());
    EXPECT_TRUE(f.GetCameraLink()) << "read from the configuration when the scene is prepared";
    EXPECT_EQ(f.EyeHeight(), 70.0f);
    EXPECT_EQ(f.LightMapMeshSize(), 2.0f);

    const wxSize imageSize(f.Renderer()->image.width, f.Renderer()->image.height);
    const wxColour fill(10, 20, 30);
    wxBitmap bitmap(imageSize.x + 200, imageSize.y);
    PaintView(f, bitmap, fill);
    EXPECT_EQ(PaintedShare(bitmap, fill, wxRect(wxPoint(0, 0), bitmap.GetSize())), 0.0)
        << "nothing is drawn before the host's first render";

    OnCommandThread([&] { RenderFromHost(f); });
    ASSERT_TRUE(WaitUntilIdle(f));
    PaintView(f, bitmap, fill);
    // The statistics text stands at the top left of the panel, over the bar.
    const wxRect left(0, 30, 100, imageSize.y - 30), right(100 + imageSize.x, 0, 100, imageSize.y);
    EXPECT_EQ(PaintedShare(bitmap, fill, left), 0.0) << "bars beside the image are not painted";
    EXPECT_GT(PaintedShare(bitmap, fill, wxRect(0, 0, 100, 30)), 0.0) << "statistics text";
    EXPECT_EQ(PaintedShare(bitmap, fill, right), 0.0);
    EXPECT_GT(PaintedShare(bitmap, fill, wxRect(100, 0, imageSize.x, imageSize.y)), 0.9);

    // The image varies (floor, wall, sky) rather than being one colour.
    const wxImage drawn = bitmap.ConvertToImage();
    int minimum = 255, maximum = 0;
    for (int y = 0; y < imageSize.y; y += 4)
        for (int x = 100; x < 100 + imageSize.x; x += 4) {
            const int v = drawn.GetGreen(x, y);
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
    EXPECT_GT(maximum - minimum, 40);
}

TEST(MainFrame, StatusFieldsFollowTheCommandThread) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    MainFrame& f = *frame;
    OnCommandThread([&] {
        f.ShowMessage(L"Loading 3 of 7");
        f.SetProgress(0.55f);
    });
    ASSERT_TRUE(PumpUntil([&] { return f.GetStatusBar()->GetStatusText(0) == "Loading 3 of 7"; }));
    EXPECT_EQ(f.ProgressGauge()->GetValue(), 5);
    EXPECT_EQ(f.GetStatusBar()->GetStatusText(2), "Cam Height: 70.0\"");

    f.SetEyeHeight(50.5f);
    EXPECT_EQ(f.GetStatusBar()->GetStatusText(2), "Cam Height: 50.5\"");
}

TEST(MainFrame, ClosingStoresTheLayoutAndCameraLink) {
    test::ScopedMemoryConfig config;
    MainFrame* frame = new MainFrame(-1, 0);
    frame->SetSize(30, 40, 720, 400);
    ShowSmallScene(*frame);
    // Where a window manager placed and framed it, if there is one, once it has.
    Pump(0.3);
    const wxRect shown = frame->GetRect();
    // Closing while frames render: nothing may use the renderer after it is gone.
    EXPECT_TRUE(frame->Close(true));
    Pump(0.2);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(config->ReadLong("/Layouts/MainView/PosX", -1), shown.x);
    EXPECT_EQ(config->ReadLong("/Layouts/MainView/Width", -1), shown.width);
    EXPECT_TRUE(config->ReadBool("/Layouts/MainView/Visible", false));
    EXPECT_TRUE(config->HasEntry("/Layouts/MainView/Maximized"));
    EXPECT_TRUE(config->HasEntry("/Defaults/CameraLink"));
    EXPECT_EQ(g_mainFrame.load(), nullptr);
}

TEST(MainFrame, RendererFollowsTheSizeOnceItSettles) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    MainFrame& f = *frame;
    ShowSmallScene(f);
    ASSERT_TRUE(WaitUntilIdle(f));

    f.SetClientSize(720, 300);
    f.SetClientSize(730, 310);
    const wxSize client = f.GetClientSize();
    EXPECT_NE(f.Renderer()->image.width, client.x) << "not while sizes keep coming";
    ASSERT_TRUE(PumpUntil([&] { return f.Renderer()->image.width == client.x; }, 5.0));
    EXPECT_EQ(f.Renderer()->image.height, client.y);
}

// GTK repaints the whole view on every expose: a paint that drew nothing would
// show the panel's grey where the picture was.
TEST(MainFrame, ThePictureStaysWhileTheHostPreparesItsSceneAgain) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    MainFrame& f = *frame;
    ShowSmallScene(f);
    ASSERT_TRUE(WaitUntilIdle(f));
    const wxColour fill(10, 20, 30);
    wxBitmap bitmap(f.Renderer()->image.width, f.Renderer()->image.height);
    auto paintedShare = [&] {
        PaintView(f, bitmap, fill);
        return PaintedShare(bitmap, fill, wxRect(wxPoint(0, 0), bitmap.GetSize()));
    };
    ASSERT_GT(paintedShare(), 0.9);
    OnCommandThread([&] { f.PrepareRendering(); });
    EXPECT_GT(paintedShare(), 0.9) << "until the host renders the new scene";
}

// The end of a pass reaches the GUI thread as a post, taken up between two events:
// what came meanwhile decides what it shows. After a resize (whose image is cleared
// until its next pass), while a job holds the renderer (whose frames are the job's)
// and after a Reload (whose renderer has no picture yet) the picture on show stays.
TEST(MainFrame, APassPostedBeforeAResizeAJobOrAReloadLeavesThePictureOnShow) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    MainFrame& f = *frame;
    ShowSmallScene(f);
    ASSERT_TRUE(WaitUntilIdle(f));
    wxTheApp->ProcessPendingEvents();
    const auto wall = [](const wxImage& v) { return MeanViewColour(v, 0.45, 0.35, 0.55, 0.5); };
    const Colour shown = wall(ViewShown(f));
    const auto stillShown = [&] { return ColourDistance(wall(ViewShown(f)), shown) < 3.0; };
    // A pass ends while the GUI thread runs no events: its post waits.
    const auto passWaits = [&] {
        ASSERT_TRUE(f.Renderer()->Rerender(RenderMode::Quick));
        ASSERT_TRUE(f.Renderer()->idleEvent.WaitFor(std::chrono::seconds(30)));
    };

    passWaits();
    RaytraceImpl& renderer = *f.Renderer();
    ASSERT_TRUE(renderer.Resize(static_cast<unsigned>(renderer.image.width),
                                static_cast<unsigned>(renderer.image.height), -1));
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(stillShown()) << "not the image the resize cleared";

    passWaits();
    JobLease lease = f.Runner().Lease(RendererJob::Capture);
    ASSERT_TRUE(lease);
    const float eye[3] = {0, -400, 70}, away[3] = {0, -1, 0}, up[3] = {0, 0, 1}, pivot[3] = {0, 0, 0};
    ASSERT_TRUE(renderer.RequestRender(eye, away, up, 0.8f, pivot, RenderMode::Quick, 1));
    ASSERT_TRUE(renderer.idleEvent.WaitFor(std::chrono::seconds(30)));
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(stillShown()) << "not the job's frame";
    lease = JobLease();
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(stillShown()) << "until the view's camera is rendered again";
    ASSERT_TRUE(WaitUntilIdle(f));
    EXPECT_TRUE(PumpUntil(stillShown));

    passWaits();
    EXPECT_TRUE(ClickTool(f, kCmdReload));
    // A new renderer, with no frame of its own yet; it may stand where the old one
    // stood, so its address tells nothing.
    ASSERT_NE(f.Renderer(), nullptr);
    ASSERT_EQ(f.Renderer()->LastFinishedFrame(), 0u);
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(stillShown()) << "the old renderer's pass is not the new one's";
}

TEST(MainFrame, NoStatisticsTextWhenSwitchedOff) {
    test::ScopedMemoryConfig config;
    config->Write("/Defaults/Rendering/ShowStatistics", false);
    FramePtr frame = NewFrame();
    MainFrame& f = *frame;
    ShowSmallScene(f);
    ASSERT_TRUE(WaitUntilIdle(f));
    const wxColour fill(10, 20, 30);
    wxBitmap bitmap(f.Renderer()->image.width + 200, f.Renderer()->image.height);
    PaintView(f, bitmap, fill);
    EXPECT_EQ(PaintedShare(bitmap, fill, wxRect(0, 0, 100, bitmap.GetHeight())), 0.0);
}

TEST(MainFrame, OnlyTheEyeHeightFieldOpensThePopUp) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    int opened = 0;
    frame->GetPanels().showEyeHeightPopUp = [&](const wxPoint&) { ++opened; };
    wxStatusBar* status = frame->GetStatusBar();
    for (int field = 0; field < 4; ++field) {
        wxRect rect;
        ASSERT_TRUE(status->GetFieldRect(field, rect));
        wxMouseEvent click(wxEVT_LEFT_DOWN);
        click.SetPosition(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
        click.SetEventObject(status);
        status->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(opened, field == 2 ? 1 : 0) << "field " << field;
        opened = 0;
    }
}

TEST(MainFrame, BackgroundIsErasedOnlyUntilTheHostsFirstRender) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    MainFrame& f = *frame;
    auto erase = [&] {
        wxEraseEvent event(f.DrawingPanel()->GetId(), nullptr);
        event.SetEventObject(f.DrawingPanel());
        return f.DrawingPanel()->GetEventHandler()->ProcessEvent(event);
    };
    EXPECT_FALSE(erase()) << "the default erase runs";
    ShowSmallScene(f);
    EXPECT_TRUE(erase()) << "swallowed: the image stays under repaints";
    ASSERT_TRUE(WaitUntilIdle(f));
}

TEST(MainFrame, StatusMessagesWaitWhileTheFrameIsHidden) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    MainFrame& f = *frame;
    Pump(0.3);  // the window system maps the new frame first
    f.Hide();
    OnCommandThread([&] { f.ShowMessage(L"hidden"); });
    Pump(0.2);
    EXPECT_NE(f.GetStatusBar()->GetStatusText(0), "hidden");
    f.Show();
    OnCommandThread([&] { f.ShowMessage(L"shown"); });
    EXPECT_TRUE(PumpUntil([&] { return f.GetStatusBar()->GetStatusText(0) == "shown"; }));
}

TEST(MainFrame, SunTimeAndDateInTheStatusBar) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    MainFrame& f = *frame;
    // 14:30 on 3 July, as the host's shadow settings give it.
    OnCommandThread([&] { f.SetBackgroundSettings(0.3f, 47.4f, 8.5f, 2026, 7, 3, 14, 30, 0, 1.0f); });
    EXPECT_EQ(f.Sky()->latitude, 47.4f);
    EXPECT_EQ(f.Sky()->northAngle, 0.3f);
    EXPECT_EQ(f.Sky()->timeZone, 1.0f);
    EXPECT_TRUE(f.Sky()->backgroundDirty);
    f.UpdateStatusBar();
    EXPECT_EQ(f.GetStatusBar()->GetStatusText(1), "14:30 7/3");
}

TEST(MainFrame, ModelWithoutStoredParametersGetsTheDefaultBackground) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    MainFrame& f = *frame;
    f.Sky()->backgroundId = 8;
    f.Sky()->cubeMapIndex = 3;
    OnCommandThread([&] { StreamSmallScene(f); });
    OnCommandThread([&] { f.PrepareRendering(); });
    EXPECT_EQ(f.Sky()->backgroundId, 2);
    // -1 ("none chosen") becomes the default folder when the scene is finished.
    EXPECT_NE(f.Sky()->cubeMapIndex, 3);
    EXPECT_EQ(f.Renderer()->gamma, 1.0f) << "the renderer keeps its own";
    EXPECT_EQ(f.Renderer()->sunFactor, 1.0f);
}

// The host sends its model again, edited (the floor's material red, the wall's mesh
// left out): the view shows the new model, in a renderer of its own as after the
// viewer's Reload, and the old picture until the new one is rendered. A prepare
// with nothing streamed since keeps the model shown.
TEST(MainFrame, AModelTheHostSendsAgainReplacesTheShownOne) {
    test::ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    MainFrame& f = *frame;
    ShowSmallScene(f);
    ASSERT_TRUE(WaitUntilIdle(f));
    const RaytraceImpl* first = f.Renderer();
    const wxImage before = ViewShown(f);
    const auto wall = [](const wxImage& v) { return MeanViewColour(v, 0.45, 0.35, 0.55, 0.5); };
    const auto floor = [](const wxImage& v) { return MeanViewColour(v, 0.3, 0.85, 0.7, 0.95); };
    ASSERT_FALSE(IsRed(floor(before)));

    OnCommandThread([&] { StreamChangedScene(f); });
    EXPECT_EQ(f.Renderer(), first) << "the shown model stays while the new one streams in";
    OnCommandThread([&] { f.PrepareRendering(); });
    EXPECT_NE(f.Renderer(), first);
    EXPECT_TRUE(f.IsEnabled());
    EXPECT_LT(ColourDistance(wall(ViewShown(f)), wall(before)), 3.0) << "the old picture until the host's camera";
    OnCommandThread([&] { RenderFromHost(f); });
    ASSERT_TRUE(WaitUntilIdle(f));
    const wxImage after = ViewShown(f);
    EXPECT_TRUE(IsRed(floor(after))) << "the floor's new colour";
    EXPECT_GT(ColourDistance(wall(after), wall(before)), 30.0) << "the wall is gone";

    const RaytraceImpl* second = f.Renderer();
    OnCommandThread([&] { f.PrepareRendering(); });
    OnCommandThread([&] { RenderFromHost(f); });
    ASSERT_TRUE(WaitUntilIdle(f));
    EXPECT_EQ(f.Renderer(), second);
    EXPECT_TRUE(IsRed(floor(ViewShown(f))));
}
