/*
 * Checks the generated main-frame form class on its own. A subclass overrides every virtual
 * handler of _MainFrame so that each one records a slot number. A table of synthetic events is
 * then pushed through the event handlers of the frame, its drawing panel or its status bar, and
 * each row is checked for the exact slots it reaches. The subclass's constructor flag decides
 * whether each handler lets the event go on, which is how one test tells a single connection from
 * a doubled one. Other tests read the menu bar, toolbar, panel and status bar through the
 * subclass's accessors and compare names, kinds, labels, help texts and order with fixed tables,
 * and the last one pumps the event loop until a real paint event arrives.
 */
#include "viewer/forms/_MainFrame.h"

#include "WxTestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace vl;

namespace {

// Records which handler slot (1-based, in the base's order) each event reached.
class RecordingFrame : public _MainFrame {
public:
    // The base is built with no parent window; letContinue decides, for every handler at once,
    // whether an event goes on to later handlers after it is recorded.
    explicit RecordingFrame(bool letContinue) : _MainFrame(nullptr), letContinue_(letContinue) {}
    // Slot numbers in arrival order; the tests clear it before a delivery and compare it whole, so
    // a handler that runs twice shows as a repeated number.
    std::vector<int> hits;

    // These accessors expose the base's protected controls so the tests can reach the widgets the
    // form built.
    wxMenuBar* MenuBar() const { return m_menubar; }
    wxToolBar* ToolBar() const { return m_toolBar; }
    wxPanel* Panel() const { return m_panel; }
    wxStatusBar* StatusBar() const { return m_statusBar; }

private:
    bool letContinue_;
    // Every override funnels here. Skip(false) marks the event handled, so processing stops after
    // this handler; Skip(true) lets wxWidgets keep searching, so a second connection for the same
    // event and id also runs and records its slot again.
    void Hit(wxEvent& event, int slot) {
        hits.push_back(slot);
        event.Skip(letContinue_);
    }
    // Slots number the overrides 1 to 43 in declaration order; the Deliveries table and the seen
    // vector in the first test depend on that numbering, so a new override needs the next free
    // slot and a matching table row.
    void OnClose(wxCloseEvent& e) override { Hit(e, 1); }
    void OnSize(wxSizeEvent& e) override { Hit(e, 2); }
    void OnNavigationMode(wxCommandEvent& e) override { Hit(e, 3); }
    void OnUpdateNavigationMode(wxUpdateUIEvent& e) override { Hit(e, 4); }
    void OnResetCameraRoll(wxCommandEvent& e) override { Hit(e, 5); }
    void OnUpdateResetCameraRoll(wxUpdateUIEvent& e) override { Hit(e, 6); }
    void OnPreferences(wxCommandEvent& e) override { Hit(e, 7); }
    void OnUpdatePreferences(wxUpdateUIEvent& e) override { Hit(e, 8); }
    void OnExportEmbreeXml(wxCommandEvent& e) override { Hit(e, 9); }
    void OnUpdateExportEmbreeXml(wxUpdateUIEvent& e) override { Hit(e, 10); }
    void OnTogglePresetsPanel(wxCommandEvent& e) override { Hit(e, 11); }
    void OnUpdateTogglePresetsPanel(wxUpdateUIEvent& e) override { Hit(e, 12); }
    void OnToggleCameraLink(wxCommandEvent& e) override { Hit(e, 13); }
    void OnUpdateToggleCameraLink(wxUpdateUIEvent& e) override { Hit(e, 14); }
    void OnSyncCamera(wxCommandEvent& e) override { Hit(e, 15); }
    void OnUpdateSyncCamera(wxUpdateUIEvent& e) override { Hit(e, 16); }
    void OnToggleShading(wxCommandEvent& e) override { Hit(e, 17); }
    void OnUpdateToggleShading(wxUpdateUIEvent& e) override { Hit(e, 18); }
    void OnToggleLightMap(wxCommandEvent& e) override { Hit(e, 19); }
    void OnUpdateToggleLightMap(wxUpdateUIEvent& e) override { Hit(e, 20); }
    void OnToggleLightPanel(wxCommandEvent& e) override { Hit(e, 21); }
    void OnUpdateToggleLightPanel(wxUpdateUIEvent& e) override { Hit(e, 22); }
    void OnBackgroundSettings(wxCommandEvent& e) override { Hit(e, 23); }
    void OnUpdateBackgroundSettings(wxUpdateUIEvent& e) override { Hit(e, 24); }
    void OnCaptureImage(wxCommandEvent& e) override { Hit(e, 25); }
    void OnUpdateCaptureImage(wxUpdateUIEvent& e) override { Hit(e, 26); }
    void OnCreateLightMap(wxCommandEvent& e) override { Hit(e, 27); }
    void OnUpdateCreateLightMap(wxUpdateUIEvent& e) override { Hit(e, 28); }
    void OnReload(wxCommandEvent& e) override { Hit(e, 29); }
    void OnUpdateReload(wxUpdateUIEvent& e) override { Hit(e, 30); }
    void OnEraseBackground(wxEraseEvent& e) override { Hit(e, 31); }
    void OnKeyDown(wxKeyEvent& e) override { Hit(e, 32); }
    void OnKeyUp(wxKeyEvent& e) override { Hit(e, 33); }
    void OnLeftDown(wxMouseEvent& e) override { Hit(e, 34); }
    void OnLeftUp(wxMouseEvent& e) override { Hit(e, 35); }
    void OnMiddleDown(wxMouseEvent& e) override { Hit(e, 36); }
    void OnMiddleUp(wxMouseEvent& e) override { Hit(e, 37); }
    void OnMotion(wxMouseEvent& e) override { Hit(e, 38); }
    void OnMouseWheel(wxMouseEvent& e) override { Hit(e, 39); }
    // No Deliveries row produces slot 40; PanelPaintReachesItsHandler checks it with a real paint
    // event instead.
    void OnPaintView(wxPaintEvent& e) override { Hit(e, 40); }
    void OnRightDown(wxMouseEvent& e) override { Hit(e, 41); }
    void OnRightUp(wxMouseEvent& e) override { Hit(e, 42); }
    void OnStatusBarLeftDown(wxMouseEvent& e) override { Hit(e, 43); }
};

// Picks the receiving window: the frame itself, the drawing panel returned by Panel(), or the
// status bar.
enum class Target { Frame, Panel, StatusBar };

// One row of the delivery table: a label printed when an expectation fails, the receiving window,
// a factory that builds a fresh heap event on each call, and the exact slot list the delivery must
// produce.
struct Delivery {
    const char* what;
    Target target;
    std::function<wxEvent*()> make;
    std::vector<int> slots;
};

// Helpers for the table's factories; each returns a new event, which Deliver then owns.
wxEvent* Command(int id) { return new wxCommandEvent(wxEVT_MENU, id); }
wxEvent* UpdateUI(int id) { return new wxUpdateUIEvent(id); }
wxEvent* Mouse(wxEventType type) { return new wxMouseEvent(type); }

// Built once, on the first call, as a function-local static. Several rows expect the same slot:
// both navigation-mode commands reach slot 3 and their update-UI events reach slot 4, and the
// ambient-occlusion and LEM tools share slots 17 and 18. The "left down" and "status bar left
// down" rows send the same event type to different targets and expect 34 and 43, so each mouse
// handler must be bound to its own window only.
const std::vector<Delivery>& Deliveries() {
    static const std::vector<Delivery> table = {
        {"close", Target::Frame, [] { return new wxCloseEvent(wxEVT_CLOSE_WINDOW); }, {1}},
        {"size", Target::Frame, [] { return new wxSizeEvent(wxSize(500, 400)); }, {2}},
        {"menu 1000", Target::Frame, [] { return Command(kCmdFlyMode); }, {3}},
        {"menu 1001", Target::Frame, [] { return Command(kCmdWalkMode); }, {3}},
        {"update 1000", Target::Frame, [] { return UpdateUI(kCmdFlyMode); }, {4}},
        {"update 1001", Target::Frame, [] { return UpdateUI(kCmdWalkMode); }, {4}},
        {"menu 1002", Target::Frame, [] { return Command(kCmdResetCameraRoll); }, {5}},
        {"update 1002", Target::Frame, [] { return UpdateUI(kCmdResetCameraRoll); }, {6}},
        {"menu 1003", Target::Frame, [] { return Command(kCmdPreferences); }, {7}},
        {"update 1003", Target::Frame, [] { return UpdateUI(kCmdPreferences); }, {8}},
        {"menu 1004", Target::Frame, [] { return Command(kCmdExportEmbreeXml); }, {9}},
        {"update 1004", Target::Frame, [] { return UpdateUI(kCmdExportEmbreeXml); }, {10}},
        {"menu 1005", Target::Frame, [] { return Command(kCmdPresetsPanel); }, {11}},
        {"update 1005", Target::Frame, [] { return UpdateUI(kCmdPresetsPanel); }, {12}},
        {"tool 1007", Target::Frame, [] { return Command(kCmdCameraLink); }, {13}},
        {"update 1007", Target::Frame, [] { return UpdateUI(kCmdCameraLink); }, {14}},
        {"tool 1008", Target::Frame, [] { return Command(kCmdSyncCamera); }, {15}},
        {"update 1008", Target::Frame, [] { return UpdateUI(kCmdSyncCamera); }, {16}},
        {"tool 1009", Target::Frame, [] { return Command(kCmdAmbientOcclusion); }, {17}},
        {"tool 1010", Target::Frame, [] { return Command(kCmdLem); }, {17}},
        {"update 1009", Target::Frame, [] { return UpdateUI(kCmdAmbientOcclusion); }, {18}},
        {"update 1010", Target::Frame, [] { return UpdateUI(kCmdLem); }, {18}},
        {"tool 1011", Target::Frame, [] { return Command(kCmdLightMap); }, {19}},
        {"update 1011", Target::Frame, [] { return UpdateUI(kCmdLightMap); }, {20}},
        {"menu/tool 1006", Target::Frame, [] { return Command(kCmdLightPanel); }, {21}},
        {"update 1006", Target::Frame, [] { return UpdateUI(kCmdLightPanel); }, {22}},
        {"tool 1012", Target::Frame, [] { return Command(kCmdBackground); }, {23}},
        {"update 1012", Target::Frame, [] { return UpdateUI(kCmdBackground); }, {24}},
        {"tool 1013", Target::Frame, [] { return Command(kCmdCapture); }, {25}},
        {"update 1013", Target::Frame, [] { return UpdateUI(kCmdCapture); }, {26}},
        {"tool 1014", Target::Frame, [] { return Command(kCmdCreateLightMap); }, {27}},
        {"update 1014", Target::Frame, [] { return UpdateUI(kCmdCreateLightMap); }, {28}},
        {"tool 1015", Target::Frame, [] { return Command(kCmdReload); }, {29}},
        {"update 1015", Target::Frame, [] { return UpdateUI(kCmdReload); }, {30}},
        {"erase", Target::Panel, [] { return new wxEraseEvent(wxID_ANY, nullptr); }, {31}},
        {"key down", Target::Panel, [] { return new wxKeyEvent(wxEVT_KEY_DOWN); }, {32}},
        {"key up", Target::Panel, [] { return new wxKeyEvent(wxEVT_KEY_UP); }, {33}},
        {"left down", Target::Panel, [] { return Mouse(wxEVT_LEFT_DOWN); }, {34}},
        {"left up", Target::Panel, [] { return Mouse(wxEVT_LEFT_UP); }, {35}},
        {"middle down", Target::Panel, [] { return Mouse(wxEVT_MIDDLE_DOWN); }, {36}},
        {"middle up", Target::Panel, [] { return Mouse(wxEVT_MIDDLE_UP); }, {37}},
        {"motion", Target::Panel, [] { return Mouse(wxEVT_MOTION); }, {38}},
        {"wheel", Target::Panel, [] { return Mouse(wxEVT_MOUSEWHEEL); }, {39}},
        {"right down", Target::Panel, [] { return Mouse(wxEVT_RIGHT_DOWN); }, {41}},
        {"right up", Target::Panel, [] { return Mouse(wxEVT_RIGHT_UP); }, {42}},
        {"status bar left down", Target::StatusBar, [] { return Mouse(wxEVT_LEFT_DOWN); }, {43}},
    };
    return table;
}

// Sends one row's event the way its window would receive it; the result is read afterwards from
// frame->hits.
void Deliver(RecordingFrame* frame, const Delivery& d) {
    // ProcessEvent below handles the event synchronously, so the unique_ptr can free it when this
    // function returns.
    std::unique_ptr<wxEvent> event(d.make());
    // The chained conditional picks the window from the row's Target; the casts give all three
    // branches the common type wxWindow*.
    wxWindow* target = d.target == Target::Frame ? static_cast<wxWindow*>(frame)
                       : d.target == Target::Panel ? static_cast<wxWindow*>(frame->Panel())
                                                   : static_cast<wxWindow*>(frame->StatusBar());
    // Handlers may ask the event for its source window, so it is set to the target, as it would be
    // for a real event.
    event->SetEventObject(target);
    // Events built without an id take the target's id, so handlers connected for that window's id
    // still match. Here these are the close, size, key and mouse events, which default to 0, and
    // the erase event, which is made with wxID_ANY. Menu and update-UI events keep their command
    // id.
    if (event->GetId() == 0 || event->GetId() == wxID_ANY) event->SetId(target->GetId());
    // Going through GetEventHandler() rather than the window itself honours any handler pushed
    // onto the window, as a real event would.
    target->GetEventHandler()->ProcessEvent(*event);
}

// Deleter for the tests' unique_ptrs: top-level wx windows are released with Destroy rather than
// delete.
struct FrameCloser {
    void operator()(wxFrame* frame) const { frame->Destroy(); }
};

}  // namespace

