// The movie export presets: what makes every default row one the user can pick
// and make a movie with (MoviePresetEncodingTest writes each and reads it back),
// and the presets of one run, which keep what the dialog accepted.

#include "presets/MovieSettings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vl {
namespace {

TEST(MovieSettingsTest, EveryDefaultPresetIsAChoiceThatMakesAMovie) {
    std::set<std::string> names;
    for (const MovieSettings& row : MovieExportPresetDefaults()) {
        SCOPED_TRACE(row.name);
        // One entry of its own in the dialog's type choice.
        EXPECT_FALSE(row.name.empty());
        EXPECT_TRUE(names.insert(row.name).second);
        // Passes the checks at the camera speed the dialog starts with.
        EXPECT_EQ(CheckMovieSettings(row, 1.0), MovieSettingsFault::None);
        // A container the file filters know, and a profile only where the codec has one.
        EXPECT_GE(static_cast<int>(row.container), 0);
        EXPECT_LT(static_cast<int>(row.container), 4);
        if (row.codec == MovieCodec::H264)
            EXPECT_TRUE(row.h264Profile == 66 || row.h264Profile == 77 || row.h264Profile == 100) << row.h264Profile;
        else
            EXPECT_EQ(row.h264Profile, 0);
        // Final renders until the user asks for a preview.
        EXPECT_EQ(row.preview, 0);
    }
    EXPECT_EQ(names.size(), std::size_t(kMoviePresetCount));
}

TEST(MovieSettingsTest, PresetsOfARunKeepWhatWasAcceptedAndStartFromTheDefaults) {
    const auto& defaults = MovieExportPresetDefaults();
    MovieExportPresets presets;
    for (int row = 0; row < kMoviePresetCount; ++row) EXPECT_EQ(presets[row], defaults[row]);

    MovieSettings accepted = presets[5];
    accepted.width = 800;
    accepted.frameRate = 29.97;
    presets.Keep(5, accepted);
    EXPECT_EQ(presets[5], accepted);
    EXPECT_EQ(presets[4], defaults[4]);
    // The next run, or a test, starts from the defaults again.
    EXPECT_EQ(MovieExportPresets()[5], defaults[5]);
    // A row outside the table is the first one.
    EXPECT_EQ(presets[kMoviePresetCount], presets[0]);
    EXPECT_EQ(presets[-1], presets[0]);
}

}  // namespace
}  // namespace vl
