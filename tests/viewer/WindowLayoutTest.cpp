/*
 * Tests the window-layout helpers on bare wxFrames. Each test that stores settings opens its own
 * test::ScopedMemoryConfig and writes its values under kPrefix before calling RestoreWindowLayout,
 * SaveWindowLayout or SaveWindowLayoutMaximized. Restoring is checked for the default rectangle
 * and visibility, for applying stored values, and for falling back when stored values are too
 * small or off every display. The pure functions PlaceInWorkArea, PlaceBeside and
 * DpiScaledPointSize are checked against worked tables. The remaining tests cover scaling fonts
 * and sizes for pixel density and switching the working directory.
 */
#include "viewer/WindowLayout.h"

#include "WxTestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <wx/dcclient.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <memory>

using namespace vl;

namespace {

struct FrameCloser {
    // wx top-level windows are destroyed with Destroy rather than delete, which defers the
    // deletion until pending events are handled.
    void operator()(wxFrame* frame) const { frame->Destroy(); }
};
using FramePtr = std::unique_ptr<wxFrame, FrameCloser>;

FramePtr NewFrame() {
    // Each test starts from a 200 x 150 frame with no parent.
    return FramePtr(new wxFrame(nullptr, wxID_ANY, "layout", wxDefaultPosition, wxSize(200, 150)));
}

// Every stored key in these tests is this prefix followed by a name such as "PosX" or "Visible".
const wxString kPrefix = "/Layouts/Test/";

}  // namespace

TEST(WindowLayout, NothingStoredGivesTheDefaults) {
    test::ScopedMemoryConfig config;
    for (bool visible : {false, true}) {
        FramePtr frame = NewFrame();
        // With nothing stored, the default rectangle is applied and the visibility follows the
        // last argument, for both values of it.
        RestoreWindowLayout(kPrefix, wxRect(500, 389, 279, 345), wxSize(-1, -1), frame.get(), visible);
        EXPECT_EQ(frame->GetRect(), wxRect(500, 389, 279, 345));
        EXPECT_EQ(frame->IsShown(), visible);
    }
}

TEST(WindowLayout, StoredValuesAreApplied) {
    test::ScopedMemoryConfig config;
    config->Write(kPrefix + "PosX", 40);
    config->Write(kPrefix + "PosY", 30);
    config->Write(kPrefix + "Width", 420);
    config->Write(kPrefix + "Height", 310);
    config->Write(kPrefix + "Visible", true);
    FramePtr frame = NewFrame();
    // The stored Visible value of true overrides the default of false.
    RestoreWindowLayout(kPrefix, wxRect(0, 0, 640, 480), wxSize(-1, -1), frame.get(), false);
    EXPECT_EQ(frame->GetRect(), wxRect(40, 30, 420, 310));
    EXPECT_TRUE(frame->IsShown());
}

TEST(WindowLayout, TooSmallInOneDirectionResetsBoth) {
    test::ScopedMemoryConfig config;
    config->Write(kPrefix + "PosX", 10);
    config->Write(kPrefix + "PosY", 10);
    config->Write(kPrefix + "Width", 100);
    config->Write(kPrefix + "Height", 900);
    FramePtr frame = NewFrame();
    // The width of 100 is below the minimum width of 300, so both dimensions fall back to the
    // minimum size of 300 x 200, even though the stored height of 900 would meet its own minimum.
    RestoreWindowLayout(kPrefix, wxRect(0, 0, 640, 480), wxSize(300, 200), frame.get(), false);
    EXPECT_EQ(frame->GetSize(), wxSize(300, 200));
}

// A window left on a display that is gone (minimised on another system, or on a
// second screen since unplugged) comes back at its default place, open or closed
// as it was left.
TEST(WindowLayout, PositionOnNoDisplayGivesTheDefaultRectangleAndTheStoredVisibility) {
    struct Case {
        const char* stored;  // nullptr: nothing stored
        bool defaultVisible;
        bool shownBefore;
        bool shown;
    };
    // A stored "1" shows the frame and a stored "0" hides it. With nothing stored, the default
    // visibility decides. Whether the frame was shown before does not change the outcome.
    const Case cases[] = {
        {"1", false, false, true},     {"0", true, true, false},  {"0", false, true, false},
        {nullptr, true, false, true}, {nullptr, false, true, false},
    };
    for (const Case& c : cases) {
        test::ScopedMemoryConfig config;
        // Both coordinates are placed far off any display, so only the stored visibility can
        // survive the restore.
        config->Write(kPrefix + "PosX", -32000);
        config->Write(kPrefix + "PosY", -32000);
        if (c.stored) config->Write(kPrefix + "Visible", wxString(c.stored));
        FramePtr frame = NewFrame();
        frame->Show(c.shownBefore);
        RestoreWindowLayout(kPrefix, wxRect(20, 10, 640, 480), wxSize(-1, -1), frame.get(), c.defaultVisible);
        EXPECT_EQ(frame->GetRect(), wxRect(20, 10, 640, 480)) << (c.stored ? c.stored : "none");
        EXPECT_EQ(frame->IsShown(), c.shown) << (c.stored ? c.stored : "none") << " default " << c.defaultVisible;
    }
}

