// The presets panel and its name dialogs under a display: what the dialogs show,
// refuse and keep, and the panel's tools on a list kept by a recording host.

#include "presets/PresetCreationDialog.h"
#include "presets/PresetsPanel.h"
#include "presets/TourAnimationPreset.h"
#include "renderer/RaytraceImpl.h"
#include "renderer/SunDateTime.h"
#include "tests/viewer/DialogTesting.h"
#include "tests/viewer/WxTestEnvironment.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

using test::ExpectMessage;
using test::ExpectModalDoing;

// Host that records what the panel asks of it: how many times and what it saved, every posted date
// and time, each job begun and ended, and the camera link flag, which the panel both reads and
// sets. GetScenes hands back whatever a test puts in scenes, Sky gives no background, and
// EyeHeight is always 66, which the AddView test expects to find in the new view.
class RecordingHost : public PresetsPanelHost {
public:
    RaytraceImpl renderer;
    // saves counts SavePresets calls and saved keeps only the last list; tests compare the count
    // to show that a refused edit stores nothing.
    int saves = 0;
    PresetList saved;
    std::vector<HostDateTime> posted;
    // Empty by default, so importing finds no scenes unless a test fills this first.
    std::optional<std::vector<SceneRecord>> scenes;
    bool linked = false;

    RaytraceImpl* Renderer() override { return &renderer; }
    Background* Sky() override { return nullptr; }
    void SavePresets(const PresetList& presets) override {
        ++saves;
        saved = presets;
    }
    std::optional<std::vector<SceneRecord>> GetScenes() override { return scenes; }
    void PostDatetime(const HostDateTime& time) override { posted.push_back(time); }
    bool CameraLinked() override { return linked; }
    void SetCameraLinked(bool value) override { linked = value; }
    float EyeHeight() override { return 66.0f; }
    wxString ModelName() override { return "Model"; }
    void EnableWindows(bool) override {}
    void UpdateFrameUI() override {}
    // Every job is granted; jobs and ended let a test see which jobs began and which finished.
    bool BeginJob(PanelJob job) override {
        jobs.push_back(job);
        return true;
    }
    void EndJob(PanelJob job) override { ended.push_back(job); }
    std::vector<PanelJob> jobs, ended;
};

// Builds a view at (x, 0, 60) with identity orientation; every other field is the same for each
// call, so the name and x are all that tell two views apart.
std::shared_ptr<ViewPreset> View(const std::string& name, float x) {
    return std::make_shared<ViewPreset>(name, Eigen::Vector3f(x, 0, 60), Eigen::Quaternionf::Identity(), 1.0f, 0,
                                        70.0f, false, 0.0, 0.0, 0.0, 0.0f, 0);
}

// Reads every row's text in order, so one comparison checks both the rows and their order.
std::vector<wxString> Labels(const wxListCtrl& list) {
    std::vector<wxString> labels;
    for (long i = 0; i < list.GetItemCount(); ++i) labels.push_back(list.GetItemText(i));
    return labels;
}

// The dialogs read and write config_ during a test, and the checks of what was stored read it back
// from there.
class PresetDialogTest : public ::testing::Test {
protected:
    test::ScopedMemoryConfig config_;
};

// Presses OK on a shown dialog: TransferDataFromWindow decides whether it closes.
template <class Dialog>
bool PressOk(Dialog* dialog) {
    // && stops at a failed Validate, so the transfer runs only on valid fields; true means the
    // dialog would close.
    return dialog->Validate() && dialog->TransferDataFromWindow();
}

