/*
 * Implements the panel's model over a list of shared presets: tool states for a selection,
 * gathering views for key and tour animations, reordering, deleting, exploding animations,
 * renaming and importing host scenes. Selections are ascending index lists, and MoveUp and
 * MoveDown return the shifted selection for the panel to apply. Names are compared ignoring case.
 * MakeUniqueName and ImportScenes build a PresetNameIndex from the current list, and ImportScenes
 * adds each name it takes so later scenes of the same import see it. Sun moments are also
 * converted from Julian days to host clock fields here.
 */
#include "presets/PresetListModel.h"

#include "common/CameraOrientation.h"
#include "common/TextConversion.h"
#include "presets/CameraKeyAnimationPreset.h"
#include "presets/PresetNameIndex.h"
#include "renderer/SunDateTime.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vl {
namespace {

// Every scene a host may send can become a view the model keeps.
static_assert(SceneList::kMaxScenes == kMaxPresets);

// Relies on ascending order: {3,4,5} gives 5 - 3 + 1 = 3, its size, while {3,5} gives 3 against 2.
// An empty selection is never a run.
bool IsUnbrokenRun(const Selection& selection) {
    return !selection.empty() && selection.back() - selection.front() + 1 == selection.size();
}

bool IsKeyOrTour(const Preset& preset) {
    return preset.type == PresetType::KeyAnimation || preset.type == PresetType::Tour;
}

}  // namespace

int PresetIconOf(const Preset& preset) {
    switch (preset.type) {
    // Only views tell made-in-viewer from imported; the return after the switch covers a type
    // value outside the enum.
    case PresetType::View: return preset.createdInViewer ? kIconView : kIconImportedView;
    case PresetType::CameraPath:
    case PresetType::KeyAnimation:
    case PresetType::Tour: return kIconAnimation;
    }
    return kIconImportedView;
}

HostDateTime HostDateTimeFromJulianDay(double julianDate, double longitude) {
    const CalendarDate date = DateFromJulianDay(julianDate, longitude);
    HostDateTime t;
    t.year = static_cast<int>(date.year);
    t.month = static_cast<int>(date.month);
    t.day = static_cast<int>(date.day);
    const double hours = date.hours;
    t.hour = static_cast<int>(hours);
    t.minute = static_cast<int>((hours - t.hour) * 60.0);
    const double minutes = hours * 60.0;
    // For 13.7525 hours: hour 13, minute from 0.7525 × 60 = 45.15, so 45, and seconds from the
    // fraction of 825.15 total minutes, 0.15 × 60, about 9. Every field truncates, never rounds.
    t.second = static_cast<int>((minutes - std::trunc(minutes)) * 60.0);
    return t;
}

bool PresetListModel::HasName(const std::string& name, std::optional<std::size_t> except) const {
    for (std::size_t i = 0; i < presets_.size(); ++i)
        if (i != except && SameTextIgnoringCase(presets_[i]->name, name)) return true;
    return false;
}

std::optional<std::string> PresetListModel::MakeUniqueName(const std::string& base, bool spaced) const {
    return PresetNameIndex(presets_).NextFree(base, spaced);
}

PresetToolStates PresetListModel::ToolStates(const Selection& selection, bool recording) const {
    PresetToolStates s;
    const bool one = selection.size() == 1;
    // at() throws when the first selected index lies past the list.
    const Preset* first = selection.empty() ? nullptr : presets_.at(selection.front()).get();
    s.addView = !recording;
    s.importScenes = !recording;
    s.addAnimation = selection.size() > 1;
    // one guarantees a selected item, so first is not null here.
    s.generateMovie = one && first->type != PresetType::View;
    s.moveUp = IsUnbrokenRun(selection) && selection.front() > 0;
    s.moveDown = IsUnbrokenRun(selection) && selection.back() + 1 < presets_.size();
    s.deleteItems = !selection.empty();
    // A single imported view in the selection turns Delete off.
    for (std::size_t i : selection) s.deleteItems = s.deleteItems && presets_.at(i)->createdInViewer;
    s.explode = one && IsKeyOrTour(*first);
    s.updateView = one && first->type == PresetType::View && first->createdInViewer;
    s.insertView = one && !recording;
    return s;
}

PresetListModel::KeyViews PresetListModel::CollectKeyViews(const Selection& selection, bool tour,
                                                           const Translate& translate) const {
    KeyViews result;
    std::string withoutCamera;
    for (std::size_t i : selection) {
        const auto* view = dynamic_cast<const ViewPreset*>(presets_.at(i).get());
        // Anything that casts to ViewPreset but does not carry the View type is skipped.
        if (!view || view->type != PresetType::View) continue;
        if (view->noCamera) {
            if (!withoutCamera.empty()) withoutCamera += ", ";
            withoutCamera += view->name;
        } else {
            // Copies, so the animation's key views carry the views' ids.
            result.views.push_back(*view);
        }
    }
    // Two camera views are enough even when others lacked a camera; the names gathered are then
    // dropped.
    if (result.views.size() >= 2) return result;
    if (withoutCamera.empty()) {
        result.message = translate("Please select multiple View Presets.");
    } else {
        result.message = translate("Please select multiple View Presets.\n") +
                         translate(tour ? "Some View Presets have no camera settings.\n  ->"
                                        : "Some View Presets might not have camera settings.\n  ->") +
                         withoutCamera;
    }
    // A lone usable view is not handed back, so a non-empty views always means two or more.
    result.views.clear();
    return result;
}