TEST(WindowLayout, SaveThenRestoreRoundTrips) {
    test::ScopedMemoryConfig config;
    {
        FramePtr frame = NewFrame();
        frame->SetSize(60, 70, 500, 400);
        frame->Show();
        // Save is called while the frame is alive; the block's end destroys the frame before the
        // stored values are read back.
        SaveWindowLayoutMaximized(kPrefix, frame.get());
    }
    EXPECT_EQ(config->ReadLong(kPrefix + "PosX", -1), 60);
    EXPECT_EQ(config->ReadLong(kPrefix + "Width", -1), 500);
    EXPECT_TRUE(config->ReadBool(kPrefix + "Visible", false));
    EXPECT_TRUE(config->HasEntry(kPrefix + "Maximized"));
    // The key exists and holds false, since the frame was never maximized; the default of true
    // would make a missing key fail this line.
    EXPECT_FALSE(config->ReadBool(kPrefix + "Maximized", true));

    FramePtr restored = NewFrame();
    RestoreWindowLayout(kPrefix, wxRect(0, 0, 640, 480), wxSize(-1, -1), restored.get(), false);
    EXPECT_EQ(restored->GetRect(), wxRect(60, 70, 500, 400));
    EXPECT_TRUE(restored->IsShown());

    // Clearing the store first means that any Maximized entry found afterwards could only come
    // from SaveWindowLayout.
    config->DeleteAll();
    SaveWindowLayout(kPrefix, restored.get());
    EXPECT_FALSE(config->HasEntry(kPrefix + "Maximized")) << "only the maximized variant writes it";
}

TEST(WindowLayout, TheClientSizeIsKeptBesideTheOuterOne) {
    test::ScopedMemoryConfig config;
    {
        FramePtr frame = NewFrame();
        frame->SetSize(60, 70, 500, 400);
        SaveWindowLayout(kPrefix, frame.get());
        // Save stores the client size next to the outer one, and both are read back from the frame
        // as it stands.
        EXPECT_EQ(config->ReadLong(kPrefix + "ClientWidth", -1), frame->GetClientSize().x);
        EXPECT_EQ(config->ReadLong(kPrefix + "ClientHeight", -1), frame->GetClientSize().y);
    }
    // Stored under a window manager whose frame adds 2 x 25: the client size comes
    // back, and the manager's frame (none on this display) grows around it.
    config->Write(kPrefix + "ClientWidth", 498);
    // These overwrite the client size just saved; the outer 500 x 400 at 60,70 stays stored.
    config->Write(kPrefix + "ClientHeight", 375);
    FramePtr restored = NewFrame();
    RestoreWindowLayout(kPrefix, wxRect(0, 0, 640, 480), wxSize(-1, -1), restored.get(), true);
    EXPECT_EQ(restored->GetPosition(), wxPoint(60, 70));
    // The stored client size wins over the outer one here, so the frame grows around 498 x 375.
    EXPECT_EQ(restored->GetClientSize(), wxSize(498, 375));
    // A stored client size that does not fit the restored outer one is left aside.
    config->Write(kPrefix + "ClientWidth", 5000);
    FramePtr other = NewFrame();
    RestoreWindowLayout(kPrefix, wxRect(0, 0, 640, 480), wxSize(-1, -1), other.get(), true);
    // A client width of 5000 cannot fit inside the stored outer width of 500, so the outer 500 x
    // 400 is applied instead.
    EXPECT_EQ(other->GetSize(), wxSize(500, 400));
}

