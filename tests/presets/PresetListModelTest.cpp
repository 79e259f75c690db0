#include "presets/PresetListModel.h"

#include "presets/CameraKeyAnimationPreset.h"
#include "presets/TourAnimationPreset.h"
#include "common/TextConversion.h"
#include "renderer/SunDateTime.h"

#include <gtest/gtest.h>

#include <cmath>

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

PresetListModel ModelOf(std::initializer_list<const char*> names) {
    PresetListModel model;
    float x = 0;
    for (const char* n : names) model.Append(View(n, x += 100));
    return model;
}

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
    EXPECT_EQ(model.MakeUniqueName("View", false), "View3");
    EXPECT_EQ(model.MakeUniqueName("Path", false), "Path1");
    EXPECT_EQ(model.MakeUniqueName("front", true), "front (2)");
    EXPECT_EQ(model.MakeUniqueName("Other", true), "Other (1)");
}

TEST(PresetListModel, ImportedScenesGetSpacedNumbersAndFloatingMinutes) {
    PresetListModel model = ModelOf({"Front"});
    SceneRecord late = Scene(u"Front");
    late.applyDate = true;
    const std::int32_t date[6] = {2020, 6, 21, 14, 30, 45};
    std::copy(date, date + 6, late.dateTime);
    late.longitude = 10.0f;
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
    ASSERT_EQ(model.ImportScenes({Scene(longName), nanEye, infiniteView, Scene(longName), Scene(u"Plain")}, 66.0f), 3u);
    ASSERT_EQ(model.Count(), 3u);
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

    auto noCamera = model.CollectKeyViews({0, 3}, false, Identity);
    EXPECT_EQ(noCamera.message,
              "Please select multiple View Presets.\nSome View Presets might not have camera settings.\n  ->Sun only");
    auto tour = model.CollectKeyViews({0, 3}, true, Identity);
    EXPECT_EQ(tour.message, "Please select multiple View Presets.\nSome View Presets have no camera settings.\n  ->Sun only");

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
    EXPECT_NEAR(t.second, 30, 1);
}

}  // namespace
}  // namespace vl
