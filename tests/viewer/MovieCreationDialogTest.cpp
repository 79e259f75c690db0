// The movie settings dialog: what it shows from the presets and the configuration,
// which fields it lets the user change, and what OK accepts, refuses and keeps.

#include "tests/viewer/DialogTesting.h"

#include "tests/viewer/WxTestEnvironment.h"
#include "viewer/MovieCreationDialog.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

using test::ExpectMessage;

class MovieCreationDialogTest : public ::testing::Test {
protected:
    // Destroy() is the wxWidgets way to dispose of a top-level window. A test that destroys the
    // dialog itself must reset dialog_ to nullptr, or this destructor destroys it twice.
    ~MovieCreationDialogTest() override {
        if (dialog_) dialog_->Destroy();
    }

    // InitDialog triggers wxWidgets' data transfer to the window, so the fields hold what the
    // dialog reads from presets_ and config_, just as when it is shown. Open overwrites dialog_
    // without destroying the previous dialog, so a test that opens a second one must destroy the
    // first before calling it.
    MovieCreationDialog& Open() {
        dialog_ = new MovieCreationDialog(nullptr, presets_);
        dialog_->InitDialog();
        return *dialog_;
    }

    // SetSelection alone raises no wxEVT_CHOICE event. The test builds and processes the event
    // itself, so the dialog's own handler runs and refills and enables the fields for that row.
    void Select(int row) {
        dialog_->TypeChoice()->SetSelection(row);
        wxCommandEvent event(wxEVT_CHOICE, dialog_->TypeChoice()->GetId());
        event.SetEventObject(dialog_->TypeChoice());
        event.SetInt(row);
        dialog_->TypeChoice()->GetEventHandler()->ProcessEvent(event);
    }

    // Clicks OK; the message shown, or empty.
    wxString ClickOk() {
        wxString message;
        // Clearing the return code first means a code read after the click comes from this click.
        // A refusal leaves it at -3 and an acceptance sets wxID_OK.
        dialog_->SetReturnCode(0);
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(dialog_->OkButton());
        // A refused OK shows one message box, which is caught into message. Optional() lets an
        // accepted OK show nothing without failing the test.
        wxTEST_DIALOG(dialog_->OkButton()->GetEventHandler()->ProcessEvent(click),
                      ExpectMessage(&message).Optional());
        return message;
    }

    // Every /Defaults/MovieCreation_* value the tests write is read by the dialog from here, and
    // what OK accepts is written back here.
    test::ScopedMemoryConfig config_;
    // The dialog takes presets_ by reference, fills its fields from these rows, and on OK writes
    // the accepted values into the selected row, as the tests read back from presets_.
    MovieExportPresets presets_;
    MovieCreationDialog* dialog_ = nullptr;
};

// Stored values map onto the controls: the text "64x" picks antialias row 2 of 3, index 4 picks
// type row 4 with that preset's size, bit rate and frame rate, and speed 2.5 shows as "2.5".
TEST_F(MovieCreationDialogTest, ShowsTheStoredChoices) {
    config_->Write("/Defaults/MovieCreation_Antialias", "64x");
    config_->Write("/Defaults/MovieCreation_PresetIndex", 4L);
    config_->Write("/Defaults/MovieCreation_CameraSpeedFactor", 2.5);
    config_->Write("/Defaults/MovieCreation_IsPreview", true);
    MovieCreationDialog& dialog = Open();
    EXPECT_EQ(dialog.GetTitle(), "Movie Settings");
    EXPECT_EQ(dialog.AntialiasChoice()->GetCount(), 3u);
    EXPECT_EQ(dialog.AntialiasChoice()->GetSelection(), 2);
    // ASSERT rather than EXPECT, so GetString(1) below never reads past a shorter list.
    ASSERT_EQ(dialog.TypeChoice()->GetCount(), 7u);
    EXPECT_EQ(dialog.TypeChoice()->GetString(1), "YouTube HD (AVC/H.264, *.mp4)");
    EXPECT_EQ(dialog.TypeChoice()->GetSelection(), 4);
    EXPECT_EQ(dialog.WidthField()->GetValue(), "1920");
    EXPECT_EQ(dialog.HeightField()->GetValue(), "1080");
    EXPECT_EQ(dialog.BitRateField()->GetValue(), "15000");
    EXPECT_EQ(dialog.FrameRateField()->GetValue(), "30");
    EXPECT_EQ(dialog.CameraSpeedField()->GetValue(), "2.5");
    EXPECT_TRUE(dialog.PreviewBox()->GetValue());
}

