// The light-map dialog: the mesh size it shows, the range OK accepts, and the
// question before light maps in use are replaced.

#include "DialogTesting.h"
#include "WxTestEnvironment.h"
#include "viewer/LightMapDialog.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <memory>

using namespace vl;
using vl::test::ExpectMessage;
using vl::test::ExpectModalDoing;

namespace {

// Opens a dialog for one test: it is shown and InitDialog runs, so the controls hold the values a
// user first sees. At the end the toolkit destroys it; the unique_ptr does not delete it.
struct OpenDialog {
    std::unique_ptr<LightMapDialog> dialog;
    OpenDialog(float meshSize, bool hasLightMaps) : dialog(new LightMapDialog(nullptr, meshSize, hasLightMaps)) {
        dialog->Show();
        dialog->InitDialog();
    }
    // release() takes the window out of the unique_ptr, so Destroy alone ends it and it is never
    // deleted twice.
    ~OpenDialog() { dialog.release()->Destroy(); }
    wxTextCtrl* MeshSize() const { return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(kLightMapMeshSize)); }
    // Sends a button event from the OK button through its own handler, the way a real click
    // arrives, so the dialog's OK checks run.
    void ClickOK() const {
        wxWindow* button = dialog->FindWindow(wxID_OK);
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
};

}  // namespace

// Each text goes straight to the parser; accepted means it returned true. Both bounds pass,
// surrounding spaces are allowed, and 0.099995 still passes while 0.09 fails, so the lower bound
// tolerates a shortfall somewhere between 0.000005 and 0.01. A comma decimal, nan, inf, a negative
// and empty text all fail.
TEST(LightMapMeshSize, RangeWithItsTolerance) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {{"0.1", true},      {"100000", true},  {" 2.5 ", true},   {"0.099995", true},
                          {"0.09", false},    {"100001", false}, {"abc", false},    {"", false},
                          {"2,5", false},     {"nan", false},    {"inf", false},    {"-1", false}};
    for (const Case& c : cases) {
        double value = 0.0;
        EXPECT_EQ(ParseLightMapMeshSize(wxString::FromUTF8(c.text), value), c.accepted) << c.text;
    }
}

// A size of 2.0 shows with two decimals as "2.00". The same dialog is reused for each bad text, so
// each refusal is checked from the state the previous one left. Each refusal must leave the run
// flag off and the size at 2.0.
TEST(LightMapDialog, ShowsTheMeshSizeAndChecksItOnOK) {
    OpenDialog d(2.0f, false);
    EXPECT_EQ(d.dialog->GetTitle(), "Create Lightmap");
    EXPECT_EQ(d.MeshSize()->GetValue(), "2.00");

    for (const char* bad : {"0.09", "100001", "many"}) {
        d.MeshSize()->ChangeValue(bad);
        wxString message;
        // wxTEST_DIALOG runs the click and fails unless exactly the expected modal message
        // appears, which is answered and its text captured.
        wxTEST_DIALOG(d.ClickOK(), ExpectMessage(&message));
        EXPECT_EQ(message, "The mesh size must be 0.1 - 100000.");
        EXPECT_FALSE(d.dialog->StartRun());
        EXPECT_EQ(d.dialog->MeshSize(), 2.0f);
    }
    // Without light maps OK starts the run at once, with no question.
    d.MeshSize()->ChangeValue("100000");
    // No modal answer is prepared, since without light maps no question should appear.
    vl::test::WithoutDialogs([&] { d.ClickOK(); });
    EXPECT_EQ(d.dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(d.dialog->MeshSize(), 100000.0f);
    EXPECT_TRUE(d.dialog->StartRun());
}

// For Cancel and then OK, a dialog that already has light maps asks one question after a valid
// size. Either way the dialog ends with OK and keeps the new size; only the answer decides
// StartRun.
TEST(LightMapDialog, AsksBeforeReplacingLightMapsInUse) {
    for (const int answer : {wxID_CANCEL, wxID_OK}) {
        OpenDialog d(2.0f, true);
        d.MeshSize()->ChangeValue("0.1");
        wxString question;
        wxTEST_DIALOG(d.ClickOK(), ExpectModalDoing<MessageDialog>(
                                       [&](MessageDialog* box) { question = box->GetMessage(); }, answer));
        EXPECT_EQ(question, "Do you update the lightmap?");
        // Cancel keeps the light maps in use, and the new size.
        EXPECT_EQ(d.dialog->StartRun(), answer == wxID_OK);
        // 0.1 has no exact float, so the size is compared within a few units in the last place.
        EXPECT_FLOAT_EQ(d.dialog->MeshSize(), 0.1f);
        EXPECT_EQ(d.dialog->GetReturnCode(), wxID_OK);
    }
}
