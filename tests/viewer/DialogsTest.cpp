// The preferences and background settings dialogs and the eye-height pop-up as
// the user meets them: what they show for the stored values, what every control
// does, and what OK, Cancel and the close box leave behind. And the viewer's
// message boxes.

#include "DialogTestSupport.h"
#include "MainFrameTestSupport.h"
#include "WxTestEnvironment.h"
#include "common/LengthText.h"
#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"
#include "viewer/BackgroundSettingsDialog.h"
#include "viewer/EyeHeightPopUp.h"
#include "viewer/MessageDialog.h"
#include "viewer/PreferencesDialog.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <cmath>
#include <limits>

using namespace vl;
using namespace vl::test;

namespace {

// The list's entries in order as UTF-8, comparable with the std::string vectors the tests hold.
std::vector<std::string> Entries(const wxChoice* choice) {
    std::vector<std::string> entries;
    for (unsigned i = 0; i < choice->GetCount(); ++i) entries.push_back(choice->GetString(i).utf8_string());
    return entries;
}

// ---------------------------------------------------------- preferences ----

struct PreferencesRun {
    // The value RunModal returned.
    int code = 0;
    // What the dialog showed before the user acted, read inside RunModal's callback; -1 if the
    // callback never ran.
    int shownLevel = -1;
    bool shownStatistics = false;
    // What the dialog gives once ShowModal has returned.
    int level = -1;
    bool statistics = false;
};

// Opens the dialog, notes what it shows, lets `user` act on it.
PreferencesRun RunPreferences(const std::function<void(PreferencesDialog&)>& user) {
    // A stack frame as the parent; the dialog is declared after it, so the dialog is destroyed
    // first.
    wxFrame parent(nullptr, wxID_ANY, "parent");
    PreferencesDialog dialog(&parent);
    PreferencesRun run;
    // The callback runs once the modal loop is going, so the shown values are captured before user
    // changes a control.
    run.code = RunModal(dialog, [&] {
        run.shownLevel = dialog.AntialiasChoice()->GetSelection();
        run.shownStatistics = dialog.StatisticsBox()->GetValue();
        user(dialog);
    });
    run.level = dialog.AntialiasLevel();
    run.statistics = dialog.ShowStatistics();
    return run;
}

}  // namespace

// The antialias list is "4x", "16x", "64x" at positions 0 to 2. "8x" and the upper-case "16X" are
// unknown and show 4x. The statistics box shows checked when nothing is stored.
TEST(PreferencesDialog, OpensWithTheStoredValues) {
    AssertionsFail assertions;
    struct Case {
        const char* stored;  // null: nothing stored
        int statistics;      // -1: nothing stored
        int shownLevel;
        bool shownStatistics;
    };
    const Case cases[] = {
        {nullptr, -1, 0, true}, {"4x", 1, 0, true}, {"16x", 0, 1, false},
        {"64x", 1, 2, true},    {"8x", -1, 0, true}, {"16X", -1, 0, true},
    };
    for (const Case& c : cases) {
        ScopedMemoryConfig config;
        if (c.stored) config->Write("/Defaults/Rendering/Antialias", c.stored);
        if (c.statistics >= 0) config->Write("/Defaults/Rendering/ShowStatistics", c.statistics == 1);
        // Cancel is pressed at once, so only what was shown is checked.
        const PreferencesRun run = RunPreferences([](PreferencesDialog& d) { PressButton(d, wxID_CANCEL); });
        const std::string name = c.stored ? c.stored : "nothing stored";
        EXPECT_EQ(run.code, wxID_CANCEL) << name;
        EXPECT_EQ(run.shownLevel, c.shownLevel) << name;
        EXPECT_EQ(run.shownStatistics, c.shownStatistics) << name;
    }
}

