// The lighting panel's slider arithmetic and its stored presets, without windows.

#include "viewer/LightImagePreset.h"
#include "viewer/SliderValues.h"

#include <gtest/gtest.h>
#include <wx/memconf.h>

#include <algorithm>

using namespace vl;

// Every whole position of every slider, from its minimum to its maximum, is turned into a stored
// value and back, and must land on itself.
TEST(SliderValues, EveryPositionComesBackFromItsValue) {
    // A stored value is position / scale; the slider must return to the same position.
    for (const SliderScale& s : {kSunSlider, kAmbientSlider, kPointSlider, kLemSlider, kBrightnessSlider,
                                 kContrastSlider, kGammaSlider})
        for (int position = s.minimum; position <= s.maximum; ++position)
            ASSERT_EQ(SliderPosition(SliderValue(position, s.scale), s.scale), position)
                << position << " / " << s.scale;
    // 0.29f is about 0.28999999 in binary; widened to double and times 100 it is 28.999999, which
    // truncates to 28, so SliderPosition must reach 29 another way.
    EXPECT_EQ(SliderPosition(0.29f, 100), 29) << "double arithmetic gives 28";
    EXPECT_EQ(SliderPosition(0.57f, 100), 57) << "double arithmetic gives 56";
    EXPECT_EQ(SliderPosition(-0.59f, 100), -59) << "single precision alone gives -58";
    // Negative values must reach the same magnitude as positive ones: -0.29f gives -29, just as
    // 0.29f gives 29.
    EXPECT_EQ(SliderPosition(-0.29f, 100), -29) << "truncated toward zero";
    // The sun slider has a scale of 10, so 2.55 lands on position 25 and the second decimal is
    // dropped.
    EXPECT_EQ(SliderPosition(2.55f, 10), 25);
}

TEST(SliderValues, FieldTexts) {
    EXPECT_EQ(OneDecimalText(2.5f), "2.5");
    // 0.25 is exact in binary, and printf rounds that tie to even, giving "0.2" rather than "0.3".
    EXPECT_EQ(OneDecimalText(0.25f), "0.2") << "as printf rounds the exact binary value";
    EXPECT_EQ(OneDecimalText(1.0f), "1.0");
    // Brightness and contrast fields show a whole percentage, value times 100; gamma shows one
    // decimal, rounded as above.
    EXPECT_EQ(FieldText(kBrightnessSlider, -0.2f), "-20");
    EXPECT_EQ(FieldText(kContrastSlider, 0.57f), "57");
    EXPECT_EQ(FieldText(kGammaSlider, 2.25f), "2.2");
}

// Each text is parsed, then clamped to its slider. The cases show gamma between 0.1 and 3,
// contrast typed as a percentage between -100 and 100, sun up to 5, ambient from 0.05, and lem up
// to 10.
TEST(SliderValues, TypedTextIsParsedAndClamped) {
    const struct {
        SliderScale slider;
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {kGammaSlider, "7", 3.0f},           {kGammaSlider, "0.01", 0.1f},      {kGammaSlider, "1.00", 1.0f},
        {kGammaSlider, " 2.5 ", 2.5f},       {kGammaSlider, "+1.5", 1.5f},      {kGammaSlider, "abc", std::nullopt},
        {kGammaSlider, "", std::nullopt},    {kGammaSlider, "1.5x", std::nullopt}, {kGammaSlider, "nan", std::nullopt},
        {kGammaSlider, "1,5", std::nullopt}, {kContrastSlider, "150", 1.0f},    {kContrastSlider, "-20", -0.2f},
        {kContrastSlider, "-1000", -1.0f},   {kBrightnessSlider, "abc", std::nullopt},
        {kBrightnessSlider, "12.5", std::nullopt},  // a percentage is a whole number
        {kSunSlider, "99", 5.0f},            {kSunSlider, "2.55", 2.55f},       {kAmbientSlider, "0", 0.05f},
        {kLemSlider, "10", 10.0f},           {kLemSlider, "1e9", 10.0f},
    };
    // The value is compared only when both sides have one; a mismatch in presence is reported on
    // its own line.
    for (const auto& c : cases) {
        const auto value = ParseFieldText(c.slider, c.text);
        EXPECT_EQ(value.has_value(), c.value.has_value()) << c.text;
        if (value && c.value) {
            EXPECT_EQ(*value, *c.value) << c.text;
        }
    }
}

// Each preset is a group under /Presets/LightImageSettings named after the preset. A key missing
// from a group takes the preset's default: gamma, ambient, point and lem 1, brightness and
// contrast 0, sky color off.
TEST(LightImagePresets, AbsentValuesTakeTheirDefaults) {
    wxMemoryConfig config;
    config.Write("/Presets/LightImageSettings/NoGamma/Sun", 2.5);
    config.Write("/Presets/LightImageSettings/NoGamma/Brightness", 0.3);
    config.Write("/Presets/LightImageSettings/NoBrightness/Gamma", 2.0);
    config.Write("/Presets/LightImageSettings/NoBrightness/UseSkyColorForAmbient", true);
    const std::vector<LightImagePreset> presets = ReadLightImagePresets(config);
    ASSERT_EQ(presets.size(), 2u);
    // Reading moves between groups, and it must leave the configuration's path at the root.
    EXPECT_EQ(config.GetPath(), "");
    for (const LightImagePreset& p : presets) {
        if (p.name == "NoGamma") {
            EXPECT_EQ(p.gamma, 1.0f);
            EXPECT_EQ(p.sun, 2.5f);
            EXPECT_EQ(p.brightness, 0.3f);
            EXPECT_FALSE(p.useSkyColorForAmbient);
        } else {
            EXPECT_EQ(p.name, "NoBrightness");
            EXPECT_EQ(p.brightness, 0.0f);
            EXPECT_EQ(p.gamma, 2.0f);
            EXPECT_TRUE(p.useSkyColorForAmbient);
        }
        EXPECT_EQ(p.ambient, 1.0f);
        EXPECT_EQ(p.point, 1.0f);
        EXPECT_EQ(p.lem, 1.0f);
        EXPECT_EQ(p.contrast, 0.0f);
    }
}

