// The presets panel and its name dialogs under a display: what the dialogs show,
// refuse and keep, and the panel's tools on a list kept by a recording host.

#include "platform/fs/PrivateFolder.h"
#include "presets/TourAnimationPreset.h"
#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"
#include "renderer/SunDateTime.h"
#include "tests/viewer/DialogTesting.h"
#include "tests/viewer/WxTestEnvironment.h"
#include "viewer/PresetCreationDialog.h"
#include "viewer/PresetsPanel.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace vl {
namespace {

using test::ExpectMessage;
using Bytes = std::vector<std::uint8_t>;
using test::ExpectModalDoing;

// Stands in for the viewer around the panel: it records saves, posted date-times, started jobs and
// told messages, and answers scene and link questions from fields a test sets.
class RecordingHost : public PresetsPanelHost {
public:
    // A real renderer, so a test can set its eye and see AddView copy it.
    RaytraceImpl renderer;
    int saves = 0;
    PresetList saved;
    std::vector<HostDateTime> posted;
    // Empty means the host handed over no scene list; AskScenes answers at once with whatever is
    // here.
    std::optional<std::vector<SceneRecord>> scenes;
    bool linked = false;

    // Null until a test makes one; replacing it frees the sky the panel last saw.
    std::unique_ptr<Background> sky;