TEST(WindowLayout, AWindowKeepsTheSizeItsContentNeeds) {
    FramePtr frame = NewFrame();
    frame->SetSize(100, 80);
    // A window manager's title bar takes part of the 80 (none on a bare display).
    const int clientHeight = frame->GetClientSize().y;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* label = new wxStaticText(frame.get(), wxID_ANY, "A label longer than a hundred pixels of width");
    sizer->Add(label, 0, wxALL, 10);
    frame->SetSizer(sizer);
    // Grows the frame to the sizer's minimum size and keeps it from being made smaller afterwards.
    KeepContentWhole(frame.get());
    const wxSize need = sizer->GetMinSize();
    EXPECT_GE(frame->GetClientSize().x, need.x) << "grown to its content";
    // Height keeps whichever is larger, the client height the frame already had or what the
    // content needs.
    EXPECT_EQ(frame->GetClientSize().y, std::max(clientHeight, need.y)) << "a larger size is kept";
    frame->SetSize(50, 50);
    EXPECT_GE(frame->GetClientSize().x, need.x) << "and no smaller after";
    EXPECT_GE(frame->GetClientSize().y, need.y);
    // Sizes larger than the content's need are applied exactly.
    frame->SetSize(700, 500);
    EXPECT_EQ(frame->GetSize(), wxSize(700, 500)) << "larger is the user's";
}

TEST(WindowLayout, AWindowIsPlacedInsideTheWorkArea) {
    // A work area below a panel of 30 pixels on the left, 1024 x 768 screen.
    const wxRect area(30, 0, 994, 768);
    const struct {
        const char* what;
        wxRect window;
        wxRect expected;
    } cases[] = {
        {"inside stays", wxRect(100, 50, 400, 300), wxRect(100, 50, 400, 300)},
        {"filling the area stays", area, area},
        {"below the bottom moves up", wxRect(500, 389, 413, 523), wxRect(500, 245, 413, 523)},
        {"past the right edge moves left", wxRect(900, 20, 413, 523), wxRect(611, 20, 413, 523)},
        {"past both moves in both", wxRect(1000, 700, 300, 200), wxRect(724, 568, 300, 200)},
        {"under the panel moves right", wxRect(0, 0, 640, 480), wxRect(30, 0, 640, 480)},
        {"above the top moves down", wxRect(100, -40, 400, 300), wxRect(100, 0, 400, 300)},
        {"too tall is the area's height", wxRect(200, 100, 400, 900), wxRect(200, 0, 400, 768)},
        {"too large is the area", wxRect(-50, -50, 1600, 1000), area},
    };
    // Worked cases: a window at y 389 that is 523 high must end by 768, so it moves to y 245. A
    // window at x 900 that is 413 wide must end by 1024, so it moves to x 611. A window at
    // 1000,700 of 300 x 200 moves to 724,568. Sizes larger than the area are clipped to it.
    for (const auto& c : cases) EXPECT_EQ(PlaceInWorkArea(c.window, area), c.expected) << c.what;
    // An empty area leaves the rectangle unchanged.
    EXPECT_EQ(PlaceInWorkArea(wxRect(5, 5, 50, 50), wxRect()), wxRect(5, 5, 50, 50)) << "no area, no change";
}

TEST(WindowLayout, AWindowGoesBesideAnotherWhereTheAreaHasRoom) {
    // The presets panel's frame where it opens by default; the lighting panel's size.
    const wxRect presets(500, 100, 379, 314);
    const wxSize lighting(413, 523);
    const struct {
        const char* what;
        wxRect area;
        std::optional<wxRect> expected;
    } cases[] = {
        {"below, on a tall screen", wxRect(0, 0, 1280, 1024), wxRect(500, 414, 413, 523)},
        {"left, where neither below nor right fits", wxRect(0, 0, 1024, 768), wxRect(87, 100, 413, 523)},
        {"right, moved up along the edge into the area", wxRect(0, 0, 1600, 600), wxRect(879, 77, 413, 523)},
        {"left, moved up along the edge", wxRect(0, 0, 800, 600), wxRect(87, 77, 413, 523)},
        {"nowhere on a screen lower than the window", wxRect(0, 0, 1600, 500), std::nullopt},
    };
    // Below puts the window at 500,414. Left puts it at x 500 - 413 = 87. On a screen 600 high,
    // 523 + 77 = 600, so y moves up from 100 to 77. On a screen 500 high, a window 523 high fits
    // nowhere.
    for (const auto& c : cases) EXPECT_EQ(PlaceBeside(lighting, presets, c.area), c.expected) << c.what;
    // The window can go neither below, left nor right of the other; above, it ends at the other's
    // top of 60, which puts it at y 10.
    EXPECT_EQ(PlaceBeside(wxSize(100, 50), wxRect(0, 60, 100, 100), wxRect(0, 0, 100, 160)), wxRect(0, 10, 100, 50))
        << "above, the last side tried";
}

