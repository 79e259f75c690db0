// The AVI compressor chooser: its list, its fields, and Cancel reaching the encoder.

#include "platform/media/AviCompressorDialog.h"
#include "platform/media/MovieEncoder.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/testing.h>

#include <filesystem>

namespace vl {
namespace {

TEST(AviCompressorDialogTest, UncompressedIsPreselectedAndTakesNoSettings) {
    // A default choice opens the dialog on the first compressor in the list, the uncompressed one.
    AviCompressorDialog dialog(nullptr, AviCompressorChoice{});
    ASSERT_EQ(dialog.compressorChoice->GetCount(), AviCompressors().size());
    EXPECT_EQ(dialog.compressorChoice->GetSelection(), 0);
    EXPECT_EQ(dialog.compressorChoice->GetString(0), "Full Frames (Uncompressed)");
    // Uncompressed takes no settings, so the key frame and data rate boxes and the quality slider
    // start disabled.
    EXPECT_FALSE(dialog.keyFrameBox->IsEnabled());
    EXPECT_FALSE(dialog.dataRateBox->IsEnabled());
    EXPECT_FALSE(dialog.qualitySlider->IsEnabled());
    // The code is four characters, the last a space.
    EXPECT_EQ(dialog.Choice().fourcc, "DIB ");
}

TEST(AviCompressorDialogTest, ChoiceCarriesKeyFramesDataRateAndQuality) {
    AviCompressorChoice initial;
    initial.fourcc = "MJPG";
    initial.keyFrameEvery = 10;
    initial.quality = 60;
    // The dialog opens on the compressor and values of the choice it is given.
    AviCompressorDialog dialog(nullptr, initial);
    EXPECT_EQ(AviCompressors()[dialog.compressorChoice->GetSelection()].fourcc, "MJPG");
    EXPECT_TRUE(dialog.keyFrameField->IsEnabled());
    // The data rate field stays off because the initial choice has no data rate (dataRateKBytes is
    // 0).
    EXPECT_FALSE(dialog.dataRateField->IsEnabled());
    EXPECT_TRUE(dialog.qualitySlider->IsEnabled());
    AviCompressorChoice chosen = dialog.Choice();
    EXPECT_EQ(chosen.fourcc, "MJPG");
    EXPECT_EQ(chosen.keyFrameEvery, 10);
    EXPECT_EQ(chosen.dataRateKBytes, 0);
    EXPECT_EQ(chosen.quality, 60);

    // A data rate rules out the quality.
    dialog.dataRateBox->SetValue(true);
    // SetValue sends no event in wxWidgets, so the test sends wxEVT_CHECKBOX itself to run the
    // dialog's handler that enables and disables the fields.
    wxCommandEvent click(wxEVT_CHECKBOX, dialog.dataRateBox->GetId());
    click.SetEventObject(dialog.dataRateBox);
    dialog.dataRateBox->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(dialog.dataRateField->IsEnabled());
    EXPECT_FALSE(dialog.qualitySlider->IsEnabled());
    dialog.dataRateField->SetValue(250);
    EXPECT_EQ(dialog.Choice().dataRateKBytes, 250);

    // Back to uncompressed: nothing else is chosen.
    dialog.compressorChoice->SetSelection(0);
    // SetSelection also sends no event, so wxEVT_CHOICE is sent by hand for the dialog to react to
    // the change.
    wxCommandEvent select(wxEVT_CHOICE, dialog.compressorChoice->GetId());
    select.SetEventObject(dialog.compressorChoice);
    dialog.compressorChoice->GetEventHandler()->ProcessEvent(select);
    EXPECT_FALSE(dialog.keyFrameField->IsEnabled());
    chosen = dialog.Choice();
    // Once back on uncompressed, Choice reports zero key frame interval and data rate even though
    // both were set just before.
    EXPECT_EQ(chosen.keyFrameEvery, 0);
    EXPECT_EQ(chosen.dataRateKBytes, 0);
}

TEST(AviCompressorDialogTest, CancelInTheChooserFailsOpen) {
    const auto path = std::filesystem::temp_directory_path() / "vl_chooser_cancel_test.avi";
    // With ChooseAviCompressor as its chooser, Open on a system-codec AVI shows
    // AviCompressorDialog modally.
    MovieEncoder encoder(ChooseAviCompressor);
    bool opened = true;
    // wxTEST_DIALOG runs Open and answers the modal AviCompressorDialog with Cancel; the
    // expectation fails if that dialog is not shown.
    wxTEST_DIALOG(opened = encoder.Open(path, 64, 48, MovieContainer::Avi, MovieCodec::SystemCodec, 0, 30.0, true, 0,
                                        nullptr),
                  wxExpectDismissableModal<AviCompressorDialog>(wxID_CANCEL));
    EXPECT_FALSE(opened);
    // A cancelled choice leaves no file under the path.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(AviCompressorDialogTest, OkInTheChooserOpensTheFile) {
    const auto path = std::filesystem::temp_directory_path() / "vl_chooser_ok_test.avi";
    MovieEncoder encoder(ChooseAviCompressor);
    bool opened = false;
    wxTEST_DIALOG(opened = encoder.Open(path, 64, 48, MovieContainer::Avi, MovieCodec::SystemCodec, 0, 30.0, true, 0,
                                        nullptr),
                  wxExpectDismissableModal<AviCompressorDialog>(wxID_OK));
    EXPECT_TRUE(opened);
    // The file appears only once Close succeeds, then is removed since its name in the temporary
    // folder is fixed and reused on each run.
    EXPECT_TRUE(encoder.Close());
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace vl