// With letContinue false each handler ends its event, so every row must reach exactly its listed
// slots and no more.
TEST(MainFrameForm, EveryEventReachesItsHandlerSlot) {
    std::unique_ptr<RecordingFrame, FrameCloser> frame(new RecordingFrame(false));
    // Index 0 stays unused so slot numbers 1 to 43 index directly; at() throws for a recorded slot
    // outside 0 to 43 instead of writing past the end.
    std::vector<bool> seen(44, false);
    for (const auto& d : Deliveries()) {
        // Cleared for each row, so the comparison covers this delivery alone.
        frame->hits.clear();
        Deliver(frame.get(), d);
        EXPECT_EQ(frame->hits, d.slots) << d.what;
        for (int slot : frame->hits) seen.at(slot) = true;
    }
    // No row can produce slot 40, so it is marked here to keep the coverage loop below from
    // failing on it.
    seen[40] = true;  // paint events come only from the window system: see below
    // Fails for any override that no row reaches, for example if a row were dropped or its
    // expected slot changed.
    for (int slot = 1; slot <= 43; ++slot) EXPECT_TRUE(seen[slot]) << "slot " << slot << " never reached";
}

TEST(MainFrameForm, LightPanelToggleIsConnectedTwice) {
    // An override that ends the event runs once per click; one that lets the
    // event continue runs for both connections.
    std::unique_ptr<RecordingFrame, FrameCloser> ending(new RecordingFrame(false));
    // The row's label and slot list go unused here; Deliver needs only the target and the factory.
    // With letContinue false, the first connection's handler ends the click, so slot 21 shows
    // once.
    Deliver(ending.get(), {"1006", Target::Frame, [] { return Command(kCmdLightPanel); }, {}});
    EXPECT_EQ(ending->hits, std::vector<int>{21});

    std::unique_ptr<RecordingFrame, FrameCloser> continuing(new RecordingFrame(true));
    Deliver(continuing.get(), {"1006", Target::Frame, [] { return Command(kCmdLightPanel); }, {}});
    // With Skip(true), wxWidgets goes on to the second connection, so the same override runs again
    // and 21 appears twice.
    EXPECT_EQ(continuing->hits, (std::vector<int>{21, 21}));
}

