// Light maps baked through the frame's command with the real builder: the maps a
// completed run switches on, what a cancelled run leaves, and a second bake.

#include "DialogTesting.h"
#include "LightMapAnswers.h"
#include "MainFrameTestSupport.h"
#include "WxTestEnvironment.h"
#include "renderer/RaytraceImpl.h"
#include "viewer/LightMapDialog.h"
#include "viewer/ProgressCancelDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

using namespace vl;
using namespace vl::test;

namespace {

ExpectModalDoing<MessageDialog> AnswerUpdate(int answer) {
    return ExpectModalDoing<MessageDialog>([](MessageDialog*) {}, answer);
}

bool WaitForRun(MainFrame& frame) {
    return PumpUntil([&] { return !frame.BakingLightMaps(); }, 60.0);
}

// Held by the test, so that a new page can never take the old one's address.
std::shared_ptr<std::uint8_t[]> FirstPage(const RaytraceImpl& renderer) {
    const auto& pages = renderer.scene.lightMapTextures;
    return pages.empty() || pages[0].levels.empty() ? nullptr : pages[0].levels[0].pixels;
}

}  // namespace

TEST(MainFrameLightMap, BakeCancelAndBakeAgain) {
    ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    ShowSmallScene(*frame);
    ASSERT_TRUE(WaitUntilIdle(*frame));
    RaytraceImpl& renderer = *frame->Renderer();

    wxTEST_DIALOG(frame->CreateLightMap(), AnswerLightMapMeshSize("40"));
    EXPECT_TRUE(frame->BakingLightMaps());
    EXPECT_FALSE(frame->IsEnabled());
    ASSERT_TRUE(WaitForRun(*frame));
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_FALSE(frame->ProgressWindow().IsShown());
    EXPECT_EQ(frame->LightMapMeshSize(), 40.0f);
    ASSERT_FALSE(renderer.scene.lightMapTextures.empty());
    EXPECT_EQ(renderer.useLightMap, 1);
    for (const auto& mesh : renderer.scene.meshes) {
        ASSERT_EQ(mesh->lightMapIndex.Size(), static_cast<std::size_t>(mesh->triangleCount));
        for (std::size_t t = 0; t < mesh->lightMapIndex.Size(); ++t)
            EXPECT_LT(static_cast<std::size_t>(mesh->lightMapIndex[t]), renderer.scene.lightMapTextures.size());
    }
    const std::shared_ptr<std::uint8_t[]> first = FirstPage(renderer);
    const std::size_t pages = renderer.scene.lightMapTextures.size();

    // Cancelled in the progress window: the maps in use stay, and stay on.
    wxTEST_DIALOG(frame->CreateLightMap(), AnswerLightMapMeshSize("30"), AnswerUpdate(wxID_OK));
    ASSERT_TRUE(frame->BakingLightMaps());
    wxWindow* cancel = wxWindow::FindWindowByLabel("Cancel", &frame->ProgressWindow());
    ASSERT_NE(cancel, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, cancel->GetId());
    click.SetEventObject(cancel);
    cancel->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(WaitForRun(*frame));
    EXPECT_EQ(FirstPage(renderer), first);
    EXPECT_EQ(renderer.scene.lightMapTextures.size(), pages);
    EXPECT_EQ(renderer.useLightMap, 1);

    // Cancel in the question starts nothing.
    wxTEST_DIALOG(frame->CreateLightMap(), AnswerLightMapMeshSize("30"), AnswerUpdate(wxID_CANCEL));
    EXPECT_FALSE(frame->BakingLightMaps());
    EXPECT_EQ(FirstPage(renderer), first);

    // A second bake replaces them.
    wxTEST_DIALOG(frame->CreateLightMap(), AnswerLightMapMeshSize("30"), AnswerUpdate(wxID_OK));
    ASSERT_TRUE(WaitForRun(*frame));
    ASSERT_FALSE(renderer.scene.lightMapTextures.empty());
    EXPECT_NE(FirstPage(renderer), first);
    EXPECT_EQ(renderer.useLightMap, 1);
}