// An unknown stored mode is shown as 4x. OK then writes "4x" over it, along with the statistics
// box as shown, checked since nothing was stored for it.
TEST(PreferencesDialog, OkStoresTheChoicesAndGivesThem) {
    AssertionsFail assertions;
    {
        ScopedMemoryConfig config;
        config->Write("/Defaults/Rendering/Antialias", "8x");
        const PreferencesRun run = RunPreferences([](PreferencesDialog& d) { PressButton(d, wxID_OK); });
        EXPECT_EQ(run.code, wxID_OK);
        EXPECT_EQ(config->Read("/Defaults/Rendering/Antialias", ""), "4x") << "an unknown mode is stored as 4x";
        EXPECT_TRUE(config->ReadBool("/Defaults/Rendering/ShowStatistics", false));
        EXPECT_EQ(run.level, 0);
        EXPECT_TRUE(run.statistics);
    }
    // Indexed by list position.
    const char* names[] = {"4x", "16x", "64x"};
    for (int level = 0; level < 3; ++level) {
        ScopedMemoryConfig config;
        const PreferencesRun run = RunPreferences([level](PreferencesDialog& d) {
            // Set without events; OK reads the controls as they stand.
            d.AntialiasChoice()->SetSelection(level);
            d.StatisticsBox()->SetValue(false);
            PressButton(d, wxID_OK);
        });
        EXPECT_EQ(run.code, wxID_OK);
        EXPECT_EQ(config->Read("/Defaults/Rendering/Antialias", ""), names[level]);
        EXPECT_FALSE(config->ReadBool("/Defaults/Rendering/ShowStatistics", true));
        EXPECT_EQ(run.level, level);
        EXPECT_FALSE(run.statistics);
    }
}

// Close on a modal dialog must end it with Cancel. AssertionsFail makes any toolkit assertion on
// either way, such as one from ending twice, a test failure.
TEST(PreferencesDialog, CancelAndTheCloseBoxStoreNothingAndEndOnce) {
    AssertionsFail assertions;
    const std::function<void(PreferencesDialog&)> ways[] = {
        [](PreferencesDialog& d) { PressButton(d, wxID_CANCEL); },
        [](PreferencesDialog& d) { d.Close(); },
    };
    for (const auto& leave : ways) {
        ScopedMemoryConfig config;
        const PreferencesRun run = RunPreferences([&](PreferencesDialog& d) {
            d.AntialiasChoice()->SetSelection(2);
            d.StatisticsBox()->SetValue(false);
            leave(d);
        });
        EXPECT_EQ(run.code, wxID_CANCEL);
        // Nothing is stored, though both controls were changed.
        EXPECT_FALSE(config->HasEntry("/Defaults/Rendering/Antialias"));
        EXPECT_FALSE(config->HasEntry("/Defaults/Rendering/ShowStatistics"));
    }
}

// ---------------------------------------------------------- background ----

namespace {

// Members are destroyed in reverse order: the parent frame goes first while AssertionsFail is
// still in place, so an assertion during teardown also fails the test.
class BackgroundDialogTest : public ::testing::Test {
protected:
    BackgroundDialogTest() {
        // The presets give the five skies listed below; the three folders form the texture mode's
        // list.
        sky.InitBackgroundPresets();
        sky.cubeMapFolders = {"asphalt_morning", "beach", "meadow"};
    }
    // The names the sky list must show, in the order of their preset keys 0 to 4.
    const std::vector<std::string> skies{"ClearSky", "Fine1", "Fine2", "Cloudy1", "Cloudy2"};

    AssertionsFail assertions;
    Background sky;
    wxFrame parent{nullptr, wxID_ANY, "parent"};
};

}  // namespace

