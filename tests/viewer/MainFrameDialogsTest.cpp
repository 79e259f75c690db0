// The main frame's dialogs and its scene export through the frame's commands:
// what OK applies to the renderer and the frame, that Cancel changes nothing,
// and the export reached by its command id (it has no menu item).

#include "DialogTestSupport.h"
#include "FrameInput.h"
#include "MainFrameTestSupport.h"
#include "WxTestEnvironment.h"
#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"
#include "viewer/BackgroundSettingsDialog.h"
#include "viewer/PreferencesDialog.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace vl;
using namespace vl::test;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// mkdtemp fills in the XXXXXX in place and makes the folder; the destructor removes it with all it
// holds.
struct TempDir {
    TempDir() {
        char name[] = "/tmp/vl_export_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// The frame showing the host's small room.
class MainFrameDialogs : public ::testing::Test {
protected:
    // Each test starts from a frame that shows the small room and has finished rendering it.
    void SetUp() override {
        frame = NewFrame();
        ShowSmallScene(*frame);
        ASSERT_TRUE(WaitUntilIdle(*frame));
    }

    AssertionsFail assertions;
    ScopedMemoryConfig config;
    FramePtr frame;
};

}  // namespace

TEST_F(MainFrameDialogs, PreferencesAndBackgroundCommandsAreEnabled) {
    frame->UpdateWindowUI();
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(kCmdPreferences));
    EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(kCmdBackground));
}