// With 7.24 stored, the dialog shows 7.2, and pressing OK keeps 7.2 in both the answer and the
// config, so the stored value is the rounded one that was shown. On an empty list the proposed
// name for the base "Path" is Path1.
TEST_F(PresetDialogTest, SpeedIsShownAndKeptWithOneDecimal) {
    config_->Write(kCameraSpeedKey, 7.24);
    PresetListModel list;
    wxString shown;
    std::optional<AnimationPresetName> answer;
    // wxTEST_DIALOG runs the call and meets each expected modal dialog in turn; ExpectModalDoing
    // runs the lambda on the dialog and then closes it with the given id.
    wxTEST_DIALOG(answer = AskAnimationPresetName(nullptr, list, "Path"),
                  ExpectModalDoing<PresetCreationDialog1>(
                      [&](PresetCreationDialog1* d) {
                          // Called by hand so the fields are filled before they are read.
                          d->InitDialog();
                          shown = d->SpeedField()->GetValue();
                          EXPECT_EQ(d->NameField()->GetValue(), "Path1");
                          EXPECT_TRUE(PressOk(d));
                      },
                      wxID_OK));
    EXPECT_EQ(shown, "7.2");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->name, "Path1");
    EXPECT_FLOAT_EQ(answer->cameraSpeed, 7.2f);
    double stored = 0;
    config_->Read(kCameraSpeedKey, &stored);
    EXPECT_DOUBLE_EQ(stored, 7.2);
}

// The speed is checked before the name: a bad speed with an empty name reports the speed, and only
// a good speed such as 12.5 reaches the name check. Text that is not a number, inf and nan all get
// "Invalid camera speed."; 0 and -3 get the "larger than 0" message.
TEST_F(PresetDialogTest, SpeedAndNameAreCheckedInOrder) {
    struct Case {
        const char* speed;
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"abc", "", "Invalid camera speed."},
        {"inf", "P", "Invalid camera speed."},
        {"nan", "P", "Invalid camera speed."},
        {"0", "", "Camera Speed must be larger than 0."},
        {"-3", "P", "Camera Speed must be larger than 0."},
        {"12.5", "", "Invalid preset name."},
    };
    for (const Case& c : cases) {
        // A fresh dialog for each case, so no value carries over from the case before.
        PresetCreationDialog1 dialog(nullptr);
        dialog.InitDialog();
        dialog.SpeedField()->ChangeValue(c.speed);
        dialog.NameField()->ChangeValue(c.name);
        wxString message;
        bool accepted = true;
        // ExpectMessage catches the message box and copies its text into message.
        wxTEST_DIALOG(accepted = dialog.TransferDataFromWindow(), ExpectMessage(&message));
        EXPECT_FALSE(accepted) << c.speed;
        EXPECT_EQ(message, c.message) << c.speed;
    }
    // Nothing refused is kept.
    EXPECT_FALSE(config_->HasEntry(kCameraSpeedKey));
}

TEST_F(PresetDialogTest, ViewNameDialogRefusesEmptyAndTakenNames) {
    PresetListModel list;
    list.Append(View("View1", 0));
    list.Append(View("view2", 10));
    // Nothing typed into a fresh dialog: the transfer refuses it.
    PresetCreationDialog empty(nullptr);
    empty.InitDialog();
    test::WithoutDialogs([&] { EXPECT_FALSE(empty.TransferDataFromWindow()); });

    // A taken name is refused with its message and the dialog shown again; the
    // proposal skips both names whatever their case.
    std::optional<ViewPresetName> answer;
    wxString proposed, message;
    // With false stored, the sun box starts unchecked; checking it and pressing OK writes true
    // back.
    config_->Write(kRecordTimeKey, false);
    // After the "already exists" message, AskViewPresetName shows the dialog a second time; that
    // second showing is changed directly, without InitDialog. The proposal is View3 because View1
    // and view2 are both taken, whatever their case.
    wxTEST_DIALOG(answer = AskViewPresetName(nullptr, list, "View", true),
                  ExpectModalDoing<PresetCreationDialog>(
                      [&](PresetCreationDialog* d) {
                          d->InitDialog();
                          proposed = d->NameField()->GetValue();
                          EXPECT_FALSE(d->RecordSunBox()->GetValue());
                          // Differs from View1 only in case and is still refused.
                          d->NameField()->ChangeValue("VIEW1");
                          EXPECT_TRUE(PressOk(d));
                      },
                      wxID_OK),
                  ExpectMessage(&message),
                  ExpectModalDoing<PresetCreationDialog>(
                      [&](PresetCreationDialog* d) {
                          d->NameField()->ChangeValue("Front");
                          d->RecordSunBox()->SetValue(true);
                          EXPECT_TRUE(PressOk(d));
                      },
                      wxID_OK));
    EXPECT_EQ(proposed, "View3");
    EXPECT_EQ(message, "Specified name already exists.");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->name, "Front");
    EXPECT_TRUE(answer->recordSun);
    bool stored = false;
    config_->Read(kRecordTimeKey, &stored);
    EXPECT_TRUE(stored);
}

class PresetsPanelTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so config_ and host_ exist before the
    // panel gets host_. The destructor body calls Destroy before the members go away, so host_
    // outlives the panel's Destroy call.
    PresetsPanelTest() : panel_(new PresetsPanel(nullptr, host_)) {}
    ~PresetsPanelTest() override { panel_->Destroy(); }

    // x += 100 places the views at 100, 200, 300 and so on, so each one differs in position.
    void Fill(std::initializer_list<const char*> names) {
        PresetList list;
        float x = 0;
        for (const char* n : names) list.push_back(View(n, x += 100));
        panel_->ShowPresets(std::move(list));
    }

    test::ScopedMemoryConfig config_;
    RecordingHost host_;
    PresetsPanel* panel_;
};

// The renderer's eye x of 12 becomes the new view's position x, and its eye height is the host's
// 66. View1 is taken, so the dialog proposes View2. The new view is added after View1, saved once,
// and selected at row 1. The sun box is hidden when a view is added this way.
TEST_F(PresetsPanelTest, AddViewAppendsTheRenderersCameraAndSaves) {
    Fill({"View1"});
    host_.renderer.eye[0] = 12.0f;
    wxTEST_DIALOG(panel_->AddView(), ExpectModalDoing<PresetCreationDialog>(
                                         [](PresetCreationDialog* d) {
                                             d->InitDialog();
                                             EXPECT_FALSE(d->RecordSunBox()->IsShown());
                                             EXPECT_TRUE(PressOk(d));
                                         },
                                         wxID_OK));
    EXPECT_EQ(Labels(*panel_->List()), (std::vector<wxString>{"View1", "View2"}));
    ASSERT_EQ(host_.saves, 1);
    const auto& view = dynamic_cast<const ViewPreset&>(*host_.saved.at(1));
    EXPECT_FLOAT_EQ(view.position.x(), 12.0f);
    EXPECT_FLOAT_EQ(view.eyeHeight, 66.0f);
    EXPECT_EQ(panel_->Selected(), (Selection{1}));
}

// At 308 by 289, the client width must be at least the toolbar's best width so that no tool falls
// off the end, and the height given must be kept.
TEST_F(PresetsPanelTest, EveryToolStaysOnTheToolbarAtTheStoredLayoutsWidth) {
    // As the main frame restores the panel's first layout.
    panel_->SetSize(500, 100, 308, 289);
    EXPECT_GE(panel_->GetClientSize().x, panel_->Tools()->GetBestSize().x);
    EXPECT_EQ(panel_->GetSize().y, 289);
}

// Selecting row 2 also moves the focus there, so the arrow keys carry on from the selection.
TEST_F(PresetsPanelTest, KeyboardGoesOnFromTheSelection) {
    Fill({"A", "B", "C"});
    panel_->Select({2});
    EXPECT_EQ(panel_->List()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), 2);
}

// A rename to C is saved once. Then "a" clashes with A whatever its case: it is refused with a
// message, the rows stay A and C, and nothing more is saved.
TEST_F(PresetsPanelTest, RenameIsSavedAndStaysUnique) {
    Fill({"A", "B"});
    EXPECT_TRUE(panel_->RenameItem(1, "C"));
    EXPECT_EQ(host_.saves, 1);
    EXPECT_EQ(host_.saved.at(1)->name, "C");
    wxString message;
    bool renamed = true;
    wxTEST_DIALOG(renamed = panel_->RenameItem(1, "a"), ExpectMessage(&message));
    EXPECT_FALSE(renamed);
    EXPECT_EQ(message, "Specified name already exists.");
    EXPECT_EQ(Labels(*panel_->List()), (std::vector<wxString>{"A", "C"}));
    EXPECT_EQ(host_.saves, 1);
}