void PresetListModel::Insert(std::size_t index, std::shared_ptr<Preset> preset) {
    // An index past the end appends.
    presets_.insert(presets_.begin() + static_cast<std::ptrdiff_t>(std::min(index, presets_.size())),
                    std::move(preset));
}

Selection PresetListModel::MoveUp(const Selection& selection) {
    // For {2,3}: item 1 is removed, the run slides to 1 and 2, and the item goes back in at 1 + 2
    // = 3, below the run; {1,2} is returned.
    if (!IsUnbrokenRun(selection) || selection.front() == 0 || selection.back() >= presets_.size()) return selection;
    const std::size_t above = selection.front() - 1;
    auto moved = presets_[above];
    presets_.erase(presets_.begin() + static_cast<std::ptrdiff_t>(above));
    presets_.insert(presets_.begin() + static_cast<std::ptrdiff_t>(above + selection.size()), moved);
    Selection result;
    for (std::size_t i : selection) result.push_back(i - 1);
    return result;
}

Selection PresetListModel::MoveDown(const Selection& selection) {
    if (!IsUnbrokenRun(selection) || selection.back() + 1 >= presets_.size()) return selection;
    const std::size_t below = selection.back() + 1;
    auto moved = presets_[below];
    presets_.erase(presets_.begin() + static_cast<std::ptrdiff_t>(below));
    // For {2,3} in a list of five: item 4 is removed and put in at 2, which pushes the run to 3
    // and 4.
    presets_.insert(presets_.begin() + static_cast<std::ptrdiff_t>(selection.front()), moved);
    Selection result;
    for (std::size_t i : selection) result.push_back(i + 1);
    return result;
}

void PresetListModel::Delete(const Selection& selection) {
    // Erased from the highest index down, so each erasure leaves the lower indices still to come
    // in place; indices past the end are ignored.
    for (auto it = selection.rbegin(); it != selection.rend(); ++it)
        if (*it < presets_.size()) presets_.erase(presets_.begin() + static_cast<std::ptrdiff_t>(*it));
}

std::size_t PresetListModel::Explode(std::size_t index) {
    if (index >= presets_.size() || !IsKeyOrTour(*presets_[index])) return 0;
    // Both the type tag and the dynamic type must agree; a tag of KeyAnimation or Tour on another
    // class leaves the list untouched and returns 0.
    const auto animation = std::dynamic_pointer_cast<CameraKeyAnimationPreset>(presets_[index]);
    if (!animation) return 0;
    presets_.erase(presets_.begin() + static_cast<std::ptrdiff_t>(index));
    std::size_t at = index;
    // The views go in at index, index + 1, ... in key order, taking the animation's place in the
    // list.
    for (const ViewPreset& keyView : animation->keyViews) {
        auto view = std::make_shared<ViewPreset>(keyView);
        view->createdInViewer = true;
        presets_.insert(presets_.begin() + static_cast<std::ptrdiff_t>(at++), std::move(view));
    }
    return animation->keyViews.size();
}

bool PresetListModel::Rename(std::size_t index, const std::string& label) {
    const std::string name = FitUtf8(label);
    // The cut name is what must be unique and non-empty; excluding index lets an item keep its own
    // name in another case.
    if (index >= presets_.size() || name.empty() || HasName(name, index)) return false;
    presets_[index]->name = name;
    return true;
}

std::size_t PresetListModel::ImportScenes(const std::vector<SceneRecord>& scenes, float eyeHeight) {
    std::size_t added = 0;
    // Built once; Add below keeps it current, so two scenes with the same name in one import get
    // different names.
    PresetNameIndex names(presets_);
    for (const SceneRecord& scene : scenes) {
        const Eigen::Vector3f eye(scene.eye[0], scene.eye[1], scene.eye[2]);
        const Eigen::Vector3f direction(scene.direction[0], scene.direction[1], scene.direction[2]);
        const std::int32_t* d = scene.dateTime;
        // d holds year, month, day, hour, minute, second: 14:30:36 gives 14 + 0.5 + 0.01 = 14.51
        // hours.
        const double hours = d[3] + d[4] / 60.0 + d[5] / 3600.0;
        const double julianDate = JulianDayFromDate(d[0], d[1], d[2], hours, scene.longitude);
        // A view with a number that is not finite could be stored but never read back.
        const float numbers[] = {scene.fieldOfView, scene.latitude, scene.longitude, scene.extra};
        if (!eye.allFinite() || !direction.allFinite() || !std::isfinite(julianDate) ||
            !std::all_of(std::begin(numbers), std::end(numbers), [](float v) { return std::isfinite(v); }))
            continue;
        // Long names are cut to what a stored name holds, leaving room for " (9999)".
        std::string name = FitUtf8(Utf16ToUtf8(scene.name));
        if (names.Contains(name)) {
            auto unique = names.NextFree(FitUtf8(name, kMaxPresetTextBytes - kLongestNumberSuffix), true);
            // Every number up to kMaxNameNumber is taken: the scene is skipped and nothing is
            // added for it.
            if (!unique) continue;
            name = std::move(*unique);
        }
        names.Add(name);
        // Appended in scene order, every view with the same eye height.
        Append(std::make_shared<ViewPreset>(name, eye, QuaternionFromDirection(direction), scene.fieldOfView, 0,
                                            eyeHeight, scene.applyDate, julianDate, scene.latitude, scene.longitude,
                                            scene.extra, 0));
        ++added;
    }
    return added;
}

}  // namespace vl
