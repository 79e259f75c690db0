/*
 * Drives PresetListModel through the panel's list work: unique names, Import Scenes, key-view
 * collection, moving, exploding, renaming, and the tool states a selection allows. Views come from
 * View and ModelOf, and Names reads the list back in order, so most checks compare whole name
 * lists. Import naming is checked against ScannedImportNames, a plain scan of the list, both on
 * fixed cases and on twenty rounds drawn with a fixed seed. Other tests check that imported scenes
 * stay within what the store accepts, and that dates survive the trip to Julian days and back.
 */
#include "presets/PresetListModel.h"

#include "presets/CameraKeyAnimationPreset.h"
#include "presets/TourAnimationPreset.h"
#include "common/TextConversion.h"
#include "renderer/SunDateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace vl {
namespace {

std::shared_ptr<ViewPreset> View(const std::string& name, float x = 0) {
    return std::make_shared<ViewPreset>(name, Eigen::Vector3f(x, 0, 60), Eigen::Quaternionf::Identity(), 1.0f, 0,
                                        70.0f, false, 0.0, 0.0, 0.0, 0.0f, 0);
}

std::vector<std::string> Names(const PresetListModel& model) {
    std::vector<std::string> names;
    for (const auto& p : model.Presets()) names.push_back(p->name);
    return names;
}

// x += 100 runs before each View call, so the views stand at x 100, 200 and so on, in the order
// the names are given.
PresetListModel ModelOf(std::initializer_list<const char*> names) {
    PresetListModel model;
    float x = 0;
    for (const char* n : names) model.Append(View(n, x += 100));
    return model;
}

// Passed where CollectKeyViews takes a text function; handing the text back unchanged lets the
// expected messages be written out in full.
std::string Identity(const char* text) { return text; }

SceneRecord Scene(const std::u16string& name) {
    SceneRecord s;
    s.name = name;
    s.eye[0] = 10;
    s.direction[0] = 1;
    s.fieldOfView = 0.8f;
    return s;
}

TEST(PresetListModel, UniqueNamesIgnoreCaseAndNeverProposeTheBase) {
    const PresetListModel model = ModelOf({"View1", "view2", "Front", "Front (1)"});
    // View1 and view2 are taken when case is ignored, so numbering goes on with 3; without the
    // space the number follows the name directly.
    EXPECT_EQ(model.MakeUniqueName("View", false), "View3");
    // No Path exists, yet the bare base is never offered: numbering starts at 1.
    EXPECT_EQ(model.MakeUniqueName("Path", false), "Path1");
    EXPECT_EQ(model.MakeUniqueName("front", true), "front (2)");
    EXPECT_EQ(model.MakeUniqueName("Other", true), "Other (1)");
}

// The names Import Scenes gave when it scanned the whole list for every name and
// every number: what the index must give too, so that stored models and users see
// the same names.
std::vector<std::string> ScannedImportNames(std::vector<std::string> list, const std::vector<std::u16string>& scenes) {
    // Scans the whole list, ignoring case, for each candidate; every accepted name joins list, so
    // later scenes see it.
    const auto has = [&](const std::string& name) {
        for (const std::string& label : list)
            if (SameTextIgnoringCase(label, name)) return true;
        return false;
    };
    for (const std::u16string& scene : scenes) {
        // A scene name that is still free is kept as it stands, unlike in MakeUniqueName.
        std::string name = FitUtf8(Utf16ToUtf8(scene));
        if (has(name)) {
            // Seven bytes are kept free for the longest suffix, " (9999)".
            const std::string base = FitUtf8(name, kMaxPresetTextBytes - 7);
            name.clear();
            for (int i = 1; i <= 9999 && name.empty(); ++i) {
                char suffix[16];
                std::snprintf(suffix, sizeof suffix, " (%d)", i);
                if (!has(base + suffix)) name = base + suffix;
            }
            // When all 9999 numbers are taken, the scene is dropped, not named.
            if (name.empty()) continue;
        }
        list.push_back(name);
    }
    return list;
}

TEST(PresetListModel, ImportedNamesAreThoseOfAScanOfTheList) {
    const std::u16string longName(300, u'x');
    const struct {
        const char* what;
        std::initializer_list<const char*> list;
        std::vector<std::u16string> scenes;
    } cases[] = {
        {"one name three times", {}, {u"Front", u"Front", u"Front"}},
        {"numbers taken, in another case", {"front (1)", "FRONT (3)"}, {u"Front", u"Front", u"Front", u"Front"}},
        {"a scene named like a number", {"Front"}, {u"Front (2)", u"Front", u"Front", u"front (2)"}},
        {"names of numbered names", {"A (1)"}, {u"A (1)", u"A (1)", u"A", u"A"}},
        {"case only", {}, {u"Straße", u"STRAßE", u"straße (1)", u"Straße"}},
        {"empty names", {""}, {u"", u"", u" (1)"}},
        {"the panel's own numbers", {"View1", "view2"}, {u"View1", u"View", u"View"}},
        {"names cut for their number", {}, {longName, longName, longName + u"y", longName}},
    };
    // Take "a scene named like a number", with Front already in the list. Front (2) is free and
    // kept, and the next Front becomes Front (1). The one after becomes Front (3), since (1) and
    // (2) are taken. front (2) is taken when case is ignored, so it becomes front (2) (1).
    for (const auto& c : cases) {
        PresetListModel model = ModelOf(c.list);
        std::vector<SceneRecord> scenes;
        for (const std::u16string& name : c.scenes) scenes.push_back(Scene(name));
        model.ImportScenes(scenes, 66.0f);
        EXPECT_EQ(Names(model), ScannedImportNames(Names(ModelOf(c.list)), c.scenes)) << c.what;
    }

    // A few names in every case and numbered form, mixed at random.
    const std::u16string pool[] = {u"a", u"A", u"a (1)", u"A (2)", u"a (2) (1)", u"b", u"B (1)", u"a1", u""};
    // Seed 7: every run draws the same sixty names in each round.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::u16string> names;
        for (int i = 0; i < 60; ++i) names.push_back(pool[random() % std::size(pool)]);
        std::vector<SceneRecord> scenes;
        for (const std::u16string& name : names) scenes.push_back(Scene(name));
        PresetListModel model = ModelOf({"A (3)", "b (1)"});
        model.ImportScenes(scenes, 66.0f);
        EXPECT_EQ(Names(model), ScannedImportNames({"A (3)", "b (1)"}, names)) << "round " << round;
    }
}