TEST_F(MainFrameDialogs, PreferencesOkResizesWithTheNewLevelAndCancelChangesNothing) {
    RaytraceImpl& renderer = *frame->Renderer();
    // Kept to check that OK changes only the sampling level, not the image size.
    const int width = renderer.image.width, height = renderer.image.height;
    const int factor = renderer.antialiasFactor;
    ASSERT_TRUE(frame->ShowStatistics());

    // The same edits as below, but with Cancel: the factor, the statistics flag and the
    // configuration must stay untouched.
    wxTEST_DIALOG(ChooseMenuItem(*frame, kCmdPreferences), ExpectDialog<PreferencesDialog>([](PreferencesDialog& d) {
                      d.InitDialog();
                      d.AntialiasChoice()->SetSelection(2);
                      d.StatisticsBox()->SetValue(false);
                      PressButton(d, wxID_CANCEL);
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(renderer.antialiasFactor, factor);
    EXPECT_TRUE(frame->ShowStatistics());
    EXPECT_FALSE(config->HasEntry("/Defaults/Rendering/Antialias"));

    // Selection 2 is stored as "64x" and sets eight sub-samples a side (8 × 8 = 64).
    wxTEST_DIALOG(ChooseMenuItem(*frame, kCmdPreferences), ExpectDialog<PreferencesDialog>([](PreferencesDialog& d) {
                      d.InitDialog();
                      d.AntialiasChoice()->SetSelection(2);
                      d.StatisticsBox()->SetValue(false);
                      PressButton(d, wxID_OK);
                      return wxID_OK;
                  }));
    EXPECT_EQ(frame->Renderer(), &renderer) << "the same renderer, resized";
    EXPECT_EQ(renderer.antialiasFactor, 8) << "64x: eight sub-samples a side";
    EXPECT_EQ(renderer.image.width, width);
    EXPECT_EQ(renderer.image.height, height);
    EXPECT_FALSE(frame->ShowStatistics());
    EXPECT_EQ(config->Read("/Defaults/Rendering/Antialias", ""), "64x");
    EXPECT_TRUE(WaitUntilIdle(*frame)) << "rendered again";
}

TEST_F(MainFrameDialogs, BackgroundOkSetsTheSkyAndCancelLeavesIt) {
    Background& sky = *frame->Sky();
    const int id = sky.backgroundId, index = sky.cubeMapIndex;
    ASSERT_NE(id, BackgroundId::Texture);

    wxTEST_DIALOG(ClickTool(*frame, kCmdBackground),
                  ExpectDialog<BackgroundSettingsDialog>([](BackgroundSettingsDialog& d) {
                      Click(d.TextureRadio());
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(sky.backgroundId, id);
    EXPECT_EQ(sky.cubeMapIndex, index);

    sky.backgroundDirty = 0;
    sky.cloudsDirty = 0;
    int chosenId = -1;
    wxTEST_DIALOG(ClickTool(*frame, kCmdBackground),
                  ExpectDialog<BackgroundSettingsDialog>([&](BackgroundSettingsDialog& d) {
                      EXPECT_EQ(d.BackgroundIdChosen(), id) << "opens with the sky's values";
                      EXPECT_EQ(d.CubeMapIndexChosen(), index);
                      // The first entry of the type list is the clear sky, which OK then applies
                      // to the frame's sky.
                      Select(d.TypeList(), 0);
                      chosenId = d.BackgroundIdChosen();
                      return wxID_OK;
                  }));
    EXPECT_EQ(chosenId, BackgroundId::ClearSky);
    EXPECT_EQ(sky.backgroundId, BackgroundId::ClearSky);
    EXPECT_TRUE(WaitUntilIdle(*frame)) << "rendered again";
}

TEST_F(MainFrameDialogs, ExportByItsCommandIdWritesTheSceneAndTheCommandFile) {
    // FindItem returning null shows there is no menu item; ChooseMenuItem still sends the command
    // by its id.
    ASSERT_EQ(frame->GetMenuBar()->FindItem(kCmdExportEmbreeXml), nullptr) << "no menu item";
    TempDir folder;
    const std::filesystem::path xml = folder.path / "room.xml";

    // Cancel writes nothing.
    wxTEST_DIALOG(ChooseMenuItem(*frame, kCmdExportEmbreeXml),
                  ExpectFileDialog(wxString::FromUTF8(xml.string()), wxID_CANCEL));
    EXPECT_FALSE(std::filesystem::exists(xml));
    EXPECT_FALSE(config->HasEntry("/Dirs/ExportEmbreeXML"));

    wxTEST_DIALOG(ChooseMenuItem(*frame, kCmdExportEmbreeXml),
                  ExpectFileDialog(wxString::FromUTF8(xml.string())));
    const std::string text = ReadText(xml);
    EXPECT_NE(text.find("<TriangleMesh id=\"1\" name=\"mesh1\">"), std::string::npos) << "floor and wall";
    // The binary mesh data is written beside the XML under the same stem.
    EXPECT_EQ(std::filesystem::file_size(folder.path / "room.bin"), 2u * (4 * 32 + 2 * 12));
    // The host's camera: eye (0, -400, 70) along +y; the box is 1000 x 1000 x 300.
    const float half = 0.5f * std::sqrt(1000.0f * 1000.0f * 2 + 300.0f * 300.0f);
    std::ostringstream lookAt;
    lookAt << "-vi -0 70 " << -(-400.0f + half) << " \n";
    EXPECT_EQ(ReadText(folder.path / "room.ecs"),
              "-i room.xml\n-size 800 600\n-vp -0 70 400 \n" + lookAt.str() +
                  "-vu 0 1 0\n-angle 45.8366\n-gamma 1.7\n-hdrilight 1 1 1 ../1.ppm\n"
                  "-renderer pathtracer { spp = 1 depth = 2 }\n");
    // A successful export remembers its folder for the next file dialog.
    EXPECT_EQ(config->Read("/Dirs/ExportEmbreeXML", ""), wxString::FromUTF8(folder.path.string()));
}

TEST_F(MainFrameDialogs, AnExportThatCannotBeWrittenSaysSoAndLeavesTheTarget) {
    // An earlier folder is set so the test can see that a failed export leaves it as it was.
    config->Write("/Dirs/ExportEmbreeXML", "/earlier");
    TempDir folder;
    // The chosen name is a folder with a file in it: nothing can replace it.
    const std::filesystem::path xml = folder.path / "room.xml";
    std::filesystem::create_directory(xml);
    std::ofstream(xml / "kept.txt") << "kept";
    // The failure is reported in a message box, answered with OK.
    wxTEST_DIALOG(ChooseMenuItem(*frame, kCmdExportEmbreeXml), ExpectFileDialog(wxString::FromUTF8(xml.string())),
                  ExpectMessageBox(wxID_OK));
    EXPECT_EQ(config->Read("/Dirs/ExportEmbreeXML", ""), "/earlier");
    EXPECT_EQ(ReadText(xml / "kept.txt"), "kept");
    // Nothing else is left in the folder: no temporary file, no command file.
    std::vector<std::string> left;
    // Lists what is left in the folder, sorted so the comparison does not depend on the
    // directory's order.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>{"room.xml"});
}