// Each case pairs a row index outside the 7 rows or not a number (the 14-digit one overflows an
// int) with a speed that is zero, NaN, negative or beyond float range. The preview text in each
// case is not a boolean. Every case must fall back to row 0, speed "1.0" and preview off.
TEST_F(MovieCreationDialogTest, UnknownStoredChoicesFallBackToTheFirst) {
    const struct {
        const char *index, *speed, *preview;
    } cases[] = {{"7", "0", "2"}, {"-1", "nan", "maybe"}, {"99999999999999", "-2.5", "-1"}, {"x", "1e39", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        config_->Write("/Defaults/MovieCreation_Antialias", "8x");
        config_->Write("/Defaults/MovieCreation_PresetIndex", wxString(c.index));
        config_->Write("/Defaults/MovieCreation_CameraSpeedFactor", wxString(c.speed));
        config_->Write("/Defaults/MovieCreation_IsPreview", wxString(c.preview));
        MovieCreationDialog& dialog = Open();
        EXPECT_EQ(dialog.AntialiasChoice()->GetSelection(), 0);
        EXPECT_EQ(dialog.TypeChoice()->GetSelection(), 0);
        EXPECT_EQ(dialog.CameraSpeedField()->GetValue(), "1.0");
        EXPECT_FALSE(dialog.PreviewBox()->GetValue());
        // Reset after each case, so the next Open and the fixture's destructor never touch the
        // destroyed dialog.
        dialog_->Destroy();
        dialog_ = nullptr;
    }
}

// For every preset row, width, height and frame rate are enabled unless the preset allows no
// edits, and bit rate only when it allows all. Camera speed, preview and antialias stay enabled
// for every row, and the width field shows the row's width even when disabled.
TEST_F(MovieCreationDialogTest, FieldsEnabledAsThePresetAllows) {
    MovieCreationDialog& dialog = Open();
    for (int row = 0; row < kMoviePresetCount; ++row) {
        SCOPED_TRACE(row);
        Select(row);
        const auto editable = presets_[row].editable;
        const bool size = editable != MovieFieldsEditable::None;
        EXPECT_EQ(dialog.WidthField()->IsEnabled(), size);
        EXPECT_EQ(dialog.HeightField()->IsEnabled(), size);
        EXPECT_EQ(dialog.FrameRateField()->IsEnabled(), size);
        EXPECT_EQ(dialog.BitRateField()->IsEnabled(), editable == MovieFieldsEditable::All);
        EXPECT_TRUE(dialog.CameraSpeedField()->IsEnabled());
        EXPECT_TRUE(dialog.PreviewBox()->IsEnabled());
        EXPECT_TRUE(dialog.AntialiasChoice()->IsEnabled());
        EXPECT_EQ(dialog.WidthField()->GetValue(), wxString::Format("%d", presets_[row].width));
    }
}

// Rows 0 to 2 give their preset's width and bit rate from GetSettings, whatever the field holds.
// With an empty configuration, speed is 1.0 and antialias 0.
TEST_F(MovieCreationDialogTest, FixedPresetsGiveTheirOwnValues) {
    MovieCreationDialog& dialog = Open();
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        Select(row);
        // Text in the disabled fields is not read.
        dialog.WidthField()->SetValue("77");
        wxString filter;
        MovieSettings settings;
        float speed = 0;
        int antialias = -1;
        // ASSERT, because on failure the outputs would be left at their starting values.
        ASSERT_TRUE(dialog.GetSettings(filter, settings, speed, antialias));
        EXPECT_EQ(filter, "MPEG-4 (*.mp4)|*.mp4");
        EXPECT_EQ(settings.width, presets_[row].width);
        EXPECT_EQ(settings.bitRateKbps, presets_[row].bitRateKbps);
        EXPECT_EQ(speed, 1.0f);
        EXPECT_EQ(antialias, 0);
    }
}