// Ten thousand scenes of one name: the name, then every number up to 9999, then none.
TEST(PresetListModel, ImportOfOneNameEndsAtTheLastNumber) {
    PresetListModel model;
    model.Append(View("Front (5000)"));
    const std::vector<SceneRecord> scenes(10001, Scene(u"Front"));
    // With Front (5000) taken, the import gives Front itself, then (1) to (4999), then (5001) to
    // (9999): 9999 names in all. The last two scenes find no number and are dropped.
    EXPECT_EQ(model.ImportScenes(scenes, 66.0f), 9999u);
    ASSERT_EQ(model.Count(), 10000u);
    EXPECT_EQ(model.At(1)->name, "Front");
    EXPECT_EQ(model.At(2)->name, "Front (1)");
    // Index 0 holds Front (5000) and index 1 holds Front, so index k holds Front (k - 1) up to
    // 5000; after that the numbers skip 5000.
    EXPECT_EQ(model.At(5000)->name, "Front (4999)");
    EXPECT_EQ(model.At(5001)->name, "Front (5001)");
    EXPECT_EQ(model.At(9999)->name, "Front (9999)");
    EXPECT_FALSE(model.MakeUniqueName("front", true));
    EXPECT_EQ(model.MakeUniqueName("front", false), "front1");
}

TEST(PresetListModel, ImportedScenesGetSpacedNumbersAndFloatingMinutes) {
    PresetListModel model = ModelOf({"Front"});
    SceneRecord late = Scene(u"Front");
    late.applyDate = true;
    // 14:30:45 is 14 + 30/60 + 45/3600 = 14.5125 hours, the value the Julian day is checked
    // against.
    const std::int32_t date[6] = {2020, 6, 21, 14, 30, 45};
    std::copy(date, date + 6, late.dateTime);
    late.longitude = 10.0f;
    // The dated scene becomes Front (1) and the plain one Front (2), while Grün keeps its name,
    // stored as UTF-8 bytes.
    ASSERT_EQ(model.ImportScenes({late, Scene(u"Front"), Scene(u"Gr\u00fcn")}, 66.0f), 3u);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"Front", "Front (1)", "Front (2)", "Gr\xc3\xbcn"}));
    const auto& view = dynamic_cast<const ViewPreset&>(*model.At(1));
    EXPECT_TRUE(view.recordSun);
    EXPECT_TRUE(view.createdInViewer);
    EXPECT_FLOAT_EQ(view.eyeHeight, 66.0f);
    EXPECT_NEAR(view.dateTime, JulianDayFromDate(2020, 6, 21, 14.5125, 10.0), 1e-9);
    const CalendarDate back = DateFromJulianDay(view.dateTime, 10.0);
    EXPECT_NEAR(back.hours, 14.5125, 1e-4);
}

