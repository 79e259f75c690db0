// The lighting panel inside the main frame: made by the frame, refreshed by scene
// preparation, rendering through the real renderer, and its presets kept in a
// configuration file across a restart of the viewer.

#include "MainFrameTestSupport.h"
#include "WxTestEnvironment.h"
#include "renderer/RaytraceImpl.h"
#include "viewer/LightPanel.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/filename.h>

using namespace vl;
using namespace vl::test;

namespace {

// Sets the event's source and id to the target's before processing, so handlers bound to the
// control's id see the event as coming from that control.
void Deliver(wxWindow* target, wxEvent& event) {
    event.SetEventObject(target);
    event.SetId(target->GetId());
    target->GetEventHandler()->ProcessEvent(event);
}

// Moves the slider first, then sends the release, so a handler that reads the slider and one that
// reads the event's position see the same value.
void ReleaseSlider(const LightPanelRow& row, int position) {
    row.slider->SetValue(position);
    wxScrollEvent event(wxEVT_SCROLL_CHANGED, row.slider->GetId(), position, wxHORIZONTAL);
    Deliver(row.slider, event);
}

// A configuration file of the test's own, in place of the user's.
class ScopedFileConfig {
public:
    // CreateTempFileName makes a file with a unique name. Open then installs a wxFileConfig on it
    // as the application's global configuration.
    ScopedFileConfig() : file_(wxFileName::CreateTempFileName("vl-viewer-config")) { Open(); }
    // Puts back the configuration that was global before the first Open, deletes the test's own,
    // and removes the file.
    ~ScopedFileConfig() {
        delete wxConfigBase::Set(previous_);
        wxRemoveFile(file_);
    }
    // As the next start of the viewer finds it.
    void Reopen() {
        // Deleting the current wxFileConfig writes it to the file. Opening a new one then reads
        // back only what reached the file, as the viewer's next start would.
        delete wxConfigBase::Set(nullptr);
        Open();
    }

private:
    void Open() {
        wxConfigBase* old =
            wxConfigBase::Set(new wxFileConfig(wxEmptyString, wxEmptyString, file_, wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
        // Only the first Open keeps what it replaced. On a reopen, Set(nullptr) has already left
        // nothing global, so old is null and must not overwrite previous_.
        if (!opened_) previous_ = old;
        opened_ = true;
    }
    wxString file_;
    wxConfigBase* previous_ = nullptr;
    bool opened_ = false;
};

}  // namespace

// The frame builds the panel disabled, and preparing a scene enables it. Sun 2.5 then shows at
// slider 25 (scale 10) with text "2.5", and contrast 0.57 at slider 57 (scale 100).
TEST(LightPanelInFrame, PreparationShowsTheRenderersValuesAndEnablesThePanel) {
    ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    LightPanel* panel = frame->GetLightPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(frame->GetPanels().lighting, panel);
    EXPECT_EQ(panel->GetParent(), frame.get());
    EXPECT_FALSE(panel->IsEnabled()) << "until the first scene is prepared";
    // What the model's stored parameters would have put into the renderer.
    frame->Renderer()->sunFactor = 2.5f;
    frame->Renderer()->contrast = 0.57f;
    ShowSmallScene(*frame);
    EXPECT_TRUE(panel->IsEnabled());
    EXPECT_EQ(panel->LightRow(0).slider->GetValue(), 25);
    EXPECT_EQ(panel->LightRow(0).field->GetValue(), "2.5");
    EXPECT_EQ(panel->ImageRow(1).slider->GetValue(), 57);
    // Preparing the scene starts rendering; the test ends only once the frame reports idle.
    ASSERT_TRUE(WaitUntilIdle(*frame));
}

TEST(LightPanelInFrame, ReleasingTheSunSliderRendersWithTheNewFactor) {
    ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    ShowSmallScene(*frame);
    ASSERT_TRUE(WaitUntilIdle(*frame));
    RaytraceImpl& renderer = *frame->Renderer();
    const CameraSnapshot camera = renderer.CurrentCamera();
    // Position 30 with the sun row's scale of 10 gives factor 3.0. The release alone starts a new
    // full render, and the eye position is unchanged, so the view is not moved.
    ReleaseSlider(frame->GetLightPanel()->LightRow(0), 30);
    EXPECT_EQ(renderer.sunFactor, 3.0f);
    EXPECT_NE(renderer.renderState, RenderState::Idle) << "a new image";
    ASSERT_TRUE(WaitUntilIdle(*frame));
    EXPECT_EQ(renderer.factorSnapshot.sun, 3.0f);
    EXPECT_EQ(renderer.currentMode, RenderMode::Full);
    const CameraSnapshot after = renderer.CurrentCamera();
    EXPECT_EQ(after.eye[1], camera.eye[1]) << "the same camera";
}

TEST(LightPanelInFrame, PresetsSurviveARestart) {
    ScopedFileConfig config;
    {
        // Created with new and ended by Close(true). Pumping events and running idle lets the
        // deferred destruction finish, so whatever the frame writes on closing is in the
        // configuration before Reopen.
        MainFrame* frame = new MainFrame(-1, 0);
        LightPanel* panel = frame->GetLightPanel();
        frame->Renderer()->sunFactor = 2.55f;
        frame->Renderer()->gamma = 1.8f;
        // "Evening" is saved with sun 2.55 and gamma 1.8. The sun is then set to 0.7, so "Noon"
        // gets sun 0.7 with the same gamma.
        for (const char* name : {"Evening", "Noon"}) {
            panel->PresetCombo()->SetValue(name);
            wxCommandEvent click(wxEVT_BUTTON);
            Deliver(panel->SaveButton(), click);
            frame->Renderer()->sunFactor = 0.7f;
        }
        ASSERT_EQ(frame->LightImagePresets().size(), 2u);
        EXPECT_TRUE(frame->Close(true));
        Pump(0.2);
        wxTheApp->ProcessIdle();
    }
    config.Reopen();
    FramePtr frame = NewFrame();
    // The configuration decides the order it lists them in.
    std::vector<LightImagePreset> presets = frame->LightImagePresets();
    ASSERT_EQ(presets.size(), 2u);
    // Puts the pair in name order, since the configuration may list them either way.
    if (presets[0].name != "Evening") std::swap(presets[0], presets[1]);
    EXPECT_EQ(presets[0].name, "Evening");
    EXPECT_EQ(presets[0].sun, 2.55f);
    EXPECT_EQ(presets[0].gamma, 1.8f);
    EXPECT_EQ(presets[1].name, "Noon");
    EXPECT_EQ(presets[1].sun, 0.7f);
    // After a scene is prepared, the combo lists the reloaded presets in the same order as the
    // frame's vector.
    ShowSmallScene(*frame);
    wxComboBox* list = frame->GetLightPanel()->PresetCombo();
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetString(0), frame->LightImagePresets()[0].name) << "listed in the frame's order";
    EXPECT_EQ(list->GetString(1), frame->LightImagePresets()[1].name);
}