TEST_F(BackgroundDialogTest, SkyModeListsThePresetsAndTextureModeTheFolders) {
    // Fine2 with folder 1 passed in: sky mode with Fine2 selected, and the folder kept for texture
    // mode.
    BackgroundSettingsDialog dialog(&parent, &sky, BackgroundId::Fine2, 1);
    const int code = RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.SimulationRadio()->GetValue());
        EXPECT_EQ(Entries(dialog.TypeList()), skies);
        EXPECT_EQ(dialog.TypeList()->GetStringSelection(), "Fine2");

        // Click sends the radio event, so the dialog switches its list to the folders.
        Click(dialog.TextureRadio());
        EXPECT_EQ(dialog.BackgroundIdChosen(), BackgroundId::Texture);
        EXPECT_EQ(Entries(dialog.TypeList()), sky.cubeMapFolders);
        EXPECT_EQ(dialog.TypeList()->GetSelection(), 1) << "the folder passed in";
        // Again: nothing changes.
        Click(dialog.TextureRadio());
        EXPECT_EQ(dialog.TypeList()->GetSelection(), 1);

        // Select sends the choice event, and the dialog records position 2 as the chosen folder.
        Select(dialog.TypeList(), 2);
        EXPECT_EQ(dialog.CubeMapIndexChosen(), 2);

        Click(dialog.SimulationRadio());
        EXPECT_EQ(dialog.BackgroundIdChosen(), BackgroundId::Fine1) << "always Fine1, whatever sky came in";
        EXPECT_EQ(dialog.TypeList()->GetStringSelection(), "Fine1");
        Click(dialog.TextureRadio());
        EXPECT_EQ(dialog.TypeList()->GetSelection(), 2) << "the folder chosen before";
        Click(dialog.SimulationRadio());
        // The simulation radio is chosen last, so OK ends with Fine1 while folder index 2 is still
        // held.
        PressButton(dialog, wxID_OK);
    });
    EXPECT_EQ(code, wxID_OK);
    EXPECT_EQ(dialog.BackgroundIdChosen(), BackgroundId::Fine1);
    EXPECT_EQ(dialog.CubeMapIndexChosen(), 2);
}

TEST_F(BackgroundDialogTest, EachListedSkyGivesItsPresetsId) {
    // A preset key between the skies and the texture key: the positions skip only the texture.
    sky.backgroundPresets[6] = {0.0f, "Storm"};
    BackgroundSettingsDialog dialog(&parent, &sky, BackgroundId::ClearSky, -1);
    // List position to preset key: position 5 gives key 6, and key 5 appears nowhere in the list.
    const int keys[] = {0, 1, 2, 3, 4, 6};
    RunModal(dialog, [&] {
        ASSERT_EQ(dialog.TypeList()->GetCount(), 6u);
        for (int position = 0; position < 6; ++position) {
            Select(dialog.TypeList(), position);
            EXPECT_EQ(dialog.BackgroundIdChosen(), keys[position]) << position;
        }
        PressButton(dialog, wxID_OK);
    });
    // The last selection before OK, position 5, stays chosen.
    EXPECT_EQ(dialog.BackgroundIdChosen(), 6);
}

TEST_F(BackgroundDialogTest, NoFolderChosenStaysUnchosen) {
    // Texture mode with folder -1: the folders are listed with none selected, and OK keeps -1.
    BackgroundSettingsDialog dialog(&parent, &sky, BackgroundId::Texture, -1);
    const int code = RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.TextureRadio()->GetValue());
        EXPECT_EQ(Entries(dialog.TypeList()), sky.cubeMapFolders);
        EXPECT_EQ(dialog.TypeList()->GetSelection(), wxNOT_FOUND);
        PressButton(dialog, wxID_OK);
    });
    EXPECT_EQ(code, wxID_OK);
    EXPECT_EQ(dialog.BackgroundIdChosen(), BackgroundId::Texture);
    EXPECT_EQ(dialog.CubeMapIndexChosen(), -1);
}