// The Garbage group holds values that are not numbers, infinite, or outside their sliders, and a
// boolean that is not one; each falls back to its default. The Bounds group holds each slider's
// exact minimum, and each is kept, so the limits are inclusive.
TEST(LightImagePresets, ValuesOutsideTheirSlidersKeepTheirDefaults) {
    wxMemoryConfig config;
    const auto write = [&](const char* preset, const char* key, const char* text) {
        config.Write(wxString("/Presets/LightImageSettings/") + preset + "/" + key, wxString(text));
    };
    for (const char* key : {"Sun", "Ambient", "Point", "Lem", "Brightness", "Contrast", "Gamma"}) {
        // Each key's first letter is different, so each key gets one garbage text: brightness
        // "nan", contrast "-1.5" below -1, gamma "1e308", and the rest "-inf".
        write("Garbage", key, key[0] == 'B' ? "nan" : key[0] == 'C' ? "-1.5" : key[0] == 'G' ? "1e308" : "-inf");
        write("Bounds", key, key[0] == 'B' || key[0] == 'C' ? "-1" : key[0] == 'A' ? "0.05" : "0.1");
    }
    // This overwrites the lem value with 10.5, just above lem's maximum of 10.
    write("Garbage", "Lem", "10.5");
    write("Garbage", "UseSkyColorForAmbient", "maybe");
    write("Bounds", "UseSkyColorForAmbient", "1");
    const std::vector<LightImagePreset> presets = ReadLightImagePresets(config);
    ASSERT_EQ(presets.size(), 2u);
    const LightImagePreset defaults;
    for (const LightImagePreset& p : presets) {
        SCOPED_TRACE(p.name.utf8_string());
        const bool garbage = p.name == "Garbage";
        EXPECT_EQ(p.sun, garbage ? defaults.sun : 0.1f);
        EXPECT_EQ(p.ambient, garbage ? defaults.ambient : 0.05f);
        EXPECT_EQ(p.point, garbage ? defaults.point : 0.1f);
        EXPECT_EQ(p.lem, garbage ? defaults.lem : 0.1f);
        EXPECT_EQ(p.brightness, garbage ? defaults.brightness : -1.0f);
        EXPECT_EQ(p.contrast, garbage ? defaults.contrast : -1.0f);
        EXPECT_EQ(p.gamma, garbage ? defaults.gamma : 0.1f);
        EXPECT_EQ(p.useSkyColorForAmbient, !garbage);
    }
}

TEST(LightImagePresets, WritingReplacesTheWholeGroupAndReadsBackExactly) {
    std::vector<LightImagePreset> written(2);
    written[0].name = "Evening light";
    // These values are the ones that fail on poor float arithmetic in the slider tests, so a write
    // and read that loses bits would show here.
    written[0].sun = 2.55f;
    written[0].ambient = 0.25f;
    written[0].useSkyColorForAmbient = true;
    written[0].brightness = 0.29f;
    written[0].contrast = -0.57f;
    written[0].gamma = 2.2f;
    written[1].name = "B";
    written[1].lem = 7.3f;
    wxMemoryConfig config;
    // A stale group from before the write must be gone once the presets are written.
    config.Write("/Presets/LightImageSettings/Gone/Sun", 3.0);
    WriteLightImagePresets(config, written);
    EXPECT_EQ(config.GetPath(), "");
    // The configuration file keeps its groups sorted by name: find each by its name.
    const std::vector<LightImagePreset> read = ReadLightImagePresets(config);
    ASSERT_EQ(read.size(), 2u) << "the old group is gone";
    for (const LightImagePreset& a : written) {
        const auto b = std::find_if(read.begin(), read.end(), [&](const LightImagePreset& p) { return p.name == a.name; });
        ASSERT_NE(b, read.end()) << a.name;
        EXPECT_EQ(a.sun, b->sun);
        EXPECT_EQ(a.ambient, b->ambient);
        EXPECT_EQ(a.useSkyColorForAmbient, b->useSkyColorForAmbient);
        EXPECT_EQ(a.point, b->point);
        EXPECT_EQ(a.lem, b->lem);
        EXPECT_EQ(a.brightness, b->brightness);
        EXPECT_EQ(a.contrast, b->contrast);
        EXPECT_EQ(a.gamma, b->gamma);
    }
}

TEST(LightImagePresets, NamesTheConfigurationCannotKeepAreRefused) {
    std::vector<LightImagePreset> presets(1);
    presets[0].name = "Day";
    // An exact match with a stored name is allowed and overwrites it. A name that differs from a
    // stored one only in case is refused, as are an empty name and a name with a slash, which the
    // configuration takes as a group separator.
    EXPECT_EQ(CheckPresetName("Night", presets), PresetNameProblem::None);
    EXPECT_EQ(CheckPresetName("Day", presets), PresetNameProblem::None) << "the same name overwrites";
    EXPECT_EQ(CheckPresetName("day", presets), PresetNameProblem::DiffersOnlyInCase);
    EXPECT_EQ(CheckPresetName("DAY", presets), PresetNameProblem::DiffersOnlyInCase);
    EXPECT_EQ(CheckPresetName("", presets), PresetNameProblem::Empty);
    EXPECT_EQ(CheckPresetName("Day/Night", presets), PresetNameProblem::Slash);
}