// The host sends an edited model while the bake runs: the status bar says at once
// that the bake stops and the model comes without the new light maps, and that is
// what happens: the bake ends early, and with the host's next command the new model
// shows, without light maps.
TEST(MainFrameLightMap, AModelSentInTheMiddleStopsTheBakeAsTheStatusBarSays) {
    ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    ShowSmallScene(*frame);
    ASSERT_TRUE(WaitUntilIdle(*frame));
    const RaytraceImpl* first = frame->Renderer();
    bool reexported = false;
    ReExportWhenProgressShows(*frame, reexported, true);
    // Fine enough that the bake outlasts the re-send by far.
    wxTEST_DIALOG(frame->CreateLightMap(), AnswerLightMapMeshSize("2"));
    ASSERT_TRUE(reexported);
    const wxString said = MainFrame::KeptSceneMessage(RendererJob::LightMaps);
    EXPECT_TRUE(said.Contains("bake stops")) << said;
    EXPECT_TRUE(PumpUntil([&] { return frame->GetStatusBar()->GetStatusText(0) == said; }));
    ASSERT_TRUE(PumpUntil([&] { return !frame->BakingLightMaps(); }, 10.0)) << "the bake stopped";
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_FALSE(frame->ProgressWindow().IsShown());
    EXPECT_TRUE(first->scene.lightMapTextures.empty()) << "nothing of the stopped bake is handed back";
    EXPECT_TRUE(frame->Jobs().HasKept());

    // The host's next command finds the bake ended (without a host, nothing else runs what was kept).
    OnCommandThread([&] { frame->SetBackgroundSettings(0.5f, 46.9f, 7.4f, 2026, 6, 21, 12, 0, 0, 1.0f); });
    EXPECT_FALSE(frame->Jobs().HasKept());
    EXPECT_NE(frame->Renderer(), first) << "the new model is shown";
    EXPECT_TRUE(frame->Renderer()->scene.lightMapTextures.empty());
    EXPECT_EQ(frame->Renderer()->useLightMap, 0) << "without light maps";
    OnCommandThread([&] { RenderFromHost(*frame); });
    ASSERT_TRUE(WaitUntilIdle(*frame));
    EXPECT_TRUE(IsRed(MeanViewColour(ViewShown(*frame), 0.3, 0.85, 0.7, 0.95))) << "the new model's floor";
}

// The host sends an edited model while the bake's dialog is open: the renderer is
// the bake's from that question on, so the host has its answer at once, the model
// waits and the status bar says the bake stops; confirmed, the bake ends as soon as
// it begins, and the model shows with the host's next command.
TEST(MainFrameLightMap, AModelSentDuringTheBakesQuestionWaitsAndTheBakeDoesNotRun) {
    ScopedMemoryConfig config;
    FramePtr frame = NewFrame();
    ShowSmallScene(*frame);
    ASSERT_TRUE(WaitUntilIdle(*frame));
    const RaytraceImpl* first = frame->Renderer();
    wxTEST_DIALOG(frame->CreateLightMap(),
                  ExpectModalDoing<LightMapDialog>(
                      [&](LightMapDialog* dialog) {
                          SendChangedModelWhileAsked(*frame, RendererJob::LightMaps);
                          dialog->InitDialog();
                          dynamic_cast<wxTextCtrl*>(dialog->FindWindow(kLightMapMeshSize))->ChangeValue("2");
                          wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
                          click.SetEventObject(dialog->FindWindow(wxID_OK));
                          dialog->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
                      },
                      wxID_OK));
    ASSERT_TRUE(PumpUntil([&] { return !frame->BakingLightMaps(); }, 10.0));
    EXPECT_TRUE(first->scene.lightMapTextures.empty()) << "no bake ran";
    EXPECT_TRUE(frame->IsEnabled());
    OnCommandThread([&] { frame->SetBackgroundSettings(0.5f, 46.9f, 7.4f, 2026, 6, 21, 12, 0, 0, 1.0f); });
    EXPECT_NE(frame->Renderer(), first) << "the new model is shown";
}