TEST_F(BackgroundDialogTest, UnknownIdsAndFoldersSelectNothingAndAddNothing) {
    const std::size_t presets = sky.backgroundPresets.size();
    // Key 5 is not among the listed skies: sky mode stays chosen and nothing is selected. The
    // preset count is compared so that the lookup of the unknown key is shown to add no entry.
    BackgroundSettingsDialog unknownSky(&parent, &sky, 5, 0);
    EXPECT_TRUE(unknownSky.SimulationRadio()->GetValue());
    EXPECT_EQ(unknownSky.TypeList()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(sky.backgroundPresets.size(), presets);
    // Folder 7 lies past the three listed.
    BackgroundSettingsDialog unknownFolder(&parent, &sky, BackgroundId::Texture, 7);
    EXPECT_EQ(unknownFolder.TypeList()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(unknownFolder.CubeMapIndexChosen(), 7) << "kept until the user picks one";
    // With no Background the list stays empty.
    BackgroundSettingsDialog noSky(&parent, nullptr, BackgroundId::Fine2, 0);
    EXPECT_EQ(noSky.TypeList()->GetCount(), 0u);
}

// Both ways must end with Cancel even after the user switched to texture mode.
TEST_F(BackgroundDialogTest, CancelAndTheCloseBoxEndWithCancel) {
    const std::function<void(BackgroundSettingsDialog&)> ways[] = {
        [](BackgroundSettingsDialog& d) { PressButton(d, wxID_CANCEL); },
        [](BackgroundSettingsDialog& d) { d.Close(); },
    };
    for (const auto& leave : ways) {
        BackgroundSettingsDialog dialog(&parent, &sky, BackgroundId::Fine2, 1);
        EXPECT_EQ(RunModal(dialog, [&] {
                      Click(dialog.TextureRadio());
                      leave(dialog);
                  }),
                  wxID_CANCEL);
    }
}

// ------------------------------------------------------------ eye height ----

namespace {

// Uses the pop-up the frame made, found among its direct children. Members are built in order, so
// the frame reads the fresh configuration and is destroyed before it.
class EyeHeightPopUpTest : public ::testing::Test {
protected:
    EyeHeightPopUpTest() {
        for (wxWindow* child : frame->GetChildren())
            if (auto* found = dynamic_cast<EyeHeightPopUp*>(child)) popUp = found;
        // Min x, y, z, then max x, y, z: 300 inches from bottom to top.
        SetBox({-500, -500, 0, 500, 500, 300});
    }
    void SetBox(std::array<float, 6> box) {
        std::copy(box.begin(), box.end(), frame->Renderer()->scene.boundingBox);
    }
    // ChangeValue sends no text event, so without enter the text waits unapplied until the field
    // loses focus. With enter, a text-enter event carrying the field's text is processed.
    void Type(const std::string& text, bool enter = true) {
        popUp->Field()->ChangeValue(wxString::FromUTF8(text));
        if (!enter) return;
        wxCommandEvent event(wxEVT_TEXT_ENTER, popUp->Field()->GetId());
        event.SetEventObject(popUp->Field());
        event.SetString(popUp->Field()->GetValue());
        popUp->Field()->GetEventHandler()->ProcessEvent(event);
    }
    // The kill-focus event the field gets when the user clicks elsewhere.
    void LoseFocus() {
        wxFocusEvent event(wxEVT_KILL_FOCUS, popUp->Field()->GetId());
        event.SetEventObject(popUp->Field());
        popUp->Field()->GetEventHandler()->ProcessEvent(event);
    }
    void PressEscape() {
        // Escape as a char-hook event, with the field as its object.
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = WXK_ESCAPE;
        event.SetEventObject(popUp->Field());
        popUp->Field()->GetEventHandler()->ProcessEvent(event);
    }
    // An arrow of the spin control, as the control sends it.
    void Spin(bool up) {
        wxSpinEvent event(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, popUp->Spin()->GetId());
        event.SetEventObject(popUp->Spin());
        popUp->Spin()->GetEventHandler()->ProcessEvent(event);
    }
    std::string Field() const { return popUp->Field()->GetValue().utf8_string(); }
    void Open() {
        // Shows the pop-up at that point through the frame's panels; the field then holds the
        // current eye height.
        frame->GetPanels().showEyeHeightPopUp(wxPoint(300, 300));
    }

    ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    EyeHeightPopUp* popUp = nullptr;
};

}  // namespace

TEST_F(EyeHeightPopUpTest, TypedLengthsAreHeldToTheLimits) {
    ASSERT_NE(popUp, nullptr) << "the frame makes its pop-up at start-up";
    EXPECT_FALSE(popUp->IsShown());
    Open();
    EXPECT_TRUE(popUp->IsShown());
    // 70 inches is the height a fresh frame starts with.
    EXPECT_EQ(Field(), FormatInches(70.0f));
    struct Case {
        const char* typed;
        float height;
    };
    // The scene is 300 inches tall: the limit is 3000.
    const Case cases[] = {
        {"2m", 78.740157f}, {"0", 0.5f}, {"0.2", 0.5f}, {"4000", 3000.0f}, {"6'", 72.0f}, {"3000.5", 3000.0f},
    };
    // "2m" is 2000 mm / 25.4 = 78.740157 inches and "6'" is 72 inches. "0" and "0.2" are raised to
    // the 0.5 minimum, and "4000" and "3000.5" are lowered to 3000.
    for (const Case& c : cases) {
        // Reopened each time, since Enter closes it.
        Open();
        Type(c.typed);
        EXPECT_FLOAT_EQ(frame->EyeHeight(), c.height) << c.typed;
        // The field shows the height as applied, limits included, not as typed.
        EXPECT_EQ(Field(), FormatInches(c.height)) << c.typed;
        EXPECT_FALSE(popUp->IsShown()) << "Enter closes it";
    }
}

TEST_F(EyeHeightPopUpTest, FocusLossAppliesClosesAndNeverRounds) {
    Open();
    Type("2m");
    ASSERT_FLOAT_EQ(frame->EyeHeight(), 78.740157f);
    LoseFocus();
    EXPECT_FALSE(popUp->IsShown());
    EXPECT_FLOAT_EQ(frame->EyeHeight(), 78.740157f) << "the shown 78.7 is not read back";
    // Reopened and left untouched: the field's shown text is again not read back.
    Open();
    LoseFocus();
    EXPECT_FLOAT_EQ(frame->EyeHeight(), 78.740157f);

    // Typed and left without Enter: applied on the way out.
    Open();
    // Typed without Enter, so only the focus loss applies it.
    Type("100", false);
    LoseFocus();
    EXPECT_FLOAT_EQ(frame->EyeHeight(), 100.0f);
    EXPECT_FALSE(popUp->IsShown());

    // No length at all: nothing changes, the text stays, the pop-up still closes.
    Open();
    // "abc" with Enter: no length is found, so neither the height nor the field's text changes.
    Type("abc");
    EXPECT_EQ(Field(), "abc");
    EXPECT_FLOAT_EQ(frame->EyeHeight(), 100.0f);
    LoseFocus();
    EXPECT_FLOAT_EQ(frame->EyeHeight(), 100.0f);
    EXPECT_FALSE(popUp->IsShown());
}

TEST_F(EyeHeightPopUpTest, EscapeClosesAndKeepsTheHeight) {
    Open();
    // Typed without Enter, so only a focus loss could apply it.
    Type("3m", false);
    PressEscape();
    EXPECT_FALSE(popUp->IsShown());
    // The focus leaves the field as the pop-up hides: what was typed is gone by then.
    LoseFocus();
    // 70 is the start height; the 3 m never reached it.
    EXPECT_FLOAT_EQ(frame->EyeHeight(), 70.0f);
    Open();
    // On opening, the field is refilled from the height and the typed text is gone.
    EXPECT_EQ(Field(), FormatInches(70.0f));
}

TEST_F(EyeHeightPopUpTest, ArrowsStepByFourInsideTheLimits) {
    Open();
    struct Case {
        float from;
        bool up;
        float to;
    };
    const Case cases[] = {{70, true, 76}, {70, false, 68}, {72, true, 76}, {72, false, 68},
                          {4, false, 0.5f}, {0.5f, false, 0.5f}, {0.5f, true, 4}, {2998, true, 3000}};
    // The cases match a step from the multiple of four nearest the height, held to 0.5 and 3000.
    // 70 counts as 72, so up gives 76 and down 68. 0.5 counts as 0, so up gives 4 and down is held
    // at 0.5. 2998 counts as 3000, and up is held there.
    for (const Case& c : cases) {
        frame->SetEyeHeight(c.from);
        Spin(c.up);
        EXPECT_FLOAT_EQ(frame->EyeHeight(), c.to) << c.from << (c.up ? " up" : " down");
        EXPECT_EQ(Field(), FormatInches(c.to));
    }
}

TEST_F(EyeHeightPopUpTest, FlatAndEmptyScenesKeepTheMinimum) {
    const float kMax = std::numeric_limits<float>::max();
    const float kLowest = std::numeric_limits<float>::lowest();
    for (const auto& box : {std::array<float, 6>{0, 0, 10, 100, 100, 10},
                            std::array<float, 6>{kMax, kMax, kMax, kLowest, kLowest, kLowest}}) {
        SetBox(box);
        Open();
        Type("70");
        EXPECT_EQ(frame->EyeHeight(), 0.5f);
        frame->SetEyeHeight(70.0f);
        Spin(true);
        EXPECT_EQ(frame->EyeHeight(), 0.5f);
        Type("0");
        EXPECT_EQ(frame->EyeHeight(), 0.5f);
        EXPECT_EQ(Field(), FormatInches(0.5f));
        // Closes the pop-up before the next box.
        LoseFocus();
    }
}

TEST_F(EyeHeightPopUpTest, ClosingOnlyHidesIt) {
    Open();
    // Close(true) forces the close, which cannot be vetoed, yet the pop-up only hides and is not
    // being deleted.
    popUp->Close(true);
    EXPECT_FALSE(popUp->IsShown());
    EXPECT_FALSE(popUp->IsBeingDeleted());
    Open();
    EXPECT_TRUE(popUp->IsShown());
}

// ---------------------------------------------------------- message boxes ----

// A message box is a dialog window whose title is its caption, the title a window
// manager shows (GTK's own message dialog has none), and it answers as
// wxMessageBox does, with the icon wxMessageBox would give it.
TEST(MessageBox, TitledWithItsCaptionAndAnsweredAsWxMessageBox) {
    // Per case: the style passed, the button the box is answered with, the code ShowMessageBox
    // must return (wxOK, wxYES and so on, as wxMessageBox returns them, not the button ids) and
    // the expected icon. A style without an icon gets the information icon, and wxYES_NO gets the
    // question icon.
    const struct {
        long style;
        int button;
        int answer;
        long icon;
    } cases[] = {
        {wxOK, wxID_OK, wxOK, wxICON_INFORMATION},
        {wxOK | wxCANCEL, wxID_CANCEL, wxCANCEL, wxICON_INFORMATION},
        {wxOK | wxICON_ERROR, wxID_OK, wxOK, wxICON_ERROR},
        {wxYES_NO, wxID_YES, wxYES, wxICON_QUESTION},
        {wxYES_NO, wxID_NO, wxNO, wxICON_QUESTION},
    };
    for (const auto& c : cases) {
        wxString title;
        long style = 0;
        int answer = 0;
        // wxCENTRE is or'ed into every style; only the icon bits are compared below.
        wxTEST_DIALOG(answer = ShowMessageBox("The text.", "Message", c.style | wxCENTRE),
                      ExpectDialog<MessageDialog>([&](MessageDialog& box) {
                          title = box.GetTitle();
                          style = box.GetMessageDialogStyle();
                          // The id of the answering button; ShowMessageBox must turn it into the
                          // wxMessageBox code.
                          return c.button;
                      }));
        EXPECT_EQ(answer, c.answer) << c.style;
        EXPECT_EQ(title, "Message");
        EXPECT_EQ(style & wxICON_MASK, c.icon) << c.style;
    }
    // A note and an error, each with its icon.
    for (const auto& [show, icon] : {std::pair{&ShowOkMessage, wxICON_INFORMATION}, {&ShowErrorMessage, wxICON_ERROR}}) {
        wxString title;
        long style = 0;
        wxTEST_DIALOG(show(nullptr, "A note."), ExpectDialog<MessageDialog>([&](MessageDialog& box) {
                          title = box.GetTitle();
                          style = box.GetMessageDialogStyle();
                          return wxID_OK;
                      }));
        EXPECT_EQ(title, "Message");
        EXPECT_EQ(style & wxICON_MASK, icon);
    }
}