TEST(WindowLayout, PointSizesScaleJustBelowTheExactProduct) {
    const struct {
        int points;
        double factor;
        int expected;
    } cases[] = {{9, 1.25, 11}, {8, 1.25, 9}, {9, 1.5, 13}, {7, 1.0, 6}, {10, 2.0, 19}};
    for (const auto& c : cases) EXPECT_EQ(DpiScaledPointSize(c.points, c.factor), c.expected) << c.points;
}

TEST(WindowLayout, ScalingForDensity) {
    // Builds a frame with a 9-point underlined font that contains a panel and a label with 8-point
    // fonts, so scaling can be seen on children and grandchildren.
    auto build = [] {
        FramePtr frame = NewFrame();
        frame->SetSize(400, 300);
        wxFont font = frame->GetFont();
        font.SetPointSize(9);
        font.SetUnderlined(true);
        frame->SetFont(font);
        auto* panel = new wxPanel(frame.get());
        auto* label = new wxStaticText(panel, wxID_ANY, "x");
        font.SetPointSize(8);
        panel->SetFont(font);
        label->SetFont(font);
        return std::make_tuple(std::move(frame), panel, label);
    };
    {
        auto [frame, panel, label] = build();
        // At 120 dpi the factor is 1.25: 9 becomes 11, 8 becomes 9, the underline is dropped, and
        // 400 x 300 becomes 500 x 375.
        ScaleWindowForPixelDensity(frame.get(), false, 120);
        EXPECT_EQ(frame->GetFont().GetPointSize(), 11);
        EXPECT_FALSE(frame->GetFont().GetUnderlined());
        EXPECT_EQ(panel->GetFont().GetPointSize(), 9);
        EXPECT_EQ(label->GetFont().GetPointSize(), 9) << "grandchildren too";
        EXPECT_FALSE(label->GetFont().GetUnderlined());
        EXPECT_EQ(frame->GetSize(), wxSize(500, 375));
    }
    {
        auto [frame, panel, label] = build();
        // With true, the fonts scale by 1.5 (9 to 13, and the exact 12 to 11) while the frame's
        // size stays as it was.
        ScaleWindowForPixelDensity(frame.get(), true, 144);
        EXPECT_EQ(frame->GetFont().GetPointSize(), 13);
        EXPECT_EQ(label->GetFont().GetPointSize(), 11);
        EXPECT_EQ(frame->GetSize(), wxSize(400, 300)) << "size kept";
    }
    {
        auto [frame, panel, label] = build();
        ScaleWindowForPixelDensity(frame.get(), false, 96);
        EXPECT_EQ(frame->GetFont().GetPointSize(), 9);
        EXPECT_TRUE(frame->GetFont().GetUnderlined()) << "nothing at all changes at 96";
        EXPECT_EQ(frame->GetSize(), wxSize(400, 300));
    }
}

TEST(WindowLayout, TestDisplayRunsAt96Dpi) {
    FramePtr frame = NewFrame();
    frame->SetSize(400, 300);
    const int points = frame->GetFont().GetPointSize();
    wxClientDC dc(frame.get());
    // The other tests assume this density; at 96 dpi, ScaleWindowForDpi must leave the size and
    // font as they are.
    EXPECT_EQ(dc.GetPPI().x, 96) << "start Xvfb with -dpi 96";
    ScaleWindowForDpi(frame.get(), false);
    EXPECT_EQ(frame->GetSize(), wxSize(400, 300));
    EXPECT_EQ(frame->GetFont().GetPointSize(), points);
}

TEST(WindowLayout, WorkingDirectorySwitchesToTheProgramAndBack) {
    const wxString start = wxGetCwd();
    // Returns the directory it left, which RestoreWorkingDir then switches back to.
    const wxString previous = SetWorkingDirToExeDir();
    EXPECT_EQ(previous, start);
    EXPECT_EQ(wxGetCwd(), wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
    RestoreWorkingDir(previous);
    EXPECT_EQ(wxGetCwd(), start);
}