// Whatever the host sends, the views made of its scenes can be stored and read back.
TEST(PresetListModel, ImportedScenesFitTheStoredBounds) {
    PresetListModel model;
    const std::u16string longName(4096, u'\u00e9');  // the longest name a scene record holds
    SceneRecord nanEye = Scene(u"NaN eye");
    nanEye.eye[1] = std::nanf("");
    SceneRecord infiniteView = Scene(u"Infinite field of view");
    infiniteView.fieldOfView = INFINITY;
    SceneRecord hugeYear = Scene(u"Year");
    hugeYear.dateTime[0] = INT32_MAX;
    // The NaN eye and the infinite field of view are left out, so five scenes give three views:
    // the two long names and Plain.
    ASSERT_EQ(model.ImportScenes({Scene(longName), nanEye, infiniteView, Scene(longName), Scene(u"Plain")}, 66.0f), 3u);
    ASSERT_EQ(model.Count(), 3u);
    // é takes two UTF-8 bytes, so the first name keeps half of kMaxPresetTextBytes characters; the
    // second is cut to kMaxPresetTextBytes - 7 bytes before " (1)".
    EXPECT_EQ(model.At(0)->name, Utf16ToUtf8(longName.substr(0, kMaxPresetTextBytes / 2)));
    EXPECT_EQ(model.At(1)->name, FitUtf8(model.At(0)->name, kMaxPresetTextBytes - 7) + " (1)");
    EXPECT_EQ(PresetsStoreProblem(model.Presets()), "");
    model.ImportScenes({hugeYear}, 66.0f);
    EXPECT_EQ(PresetsStoreProblem(model.Presets()), "");
}

TEST(PresetListModel, KeyViewMessages) {
    PresetListModel model = ModelOf({"A", "B"});
    model.Append(std::make_shared<CameraAnimationPreset>("Path1", 0, 0, 0, 0));
    auto sunOnly = View("Sun only");
    sunOnly->noCamera = true;
    model.Append(sunOnly);

    // An animation and a view: the animation is skipped, one key view is too few.
    auto one = model.CollectKeyViews({0, 2}, false, Identity);
    EXPECT_TRUE(one.views.empty());
    EXPECT_EQ(one.message, "Please select multiple View Presets.");

    // Sun only is a view without a camera: it is left out and named in the message, whose wording
    // changes with the second argument.
    auto noCamera = model.CollectKeyViews({0, 3}, false, Identity);
    EXPECT_EQ(noCamera.message,
              "Please select multiple View Presets.\nSome View Presets might not have camera settings.\n  ->Sun only");
    auto tour = model.CollectKeyViews({0, 3}, true, Identity);
    EXPECT_EQ(tour.message, "Please select multiple View Presets.\nSome View Presets have no camera settings.\n  ->Sun only");

    // With A and B there are enough key views, and Sun only is dropped without a message.
    auto two = model.CollectKeyViews({0, 1, 3}, false, Identity);
    EXPECT_TRUE(two.message.empty());
    ASSERT_EQ(two.views.size(), 2u);
    EXPECT_EQ(two.views[1].name, "B");
}