// Each case types into one row and presses OK, expecting the given message. Text that does not
// parse yields "Invalid parameters." before any range check, and the later cases walk the range
// checks. In every case the row, the configuration and the typed speed text must stay as they
// were.
TEST_F(MovieCreationDialogTest, OkRefusesBadValuesAndKeepsNone) {
    struct Case {
        const char* name;
        int row;
        const char* width;
        const char* height;
        const char* bitRate;
        const char* frameRate;
        const char* speed;
        const char* message;
    } const cases[] = {
        {"width not a number", 5, "12a", "720", "8000", "30", "1.0", "Invalid parameters."},
        {"speed not a number", 0, "", "", "", "", "fast", "Invalid parameters."},
        {"empty frame rate", 3, "640", "480", "", "", "1.0", "Invalid parameters."},
        {"width 1", 5, "1", "720", "8000", "30", "1.0", "Width and Height must be equal to or larger than 2."},
        {"height 9000", 5, "1280", "9000", "8000", "30", "1.0",
         "Width and Height must be equal to or smaller than 8192."},
        {"bit rate 0", 5, "1280", "720", "0", "30", "1.0", "Bit Rate must be 1k - 100000k bps."},
        {"bit rate 100001", 4, "1280", "720", "100001", "30", "1.0", "Bit Rate must be 1k - 100000k bps."},
        {"121 fps", 5, "1280", "720", "8000", "121", "1.0", "Frame Rate must be 1.0 - 120.0 fps."},
        {"0.5 fps", 3, "640", "480", "", "0.5", "1.0", "Frame Rate must be 1.0 - 120.0 fps."},
        {"speed 0", 5, "1280", "720", "8000", "30", "0", "Camera Speed must be larger than 0."},
        {"odd MPEG-4", 6, "641", "480", "3000", "30", "1.0", "The resolution of a MPEG4 movie must be an even number."},
        {"odd H.264", 5, "641", "480", "3000", "30", "1.0", "The resolution of a H.264 movie must be an even number."},
    };
    MovieCreationDialog& dialog = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.row);
        const MovieSettings before = presets_[c.row];
        // Fixed rows disable the size fields, so their text is only typed where the row would read
        // it.
        if (dialog.WidthField()->IsEnabled()) {
            dialog.WidthField()->SetValue(c.width);
            dialog.HeightField()->SetValue(c.height);
            dialog.FrameRateField()->SetValue(c.frameRate);
        }
        // Rows 3 and 4 differ here: row 4 takes a typed bit rate and hits the bound, while the
        // case for row 3 types none.
        if (dialog.BitRateField()->IsEnabled()) dialog.BitRateField()->SetValue(c.bitRate);
        dialog.CameraSpeedField()->SetValue(c.speed);
        EXPECT_EQ(ClickOk(), c.message);
        // A refused OK leaves the dialog open with return code -3, neither ClickOk's 0 nor
        // wxID_OK.
        EXPECT_EQ(dialog.GetReturnCode(), -3);
        // Nothing refused reaches the preset or the configuration.
        EXPECT_EQ(presets_[c.row].width, before.width);
        EXPECT_EQ(presets_[c.row].height, before.height);
        EXPECT_EQ(presets_[c.row].bitRateKbps, before.bitRateKbps);
        EXPECT_EQ(presets_[c.row].frameRate, before.frameRate);
        // The configuration starts empty in this test, so any preset index found here could only
        // come from a refused OK.
        EXPECT_FALSE(config_->HasEntry("/Defaults/MovieCreation_PresetIndex"));
        // The fields keep what the user typed.
        EXPECT_EQ(dialog.CameraSpeedField()->GetValue(), c.speed);
    }
}

