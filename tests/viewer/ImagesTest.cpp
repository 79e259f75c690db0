// Every picture the viewer's windows load from images/ exists and has the size
// its toolbar or list expects.

#include "WxTestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/image.h>

TEST(Images, EveryNamedPictureLoads) {
    const struct {
        const char* file;
        int size;
    } pictures[] = {
        // main frame toolbar
        {"FlyMode.png", 22}, {"WalkMode.png", 22}, {"CameraLink.png", 22}, {"syncCamera.png", 22},
        {"AO.png", 22}, {"LEM.png", 22}, {"LightMap.png", 22}, {"View.png", 22}, {"PointLight.png", 22},
        {"Background.png", 22}, {"Capture.png", 22}, {"CreateLightMap.png", 22}, {"Reload.png", 22},
        // presets panel toolbar and list
        {"KeyFrameAnimation_KeyFrames.png", 22}, {"KeyFrameAnimation_Tour.png", 22}, {"RecordCamera.png", 22},
        {"RecordCameraOn.png", 22}, {"Movie.png", 22}, {"Up.png", 22}, {"Down.png", 22}, {"Delete.png", 22},
        {"ImportScenes.png", 22}, {"ImportPMRPath.png", 22}, {"ViewSmall.png", 16},
        {"ViewSmallImported.png", 16}, {"KeyFrameAnimationSmall.png", 16},
        // lighting panel buttons
        {"SaveSmall.png", 16}, {"DeleteSmall.png", 16},
    };
    // The pictures are read from the source tree, not from an installed copy.
    const wxString folder = wxString(vl::test::SourceDir()) + "/images/";
    for (const auto& p : pictures) {
        wxImage image;
        // ASSERT stops at the first file that fails to load, so the size checks never read an
        // empty image.
        ASSERT_TRUE(image.LoadFile(folder + p.file, wxBITMAP_TYPE_PNG)) << p.file;
        EXPECT_EQ(image.GetWidth(), p.size) << p.file;
        EXPECT_EQ(image.GetHeight(), p.size) << p.file;
        // Every toolbar and list picture must carry an alpha channel.
        EXPECT_TRUE(image.HasAlpha()) << p.file;
    }
}

TEST(Images, ProgramIconHoldsThreeSizes) {
    const wxString file = wxString(vl::test::SourceDir()) + "/images/Vellicor.ico";
    // The icon file must hold exactly three images.
    ASSERT_EQ(wxImage::GetImageCount(file, wxBITMAP_TYPE_ICO), 3);
    for (int index = 0; index < 3; ++index) {
        wxImage image;
        ASSERT_TRUE(image.LoadFile(file, wxBITMAP_TYPE_ICO, index)) << index;
        EXPECT_EQ(image.GetWidth(), image.GetHeight());
        // Each icon image is square. It needs an alpha channel or a mask for its transparency.
        EXPECT_TRUE(image.HasAlpha() || image.HasMask()) << index;
    }
}