TEST(PresetListModel, MoveRunsUpAndDown) {
    PresetListModel model = ModelOf({"0", "1", "2", "3", "4"});
    // Items 2 and 3 selected: item 1 goes below them.
    EXPECT_EQ(model.MoveUp({2, 3}), (Selection{1, 2}));
    EXPECT_EQ(Names(model), (std::vector<std::string>{"0", "2", "3", "1", "4"}));
    EXPECT_EQ(model.MoveDown({1, 2}), (Selection{2, 3}));
    EXPECT_EQ(Names(model), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    // Broken runs and runs at the edges are refused.
    EXPECT_EQ(model.MoveUp({0, 1}), (Selection{0, 1}));
    EXPECT_EQ(model.MoveDown({3, 4}), (Selection{3, 4}));
    EXPECT_EQ(model.MoveUp({1, 3}), (Selection{1, 3}));
    EXPECT_EQ(Names(model), (std::vector<std::string>{"0", "1", "2", "3", "4"}));

    // The tool states agree with MoveUp and MoveDown: a run at the top cannot move up, and a
    // broken run cannot move down.
    const PresetToolStates edge = model.ToolStates({0, 1}, false);
    EXPECT_FALSE(edge.moveUp);
    EXPECT_TRUE(edge.moveDown);
    EXPECT_FALSE(model.ToolStates({1, 3}, false).moveDown);
}

TEST(PresetListModel, ExplodeKeepsTheKeyViewIds) {
    PresetListModel model = ModelOf({"before"});
    std::vector<ViewPreset> views{*View("A", 0), *View("B", 100), *View("C", 300)};
    model.Append(std::make_shared<TourAnimationPreset>(views, "Tour", 0, 0, 0, 0, 1.0f, 1.0f, 2.0f, 2.0f));
    model.Append(View("after"));
    const auto& tour = dynamic_cast<const CameraKeyAnimationPreset&>(*model.At(1));
    std::vector<std::string> ids;
    // The ids are copied before Explode, which replaces the tour that this reference points at.
    for (const auto& v : tour.keyViews) ids.push_back(v.id);

    EXPECT_TRUE(model.ToolStates({1}, false).explode);
    ASSERT_EQ(model.Explode(1), 3u);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"before", "A", "B", "C", "after"}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(model.At(1 + i)->id, ids[i]);
        EXPECT_TRUE(model.At(1 + i)->createdInViewer);
    }
    EXPECT_EQ(model.Explode(0), 0u);
}

TEST(PresetListModel, RenameStaysUniqueAndDeleteRuleProtectsImportedViews) {
    PresetListModel model = ModelOf({"A", "B"});
    // A is taken when case is ignored, and an empty name is refused as well.
    EXPECT_FALSE(model.Rename(1, "a"));
    EXPECT_FALSE(model.Rename(1, ""));
    EXPECT_TRUE(model.Rename(1, "b"));  // its own name in another case
    EXPECT_TRUE(model.Rename(1, "C"));
    EXPECT_EQ(Names(model), (std::vector<std::string>{"A", "C"}));
    // A label longer than a stored name holds is cut between characters.
    std::string label = "x";
    for (int i = 0; i < 300; ++i) label += "\xc3\xa9";
    EXPECT_TRUE(model.Rename(1, label));
    EXPECT_EQ(model.At(1)->name, label.substr(0, kMaxPresetTextBytes - 1));

    model.At(0)->createdInViewer = false;
    EXPECT_EQ(PresetIconOf(*model.At(0)), kIconImportedView);
    // A selection holding an imported view cannot be deleted, and an imported view cannot be
    // updated; B, made in the viewer, can be deleted alone.
    EXPECT_FALSE(model.ToolStates({0, 1}, false).deleteItems);
    EXPECT_FALSE(model.ToolStates({0}, false).updateView);
    EXPECT_TRUE(model.ToolStates({1}, false).deleteItems);
    model.Delete({1});
    EXPECT_EQ(Names(model), (std::vector<std::string>{"A"}));
}

TEST(PresetListModel, ToolRulesWhileRecording) {
    PresetListModel model = ModelOf({"A"});
    model.Append(std::make_shared<CameraAnimationPreset>("Path1", 0, 0, 0, 0));
    const PresetToolStates recording = model.ToolStates({0}, true);
    EXPECT_FALSE(recording.addView);
    EXPECT_FALSE(recording.importScenes);
    EXPECT_FALSE(recording.insertView);
    // Generate Movie needs a selection of the animation alone: the view, or the view with the
    // animation, turns it off.
    EXPECT_FALSE(model.ToolStates({0}, false).generateMovie);
    EXPECT_TRUE(model.ToolStates({1}, false).generateMovie);
    EXPECT_FALSE(model.ToolStates({0, 1}, false).generateMovie);
    EXPECT_TRUE(model.ToolStates({0, 1}, false).addAnimation);
}

TEST(PresetListModel, HostClockFieldsOfTheSunMoment) {
    const double day = JulianDayFromDate(2021, 3, 4, 9 + 41 / 60.0 + 30 / 3600.0, 8.0);
    const HostDateTime t = HostDateTimeFromJulianDay(day, 8.0);
    EXPECT_EQ(t.year, 2021);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 4);
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 41);
    // Within a second, since the floating hours need not come back to exactly 30 seconds.
    EXPECT_NEAR(t.second, 30, 1);
}

}  // namespace
}  // namespace vl