// With the imported row 0 and row 1 both selected, Delete removes nothing and saves nothing. Once
// only the viewer-made row is selected, Delete removes it and saves once.
TEST_F(PresetsPanelTest, DeleteKeyKeepsImportedViews) {
    Fill({"Imported", "Mine"});
    panel_->Model().At(0)->createdInViewer = false;
    panel_->Select({0, 1});
    // The key event is built by hand with the list's id and the Delete key code, then sent to the
    // list's handler as a real key press would be.
    wxListEvent key(wxEVT_LIST_KEY_DOWN, kPresetList);
    key.m_code = WXK_DELETE;
    panel_->List()->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(panel_->Model().Count(), 2u);
    EXPECT_EQ(host_.saves, 0);
    panel_->Select({1});
    panel_->List()->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(Labels(*panel_->List()), (std::vector<wxString>{"Imported"}));
    EXPECT_EQ(host_.saves, 1);
}

// Moving rows 2 and 3 up puts them above row 1 ([0, 2, 3, 1]), and the selection follows them to
// rows 1 and 2. Exploding the tour at row 1 puts its three key views A, B and C in its place and
// selects the first of them. An imported scene named x clashes with the existing x, so it is added
// at the end, at row 4, as "x (1)".
TEST_F(PresetsPanelTest, MoveExplodeAndImportKeepListAndModelTogether) {
    Fill({"0", "1", "2", "3"});
    panel_->Select({2, 3});
    panel_->MoveUp();
    EXPECT_EQ(Labels(*panel_->List()), (std::vector<wxString>{"0", "2", "3", "1"}));
    EXPECT_EQ(panel_->Selected(), (Selection{1, 2}));

    std::vector<ViewPreset> views{*View("A", 0), *View("B", 100), *View("C", 300)};
    PresetList list{View("x", 0), std::make_shared<TourAnimationPreset>(views, "Tour", 0, 0, 0, 0, 1, 1, 2, 2)};
    panel_->ShowPresets(list);
    panel_->Select({1});
    panel_->RunMenuCommand(PresetsPanel::kMenuExplode);
    EXPECT_EQ(Labels(*panel_->List()), (std::vector<wxString>{"x", "A", "B", "C"}));
    EXPECT_EQ(panel_->Selected(), (Selection{1}));
    EXPECT_EQ(panel_->List()->GetItemCount(), 4);

    SceneRecord front;
    front.name = u"x";
    front.direction[0] = 1;
    host_.scenes = std::vector<SceneRecord>{front};
    panel_->ImportScenes();
    EXPECT_EQ(panel_->List()->GetItemText(4), "x (1)");
}

// The view has noCamera set. While the camera is not linked, activating it posts nothing; once the
// host reports linked, one activation posts exactly one date and time.
TEST_F(PresetsPanelTest, ActivationPostsTheSkyMomentWhileLinked) {
    // A view without camera or sun changes nothing; the host hears the date all the same.
    auto sunless = View("Sunless", 0);
    sunless->noCamera = true;
    panel_->ShowPresets({sunless});
    panel_->Select({0});
    panel_->ActivateSelected();
    EXPECT_TRUE(host_.posted.empty());
    host_.linked = true;
    panel_->ActivateSelected();
    ASSERT_EQ(host_.posted.size(), 1u);
}

// With two views selected, adding an animation is allowed but generating a movie is not. The first
// RecordCameraPath starts recording, and adding a view is off while it runs. The second call stops
// it and asks for a name; cancelling ends the recording without adding a preset, so the model
// still holds 2.
TEST_F(PresetsPanelTest, ToolRulesFollowTheSelection) {
    Fill({"A", "B"});
    panel_->Select({0, 1});
    EXPECT_TRUE(panel_->ToolStates().addAnimation);
    EXPECT_FALSE(panel_->ToolStates().generateMovie);
    panel_->RecordCameraPath();
    EXPECT_TRUE(panel_->Recording());
    EXPECT_FALSE(panel_->ToolStates().addView);
    wxTEST_DIALOG(panel_->RecordCameraPath(),
                  ExpectModalDoing<PresetCreationDialog>([](PresetCreationDialog*) {}, wxID_CANCEL));
    EXPECT_FALSE(panel_->Recording());
    EXPECT_EQ(panel_->Model().Count(), 2u);
}

}  // namespace
}  // namespace vl