// Uses the plain form class. ProcessEvent returns false only when no handler that ran kept the
// event, so the base's own handlers for these ids must all skip.
TEST(MainFrameForm, DefaultHandlersLetEventsContinue) {
    std::unique_ptr<_MainFrame, FrameCloser> frame(new _MainFrame(nullptr));
    // A sample of ids: a navigation-mode command, a plain menu command, the doubly connected
    // light-panel toggle and the reload command.
    for (int id : {kCmdFlyMode, kCmdResetCameraRoll, kCmdLightPanel, kCmdReload}) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame.get());
        EXPECT_FALSE(frame->GetEventHandler()->ProcessEvent(event)) << id;
    }
}

// Checks the names and style the form gives its windows, and the exact layout of every menu.
TEST(MainFrameForm, MenusAndNames) {
    std::unique_ptr<RecordingFrame, FrameCloser> frame(new RecordingFrame(false));
    EXPECT_EQ(frame->GetName(), "frame");
    // Masked so the frame may carry other style bits, as long as the default frame style and tab
    // traversal are both set.
    EXPECT_EQ(frame->GetWindowStyleFlag() & (wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL),
              wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
    EXPECT_EQ(frame->ToolBar()->GetName(), "toolbar");
    EXPECT_EQ(frame->Panel()->GetName(), "panel");
    EXPECT_EQ(frame->StatusBar()->GetName(), "status_line");
    EXPECT_EQ(frame->StatusBar()->GetFieldsCount(), 4);

    wxMenuBar* bar = frame->MenuBar();
    // ASSERT stops the test here because the loops below index menus 0 to 2.
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    struct Item {
        size_t menu;
        int id;  // wxID_SEPARATOR for a separator
        const char* label;
        wxItemKind kind;
    };
    // Rows are listed in menu order; a separator row checks only the item kind.
    const Item items[] = {
        {0, kCmdFlyMode, "Fly Mode", wxITEM_RADIO},
        {0, kCmdWalkMode, "Walk Mode", wxITEM_RADIO},
        {0, wxID_SEPARATOR, "", wxITEM_SEPARATOR},
        {0, kCmdResetCameraRoll, "Reset Camera Roll", wxITEM_NORMAL},
        {1, kCmdPreferences, "Preferences...", wxITEM_NORMAL},
        {1, kCmdExportEmbreeXml, "Export Embree XML", wxITEM_NORMAL},
        {2, kCmdPresetsPanel, "Presets", wxITEM_CHECK},
        {2, kCmdLightPanel, "Light", wxITEM_CHECK},
    };
    EXPECT_EQ(bar->GetMenuLabel(0), "View");
    EXPECT_EQ(bar->GetMenuLabel(1), "Tools");
    EXPECT_EQ(bar->GetMenuLabel(2), "&Window");
    // Holds the next unread position in each of the three menus, advanced as rows are matched;
    // afterwards it holds how many items each menu's rows covered.
    std::vector<size_t> position(3, 0);
    for (const auto& item : items) {
        wxMenu* menu = bar->GetMenu(item.menu);
        // Keeps FindItemByPosition from running past a menu that is shorter than the table
        // expects.
        ASSERT_LT(position[item.menu], menu->GetMenuItemCount());
        wxMenuItem* actual = menu->FindItemByPosition(position[item.menu]++);
        EXPECT_EQ(actual->GetKind(), item.kind) << item.label;
        if (item.kind == wxITEM_SEPARATOR) continue;
        EXPECT_EQ(actual->GetId(), item.id) << item.label;
        EXPECT_EQ(actual->GetItemLabel(), item.label);
        // Menu items must carry no help text.
        EXPECT_TRUE(actual->GetHelp().empty()) << item.label;
    }
    // Rejects items after the last listed one: each menu's item count must equal the positions
    // consumed, e.g. 4 for the first menu (two radio items, a separator and one normal item).
    for (size_t m = 0; m < 3; ++m) EXPECT_EQ(bar->GetMenu(m)->GetMenuItemCount(), position[m]);
}

// Compares every toolbar tool, in position order, with the table: id, label, kind, both help texts
// and a valid bitmap.
TEST(MainFrameForm, Toolbar) {
    std::unique_ptr<RecordingFrame, FrameCloser> frame(new RecordingFrame(false));
    struct Tool {
        int id;  // wxID_SEPARATOR for a separator
        const char* label;
        wxItemKind kind;
        const char* shortHelp;
        const char* longHelp;
    };
    // Only the camera-link tool has long help; the hover test below relies on that text.
    const Tool tools[] = {
        {kCmdFlyMode, "Fly Mode", wxITEM_RADIO, "Fly Mode", ""},
        {kCmdWalkMode, "Walk Mode", wxITEM_RADIO, "Walk Mode", ""},
        {kCmdCameraLink, "Link camera to SketchUp", wxITEM_CHECK, "Link camera to SketchUp",
         "Always synchronize camera to SketchUp"},
        {kCmdSyncCamera, "Synchronize camera to SketchUp", wxITEM_NORMAL, "Synchronize camera to SketchUp",
         "Synchronize camera to SketchUp"},
        {wxID_SEPARATOR, "", wxITEM_SEPARATOR, "", ""},
        {kCmdAmbientOcclusion, "Ambient Occlusion ON/OFF", wxITEM_CHECK, "Use Ambient Occlusion for shading", ""},
        {kCmdLem, "LEM ON/OFF", wxITEM_CHECK, "Use LEM", ""},
        {kCmdLightMap, "Lightmap", wxITEM_CHECK, "Lightmap", ""},
        {wxID_SEPARATOR, "", wxITEM_SEPARATOR, "", ""},
        {kCmdPresetsPanel, "Show Preset Panel", wxITEM_CHECK, "Presets Panel", ""},
        {kCmdLightPanel, "Show Light Control Panel", wxITEM_CHECK, "Lighting/Image Settings Panel", ""},
        {kCmdBackground, "Change background settings.", wxITEM_NORMAL, "Background Settings Dialog", ""},
        {kCmdCapture, "Capture an image.", wxITEM_NORMAL, "Capture an image", ""},
        {kCmdCreateLightMap, "Create/Update Lightmap", wxITEM_NORMAL, "Create/Update Lightmap", ""},
        {wxID_SEPARATOR, "", wxITEM_SEPARATOR, "", ""},
        {kCmdReload, "Reload Data", wxITEM_NORMAL, "Reload Data", ""},
    };
    wxToolBar* bar = frame->ToolBar();
    EXPECT_TRUE(bar->HasFlag(wxTB_FLAT));
    EXPECT_TRUE(bar->HasFlag(wxTB_HORIZONTAL));
    // Equal counts let the positional loop cover every tool, so neither a missing nor an extra
    // tool goes unnoticed; the table has 16 rows, three of them separators.
    ASSERT_EQ(bar->GetToolsCount(), std::size(tools));
    for (size_t i = 0; i < std::size(tools); ++i) {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        const Tool& expected = tools[i];
        // Separators have no id or label worth comparing, so only IsSeparator is checked.
        if (expected.kind == wxITEM_SEPARATOR) {
            EXPECT_TRUE(tool->IsSeparator()) << "position " << i;
            continue;
        }
        EXPECT_EQ(tool->GetId(), expected.id) << expected.label;
        EXPECT_EQ(tool->GetLabel(), expected.label);
        EXPECT_EQ(tool->GetKind(), expected.kind) << expected.label;
        EXPECT_EQ(tool->GetShortHelp(), expected.shortHelp) << expected.label;
        EXPECT_EQ(tool->GetLongHelp(), expected.longHelp) << expected.label;
        // A tool whose picture failed to load has an invalid bitmap.
        EXPECT_TRUE(tool->GetNormalBitmap().IsOk()) << expected.label << ": picture missing";
    }
}

TEST(MainFrameForm, HoveringTheCameraLinkToolShowsItsLongHelp) {
    std::unique_ptr<RecordingFrame, FrameCloser> frame(new RecordingFrame(false));
    // wxToolBar calls OnMouseEnter(id) when the pointer enters a tool, and the base toolbar writes
    // that tool's long help into field 0 of the parent frame's status bar, so calling it directly
    // has the effect of a hover.
    frame->ToolBar()->OnMouseEnter(kCmdCameraLink);
    EXPECT_EQ(frame->StatusBar()->GetStatusText(0), "Always synchronize camera to SketchUp");
}

TEST(MainFrameForm, PanelPaintReachesItsHandler) {
    // letContinue is true, so the recording paint handler skips the event and wxWidgets' default
    // paint handling still runs after it.
    std::unique_ptr<RecordingFrame, FrameCloser> frame(new RecordingFrame(true));
    // Hidden windows get no paint events, so the frame is shown first.
    frame->Show();
    // Paint arrives asynchronously from the window system. The loop keeps invalidating the panel
    // and yielding until slot 40 appears, for at most 200 rounds with a 5 ms sleep each, about a
    // second of sleeping in all.
    for (int i = 0; i < 200 && std::count(frame->hits.begin(), frame->hits.end(), 40) == 0; ++i) {
        frame->Panel()->Refresh();
        frame->Panel()->Update();
        // wxYield dispatches pending window-system events, and that is where the paint reaches the
        // panel's handler.
        wxYield();
        wxMilliSleep(5);
    }
    // At least once rather than exactly once, because repeated refreshes may paint several times.
    EXPECT_GT(std::count(frame->hits.begin(), frame->hits.end(), 40), 0);
}