    RaytraceImpl* Renderer() override { return &renderer; }
    Background* Sky() override { return sky.get(); }
    // saves counts every store and saved keeps the last stored list, which is how tests see
    // whether a change reached the model.
    void SavePresets(const PresetList& presets) override {
        ++saves;
        saved = presets;
    }
    void AskScenes(std::function<void(std::optional<std::vector<SceneRecord>>)> answered) override { answered(scenes); }
    void PostDatetime(const HostDateTime& time) override { posted.push_back(time); }
    bool CameraLinked() override { return linked; }
    void SetCameraLinked(bool value) override { linked = value; }
    // Fixed, so a new view's eye height can be checked against 66.
    float EyeHeight() override { return 66.0f; }
    wxString ModelName() override { return "Model"; }
    void UpdateFrameUI() override {}
    // A job runs to its end at once, stepped as the runner's timer steps it.
    bool StartJob(RendererJob kind, Job job) override {
        jobs.push_back(kind);
        if (job.work) {
            JobControl control;
            job.work(control);
        }
        // Steps until the job's step function reports it is done, in place of a timer.
        while (job.step && job.step()) {
        }
        // The finish callback gets a default-constructed argument.
        if (job.finish) job.finish({});
        return true;
    }
    // No job here asks questions.
    JobLease LeaseRenderer(RendererJob) override { return {}; }
    // A leased job runs like any other, recorded as a Movie job.
    void StartJob(JobLease, Job job) override { StartJob(RendererJob::Movie, std::move(job)); }
    void EndPlayback() override {}
    // Only the text is kept for the tests to check.
    void TellAfterJob(const JobMessage& message) override { told.push_back(message.text); }
    std::vector<wxString> told;
    std::vector<RendererJob> jobs;
};

// A view named name at (x, 0, 60) with no rotation; the remaining arguments are the same for every
// view.
std::shared_ptr<ViewPreset> View(const std::string& name, float x) {
    return std::make_shared<ViewPreset>(name, Eigen::Vector3f(x, 0, 60), Eigen::Quaternionf::Identity(), 1.0f, 0,
                                        70.0f, false, 0.0, 0.0, 0.0, 0.0f, 0);
}

// Item texts in row order, for comparing the shown list with the expected names.
std::vector<wxString> Labels(const wxListCtrl& list) {
    std::vector<wxString> labels;
    for (long i = 0; i < list.GetItemCount(); ++i) labels.push_back(list.GetItemText(i));
    return labels;
}

// A question answered with the given button; its text and buttons kept for the test.
class AnswerQuestion : public wxExpectModalBase<MessageDialog, AnswerQuestion> {
public:
    AnswerQuestion(wxString* text, wxString* yesLabel, int answer) : text_(text), yesLabel_(yesLabel), answer_(answer) {}

protected:
    // Keeps the question's text and its yes-button label, then returns answer as the button the
    // user pressed.
    int OnInvoked(MessageDialog* dialog) const override {
        *text_ = dialog->GetMessage();
        *yesLabel_ = dialog->GetYesLabel();
        return answer_;
    }

private:
    wxString* text_;
    wxString* yesLabel_;
    int answer_;
};

class PresetDialogTest : public ::testing::Test {
protected:
    test::ScopedMemoryConfig config_;
};

// Presses OK on a shown dialog: TransferDataFromWindow decides whether it closes.
template <class Dialog>
bool PressOk(Dialog* dialog) {
    // The order matches wxWidgets' own OK handling: when validation fails, no data is transferred.
    return dialog->Validate() && dialog->TransferDataFromWindow();
}

// A stored speed of 7.24 shows as "7.2", and the rounded 7.2 is both returned and stored back, not
// 7.24. The name proposal for an empty list is the prefix with 1.
TEST_F(PresetDialogTest, SpeedIsShownAndKeptWithOneDecimal) {
    config_->Write(kCameraSpeedKey, 7.24);
    PresetListModel list;
    wxString shown;
    std::optional<AnimationPresetName> answer;
    // AskAnimationPresetName shows the dialog modally; the expectation runs the lambda inside that
    // modal call and ends it with wxID_OK.
    wxTEST_DIALOG(answer = AskAnimationPresetName(nullptr, list, "Path"),
                  ExpectModalDoing<PresetCreationDialog1>(
                      [&](PresetCreationDialog1* d) {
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

// The speed is checked before the name: "abc" with an empty name gets the speed message. Infinity
// and NaN are invalid, while zero and negatives get their own message. Only a valid speed lets the
// name be checked.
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
        // Built on the stack and never shown, so TransferDataFromWindow is called directly and its
        // message caught.
        PresetCreationDialog1 dialog(nullptr);
        dialog.InitDialog();
        // ChangeValue sets the text without sending a text-changed event.
        dialog.SpeedField()->ChangeValue(c.speed);
        dialog.NameField()->ChangeValue(c.name);
        wxString message;
        bool accepted = true;
        wxTEST_DIALOG(accepted = dialog.TransferDataFromWindow(), ExpectMessage(&message));
        EXPECT_FALSE(accepted) << c.speed;
        EXPECT_EQ(message, c.message) << c.speed;
    }
    // Nothing refused is kept.
    EXPECT_FALSE(config_->HasEntry(kCameraSpeedKey));
}

// U+00E9 takes two bytes in UTF-8, so 200 of them fit the field but not a stored name. The answer
// is cut to whole characters, kMaxPresetTextBytes / 2 of them, so its UTF-8 stays within the byte
// limit.
TEST_F(PresetDialogTest, NamesAreCutToWhatTheModelStores) {
    PresetListModel list;
    std::optional<ViewPresetName> answer;
    wxTEST_DIALOG(answer = AskViewPresetName(nullptr, list, "View", false),
                  ExpectModalDoing<PresetCreationDialog>(
                      [&](PresetCreationDialog* d) {
                          d->InitDialog();
                          // Within the field's characters, past the bytes of a stored name.
                          d->NameField()->ChangeValue(wxString(wxUniChar(0xE9), 200));
                          EXPECT_TRUE(PressOk(d));
                      },
                      wxID_OK));
    ASSERT_TRUE(answer);
    EXPECT_EQ(wxString::FromUTF8(answer->name), wxString(wxUniChar(0xE9), kMaxPresetTextBytes / 2));
}

// An empty name is refused outright. A taken name is refused case-insensitively with a message,
// and the dialog is shown again. The proposal "View3" skips "View1" and "view2" alike. The sun box
// starts from the stored setting, and the final choice is stored back.
TEST_F(PresetDialogTest, ViewNameDialogRefusesEmptyAndTakenNames) {
    PresetListModel list;
    list.Append(View("View1", 0));
    list.Append(View("view2", 10));
    PresetCreationDialog empty(nullptr);
    empty.InitDialog();
    test::WithoutDialogs([&] { EXPECT_FALSE(empty.TransferDataFromWindow()); });

    // A taken name is refused with its message and the dialog shown again; the
    // proposal skips both names whatever their case.
    std::optional<ViewPresetName> answer;
    wxString proposed, message;
    // Written as false so the box's starting state is known before the dialog opens.
    config_->Write(kRecordTimeKey, false);
    wxTEST_DIALOG(answer = AskViewPresetName(nullptr, list, "View", true),
                  ExpectModalDoing<PresetCreationDialog>(
                      [&](PresetCreationDialog* d) {
                          d->InitDialog();
                          proposed = d->NameField()->GetValue();
                          EXPECT_FALSE(d->RecordSunBox()->GetValue());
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

// host_ and config_ are declared before panel_, so both exist before the panel is built over
// host_. The destructor's body destroys the panel before either member goes away.
class PresetsPanelTest : public ::testing::Test {
protected:
    PresetsPanelTest() : panel_(new PresetsPanel(nullptr, host_)) {}
    ~PresetsPanelTest() override { panel_->Destroy(); }

    // Views are placed at x = 100, 200 and so on; ShowPresets replaces the whole list.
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

// A new view takes the renderer's eye position and the host's eye height, gets the next free name,
// is saved once and ends up selected. The sun box is hidden in this flow.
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

// Sizing the panel as a stored layout would must leave room for the whole toolbar and keep the
// given height.
TEST_F(PresetsPanelTest, EveryToolStaysOnTheToolbarAtTheStoredLayoutsWidth) {
    // As the main frame restores the panel's first layout.
    panel_->SetSize(500, 100, 308, 289);
    EXPECT_GE(panel_->GetClientSize().x, panel_->Tools()->GetBestSize().x);
    EXPECT_EQ(panel_->GetSize().y, 289);
}

// Selecting a row also moves the keyboard focus item to it, so arrow keys go on from there.
TEST_F(PresetsPanelTest, KeyboardGoesOnFromTheSelection) {
    Fill({"A", "B", "C"});
    panel_->Select({2});
    EXPECT_EQ(panel_->List()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), 2);
}

// A rename is saved at once. A name equal to another one up to case is refused with a message,
// leaving the list and the save count as they were.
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

// Delete does nothing, not even to the other rows, while the selection holds a view not created in
// the viewer. With only the viewer's own view selected it deletes and saves.
TEST_F(PresetsPanelTest, DeleteKeyKeepsImportedViews) {
    Fill({"Imported", "Mine"});
    panel_->Model().At(0)->createdInViewer = false;
    panel_->Select({0, 1});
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

// MoveUp moves the selected block above the row before it, and the selection follows. Explode puts
// a tour's views in its place and selects the first. An imported scene whose name is taken gets "
// (1)". A missing scene list imports nothing and tells the user.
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

    // No list from the host (none sent, or one refused as too long): nothing imported, and the user told.
    host_.scenes.reset();
    wxString told;
    wxTEST_DIALOG(panel_->ImportScenes(), ExpectMessage(&told));
    EXPECT_TRUE(told.StartsWith("The host did not hand over its scenes")) << told;
    EXPECT_EQ(panel_->List()->GetItemCount(), 5);
}

TEST_F(PresetsPanelTest, AKeyAnimationLongerThanAModelKeepsIsRefused) {
    Fill({"A", "B"});
    panel_->Select({0, 1});
    const auto withSpeed = [](const char* speed) {
        return ExpectModalDoing<PresetCreationDialog1>(
            [speed](PresetCreationDialog1* d) {
                d->InitDialog();
                d->SpeedField()->ChangeValue(speed);
                EXPECT_TRUE(PressOk(d));
            },
            wxID_OK);
    };
    // 100 inches at 0.0001 in/s: eleven days.
    wxString told;
    // The speed dialog accepts, then the length check refuses the animation: nothing is added or
    // saved.
    wxTEST_DIALOG(panel_->AddAnimation(false), withSpeed("0.0001"), ExpectMessage(&told));
    EXPECT_TRUE(told.StartsWith("The animation would last longer than the 7 days")) << told;
    EXPECT_EQ(panel_->Model().Count(), 2u);
    EXPECT_EQ(host_.saves, 0);
    wxTEST_DIALOG(panel_->AddAnimation(false), withSpeed("50"));
    EXPECT_EQ(panel_->Model().Count(), 3u);
    EXPECT_EQ(host_.saves, 1);
}

// A view without camera or sun posts its date-time to the host only while the camera is linked.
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

// Two selected views allow a key animation but not a movie. Recording disables adding a view. A
// second RecordCameraPath ends recording and asks for a name; cancelling adds nothing.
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

// Stored [A, B, bad record, D]: the user hears that two presets could not be read,
// and the stored list stays in the model until the user lets this list replace it.
TEST_F(PresetsPanelTest, UnreadStoredPresetsAreKeptUntilTheUserAgrees) {
    // A NaN position makes this record unreadable; reading stops there, so D is lost along with
    // it.
    auto bad = View("C", 3);
    bad->position.x() = std::nanf("");
    panel_->ShowStoredPresets(ReadPresets(WritePresets({View("A", 1), View("B", 2), bad, View("D", 4)})));
    EXPECT_EQ(Labels(*panel_->List()), (std::vector<wxString>{"A", "B"}));
    EXPECT_TRUE(panel_->KeepsStoredPresets());
    wxString told;
    // The message is posted as an event, so it shows only when pending events are processed.
    wxTEST_DIALOG(wxTheApp->ProcessPendingEvents(), ExpectMessage(&told));
    EXPECT_EQ(told, "2 of the 4 presets stored in this model could not be read.\nThe list shows the 2 that could. "
                    "The stored presets are kept as they are until you change the list.");

    // Kept: the change stays in the list, and the host model is not written.
    wxString asked, replace;
    // Answering No keeps the stored presets: the rename stays in the list, but nothing is saved.
    wxTEST_DIALOG(panel_->RenameItem(0, "A2"), AnswerQuestion(&asked, &replace, wxID_NO));
    EXPECT_TRUE(asked.StartsWith("2 of the 4 presets stored in this model could not be read.\n\nReplace the stored "
                                 "presets with this list?"))
        << asked;
    EXPECT_TRUE(replace.Contains("Replace")) << replace;
    EXPECT_EQ(host_.saves, 0);
    EXPECT_TRUE(panel_->KeepsStoredPresets());
    EXPECT_EQ(Labels(*panel_->List()), (std::vector<wxString>{"A2", "B"}));

    // Asked again at the next change; replaced, the list is stored from then on without a question.
    panel_->Select({1});
    // Answering Yes stores this list in place of the stored one, and later changes save without
    // asking.
    wxTEST_DIALOG(panel_->DeleteSelected(), AnswerQuestion(&asked, &replace, wxID_YES));
    ASSERT_EQ(host_.saves, 1);
    ASSERT_EQ(host_.saved.size(), 1u);
    EXPECT_EQ(host_.saved[0]->name, "A2");
    EXPECT_FALSE(panel_->KeepsStoredPresets());
    test::WithoutDialogs([&] { panel_->RenameItem(0, "A3"); });
    EXPECT_EQ(host_.saves, 2);
}

TEST_F(PresetsPanelTest, AStreamWithABadCountSaysSoAndAWholeOneForgetsIt) {
    Bytes bytes = WritePresets({View("A", 1)});
    // The first four bytes are overwritten, so the stream no longer reads as the count it claims,
    // and no preset is shown.
    bytes[0] = 0xFF, bytes[1] = 0xFF, bytes[2] = 0xFF, bytes[3] = 0x7F;
    panel_->ShowStoredPresets(ReadPresets(bytes));
    EXPECT_TRUE(panel_->KeepsStoredPresets());
    wxString told;
    wxTEST_DIALOG(wxTheApp->ProcessPendingEvents(), ExpectMessage(&told));
    EXPECT_TRUE(told.StartsWith("The presets stored in this model could not all be read.\nThe list shows the 0 "))
        << told;
    // A reload that reads whole drops what was kept, and tells nothing.
    panel_->ShowStoredPresets(ReadPresets(WritePresets({View("A", 1)})));
    EXPECT_FALSE(panel_->KeepsStoredPresets());
    test::WithoutDialogs([] { wxTheApp->ProcessPendingEvents(); });
}

// A host too slow to answer may hold presets: the first change may not silently
// store an empty list over them.
TEST_F(PresetsPanelTest, PresetsAHostDidNotHandOverAreKeptUntilTheUserAgrees) {
    // A getter returning an empty StoredParameter counts as the host giving no readable answer, so
    // whatever it may hold is kept.
    panel_->ShowStoredPresets(LoadPresets([](const char*) { return StoredParameter{}; }));
    EXPECT_TRUE(panel_->KeepsStoredPresets());
    wxString told;
    wxTEST_DIALOG(wxTheApp->ProcessPendingEvents(), ExpectMessage(&told));
    EXPECT_TRUE(told.StartsWith("The host gave no readable answer when asked for the presets stored in this model.\n"))
        << told;
    SceneRecord scene;
    scene.name = u"x";
    scene.direction[0] = 1;
    host_.scenes = std::vector<SceneRecord>{scene};
    wxString asked, replace;
    // Answering No stores nothing, though the imported scene stays in the panel's model.
    wxTEST_DIALOG(panel_->ImportScenes(), AnswerQuestion(&asked, &replace, wxID_NO));
    EXPECT_TRUE(asked.StartsWith("The host gave no readable answer")) << asked;
    EXPECT_EQ(host_.saves, 0);
    EXPECT_EQ(panel_->Model().Count(), 1u);
}

// A list holding a NaN view would not read back, so a change to it is not stored and a message
// says so. Once the bad row is deleted, the change is saved.
TEST_F(PresetsPanelTest, AListThatWouldNotReadBackIsNotStored) {
    auto bad = View("NaN", 0);
    bad->position.x() = std::nanf("");
    panel_->ShowPresets({View("A", 1), bad});
    wxString message;
    wxTEST_DIALOG(panel_->RenameItem(0, "B"), ExpectMessage(&message));
    EXPECT_TRUE(message.StartsWith("The presets cannot be stored in the model")) << message;
    EXPECT_EQ(host_.saves, 0);
    panel_->Select({1});
    test::WithoutDialogs([&] { panel_->DeleteSelected(); });
    EXPECT_EQ(host_.saves, 1);
}

TEST_F(PresetsPanelTest, ACameraPathFileOverTheBoundIsRefusedWithItsReason) {
    const platform::PrivateFolder folder("camera-path");
    ASSERT_TRUE(folder.Valid());
    const std::filesystem::path path = folder.Path() / "huge.csv";
    std::ofstream(path) << "0,0,60,100,0,60\n";
    // resize_file extends the one-line file to 1 GiB, over the 32 MB bound; only its size is
    // checked.
    std::filesystem::resize_file(path, std::uintmax_t{1} << 30);
    wxString reason, tooFew;
    // The size refusal is followed by the two-keyframe message, since nothing was read.
    wxTEST_DIALOG(panel_->ImportCameraPathFile(wxString::FromUTF8(path.string())), ExpectMessage(&reason),
                  ExpectMessage(&tooFew));
    EXPECT_EQ(reason, "The file is too large: a camera path file may hold at most 32 MB.");
    EXPECT_EQ(tooFew, "Keyframe count must be at least 2.");
    EXPECT_EQ(panel_->Model().Count(), 0u);
}

// Reload replaces the renderer and its sky. The wrapper playback drives was made
// for the old sky and must not outlive it, even when the renderer comes back at
// the old one's address (here: the same renderer): a view that moves the sun
// would otherwise write into the freed sky (AddressSanitizer: use after free).
TEST_F(PresetsPanelTest, PlaybackFollowsANewSkyBehindTheSameRenderer) {
    auto sun = View("Sun", 0);
    sun->noCamera = true;
    sun->recordSun = true;
    sun->dateTime = 2459000.5;
    panel_->ShowPresets({sun});
    panel_->Select({0});
    // The first sky, which activation must update.
    host_.sky = std::make_unique<Background>();
    panel_->ActivateSelected();
    EXPECT_EQ(host_.sky->julianDate.load(), 2459000.5);

    // Replacing the sky frees the old one while the renderer stays the same object.
    host_.sky = std::make_unique<Background>();
    sun->dateTime = 2459001.25;
    panel_->ActivateSelected();
    EXPECT_EQ(host_.sky->julianDate.load(), 2459001.25);
    // The new sky is also marked for redraw.
    EXPECT_EQ(host_.sky->backgroundDirty.load(), 1);
}

}  // namespace
}  // namespace vl
