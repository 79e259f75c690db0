// The movie settings as the user reads them: the container filters, the number
// formats of the movie settings dialog and the messages of the checks a movie's
// settings must pass, in their order.

#include "viewer/MovieSettingsText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vl {
namespace {

// Each filter is a "description|pattern" pair in the form wxFileDialog takes, indexed by
// container.
TEST(MovieSettingsTextTest, ContainerFilters) {
    const auto& filters = MovieContainerFilters();
    EXPECT_EQ(filters[0], "MPEG-4 (*.mp4)|*.mp4");
    EXPECT_EQ(filters[1], "MPEG-2 Program Stream (*.mpg)|*.mpg");
    EXPECT_EQ(filters[2], "MPEG-2 Transport Stream (*.m2t)|*.m2t");
    EXPECT_EQ(filters[3], "AVI (*.avi)|*.avi");
}

// The tests expect a frame rate that rounds to a whole number at two decimals to show none
// (30.0005 gives "30"), and any other to show two ("12.50"). A camera speed shows at least one
// decimal and more only when the value needs them.
TEST(MovieSettingsTextTest, FrameRateAndCameraSpeedTexts) {
    EXPECT_EQ(FormatFrameRate(29.97), "29.97");
    EXPECT_EQ(FormatFrameRate(30.0), "30");
    EXPECT_EQ(FormatFrameRate(30.0005), "30");
    EXPECT_EQ(FormatFrameRate(12.5), "12.50");
    EXPECT_EQ(FormatCameraSpeed(1.0), "1.0");
    EXPECT_EQ(FormatCameraSpeed(2.5), "2.5");
    // Below one decimal's precision the value stays what it is, so OK can pass.
    EXPECT_EQ(FormatCameraSpeed(0.01), "0.01");
    EXPECT_EQ(FormatCameraSpeed(0.04), "0.04");
    EXPECT_EQ(FormatCameraSpeed(1.25), "1.25");
}

// MovieSettingsProblem returns the first failed check's message, or an empty string when all pass.
// The order is: too small, too large, bit rate, frame rate, camera speed, even size, and an MPEG-2
// standard frame rate. Two cases break two rules at once and expect the earlier message, which
// pins this order. Bounds are inclusive: 2 and 8192 pixels, 1 and 100000 kbps, 1 and 120 fps, and
// NaN fails the frame-rate check.
TEST(MovieSettingsTextTest, ChecksInOrder) {
    const MovieSettings h264 = MovieExportPresetDefaults()[5];
    const MovieSettings mpeg4 = MovieExportPresetDefaults()[6];
    // MPEG-2 settings are built from the H.264 row with the codec changed and the H.264 profile
    // cleared, so only the codec rule differs.
    MovieSettings mpeg2 = h264;
    mpeg2.codec = MovieCodec::Mpeg2Video;
    mpeg2.h264Profile = 0;
    const wxString size = "Width and Height must be equal to or larger than 2.";
    const wxString large = "Width and Height must be equal to or smaller than 8192.";
    const wxString rate = "Bit Rate must be 1k - 100000k bps.";
    const wxString fps = "Frame Rate must be 1.0 - 120.0 fps.";
    const wxString speed = "Camera Speed must be larger than 0.";
    const wxString even4 = "The resolution of a MPEG4 movie must be an even number.";
    const wxString even264 = "The resolution of a H.264 movie must be an even number.";
    const wxString mpeg2Rate = "The frame rate of a MPEG-2 movie must be a standard one, such as 25 or 29.97.";
    struct Case {
        const char* name;
        MovieSettings base;
        void (*change)(MovieSettings&);
        double speed;
        wxString expected;
    } const cases[] = {
        {"width 1", h264, [](MovieSettings& s) { s.width = 1; }, 1.0, size},
        {"height 1 and bit rate 0", h264, [](MovieSettings& s) { s.height = 1, s.bitRateKbps = 0; }, 1.0, size},
        {"width 2", mpeg4, [](MovieSettings& s) { s.width = 2; }, 1.0, ""},
        {"width 8194", h264, [](MovieSettings& s) { s.width = 8194; }, 1.0, large},
        {"height 8192", h264, [](MovieSettings& s) { s.height = 8192; }, 1.0, ""},
        {"bit rate 0", h264, [](MovieSettings& s) { s.bitRateKbps = 0; }, 1.0, rate},
        {"bit rate 100001", h264, [](MovieSettings& s) { s.bitRateKbps = 100001; }, 1.0, rate},
        {"bit rate 1", h264, [](MovieSettings& s) { s.bitRateKbps = 1; }, 1.0, ""},
        {"bit rate 100000", h264, [](MovieSettings& s) { s.bitRateKbps = 100000; }, 1.0, ""},
        {"0.99 fps", h264, [](MovieSettings& s) { s.frameRate = 0.99; }, 1.0, fps},
        {"120.01 fps", h264, [](MovieSettings& s) { s.frameRate = 120.01; }, 1.0, fps},
        {"NaN fps", h264, [](MovieSettings& s) { s.frameRate = std::nan(""); }, 1.0, fps},
        {"1 fps", h264, [](MovieSettings& s) { s.frameRate = 1.0; }, 1.0, ""},
        {"120 fps", h264, [](MovieSettings& s) { s.frameRate = 120.0; }, 1.0, ""},
        {"speed 0", h264, [](MovieSettings&) {}, 0.0, speed},
        {"speed -1", h264, [](MovieSettings&) {}, -1.0, speed},
        {"speed 0.001", h264, [](MovieSettings&) {}, 0.001, ""},
        {"odd MPEG-4 width", mpeg4, [](MovieSettings& s) { s.width = 641; }, 1.0, even4},
        {"odd MPEG-4 height and speed 0", mpeg4, [](MovieSettings& s) { s.height = 479; }, 0.0, speed},
        {"odd H.264 width", h264, [](MovieSettings& s) { s.width = 641; }, 1.0, even264},
        {"MPEG-2 at 29.97", mpeg2, [](MovieSettings& s) { s.frameRate = 29.97; }, 1.0, ""},
        {"MPEG-2 at 33", mpeg2, [](MovieSettings& s) { s.frameRate = 33.0; }, 1.0, mpeg2Rate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieSettings settings = c.base;
        // Each case changes its own copy, so the preset defaults and the other cases stay
        // untouched.
        c.change(settings);
        EXPECT_EQ(MovieSettingsProblem(settings, c.speed), c.expected);
    }
}

// The AVI preset with an odd width passes every check, unlike MPEG-4 and H.264.
TEST(MovieSettingsTextTest, AviTakesOddSizes) {
    MovieSettings avi = MovieExportPresetDefaults()[3];
    avi.width = 641;
    EXPECT_EQ(MovieSettingsProblem(avi, 1.0), "");
}

}  // namespace
}  // namespace vl