// A full accepted round trip through row 5: the typed values land in presets_[5], the choices land
// in the configuration, GetSettings reports them, and a new dialog shows them again.
TEST_F(MovieCreationDialogTest, OkKeepsAcceptedValuesAndChoices) {
    MovieCreationDialog& dialog = Open();
    Select(5);
    dialog.WidthField()->SetValue("641");
    // Only the last text counts: 641 would be odd for H.264, but 800 replaces it before OK.
    dialog.WidthField()->SetValue("800");
    dialog.HeightField()->SetValue("600");
    // 100000 is the inclusive upper bit-rate bound.
    dialog.BitRateField()->SetValue("100000");
    dialog.FrameRateField()->SetValue("29.97");
    dialog.CameraSpeedField()->SetValue("0.01");
    dialog.PreviewBox()->SetValue(true);
    // Antialias row 1 is stored as the text "16x", as read back below.
    dialog.AntialiasChoice()->SetSelection(1);
    EXPECT_EQ(ClickOk(), "");
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);

    const MovieSettings& row = presets_[5];
    EXPECT_EQ(row.width, 800);
    EXPECT_EQ(row.height, 600);
    EXPECT_EQ(row.bitRateKbps, 100000);
    EXPECT_DOUBLE_EQ(row.frameRate, 29.97);
    EXPECT_EQ(config_->ReadLong("/Defaults/MovieCreation_PresetIndex", -1), 5);
    EXPECT_EQ(config_->Read("/Defaults/MovieCreation_Antialias", ""), "16x");
    EXPECT_NEAR(config_->ReadDouble("/Defaults/MovieCreation_CameraSpeedFactor", 0), 0.01, 1e-6);
    EXPECT_TRUE(config_->ReadBool("/Defaults/MovieCreation_IsPreview", false));

    wxString filter;
    MovieSettings settings;
    float speed = 0;
    int antialias = 0;
    // GetSettings after OK reports the checked preview as 1 and the antialias row as its index.
    ASSERT_TRUE(dialog.GetSettings(filter, settings, speed, antialias));
    EXPECT_EQ(settings.preview, 1);
    EXPECT_EQ(antialias, 1);
    EXPECT_FLOAT_EQ(speed, 0.01f);

    // The next dialog shows the accepted values again, the slow camera speed as it is.
    dialog_->Destroy();
    // Open replaces the pointer to the destroyed dialog, so the fixture's destructor destroys only
    // this one.
    MovieCreationDialog& next = Open();
    EXPECT_EQ(next.TypeChoice()->GetSelection(), 5);
    EXPECT_EQ(next.WidthField()->GetValue(), "800");
    EXPECT_EQ(next.FrameRateField()->GetValue(), "29.97");
    EXPECT_EQ(next.CameraSpeedField()->GetValue(), "0.01");
    // The reshown "0.01" passes OK again; shown rounded to one decimal as "0.0", it would be
    // refused as a zero speed.
    EXPECT_EQ(ClickOk(), "");
}

// Row 3 writes AVI: an odd width passes because the even-size rule is only for MPEG-4 and H.264.
// The typed bit rate of 0 is not read, so the preset's 3000 stays.
TEST_F(MovieCreationDialogTest, AviPresetTakesAnOddSizeButNotItsBitRate) {
    MovieCreationDialog& dialog = Open();
    Select(3);
    dialog.WidthField()->SetValue("641");
    dialog.BitRateField()->SetValue("0");
    EXPECT_EQ(ClickOk(), "");
    wxString filter;
    MovieSettings settings;
    float speed = 0;
    int antialias = 0;
    ASSERT_TRUE(dialog.GetSettings(filter, settings, speed, antialias));
    EXPECT_EQ(filter, "AVI (*.avi)|*.avi");
    EXPECT_EQ(settings.width, 641);
    EXPECT_EQ(settings.bitRateKbps, 3000);
}

// A vetoable close event must end the dialog as a cancel, with return code wxID_CANCEL.
TEST_F(MovieCreationDialogTest, ClosingCancels) {
    MovieCreationDialog& dialog = Open();
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, dialog.GetId());
    close.SetEventObject(&dialog);
    close.SetCanVeto(true);
    dialog.GetEventHandler()->ProcessEvent(close);
    EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);
}

}  // namespace
}  // namespace vl
