#pragma once
// What the presets panel shows, without the window: the model's presets in list
// order (item i of the list shows preset i), and every change the panel's tools
// make to them. The panel (viewer/PresetsPanel) mirrors each change in its list
// control and then stores the whole list in the host model.
//
// Names are compared ignoring case, as the list control's label search does.

#include "common/IpcMessage.h"
#include "presets/PresetsStream.h"
#include "presets/ViewPreset.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vl {

// Icons of the list items, in image-list order.
enum PresetIcon : int { kIconImportedView = 0, kIconView = 1, kIconAnimation = 2 };
int PresetIconOf(const Preset& preset);

// Indices of selected items, ascending.
using Selection = std::vector<std::size_t>;

// Which tools and menu items may be used for a selection.
struct PresetToolStates {
    bool addView = false;
    bool addAnimation = false;  // key and tour animations
    bool generateMovie = false;
    bool moveUp = false;
    bool moveDown = false;
    bool deleteItems = false;
    bool importScenes = false;
    bool explode = false;
    bool updateView = false;
    bool insertView = false;
};

// The sun's moment as the host's clock fields.
struct HostDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
HostDateTime HostDateTimeFromJulianDay(double julianDate, double longitude);

using Translate = std::function<std::string(const char*)>;

class PresetListModel {
public:
    PresetList& Presets() { return presets_; }
    const PresetList& Presets() const { return presets_; }
    std::size_t Count() const { return presets_.size(); }
    const std::shared_ptr<Preset>& At(std::size_t i) const { return presets_.at(i); }

    // True when an item other than `except` is labelled name (ignoring case).
    bool HasName(const std::string& name, std::optional<std::size_t> except = std::nullopt) const;
    // base + "1", "2", ... (spaced: base + " (1)", " (2)", ...) up to 9999: the
    // first that no item has; none when all are taken. The base itself is never
    // proposed. Time linear in the list (PresetNameIndex).
    std::optional<std::string> MakeUniqueName(const std::string& base, bool spaced) const;

    PresetToolStates ToolStates(const Selection& selection, bool recording) const;

    // The views of the selection that have a camera, in list order, for a key or
    // tour animation; with fewer than two, `message` says why (texts translated).
    struct KeyViews {
        std::vector<ViewPreset> views;
        std::string message;
    };
    KeyViews CollectKeyViews(const Selection& selection, bool tour, const Translate& translate) const;

    void Insert(std::size_t index, std::shared_ptr<Preset> preset);
    void Append(std::shared_ptr<Preset> preset) { Insert(presets_.size(), std::move(preset)); }
    // The item above (below) an unbroken run of selected items moves below (above)
    // it; the new selection is returned. Refused (the selection unchanged) when
    // the run is broken or at the edge.
    Selection MoveUp(const Selection& selection);
    Selection MoveDown(const Selection& selection);
    // Deletes the selected items, also imported views (the caller decides whether
    // that is allowed).
    void Delete(const Selection& selection);
    // A key or tour animation at index is replaced by copies of its key views, each
    // keeping its id and counted as made in the viewer. The number of views put in
    // (0 when the item is no such animation).
    std::size_t Explode(std::size_t index);
    // Renames item index, the label cut to what a stored name holds; refused when
    // another item has the name or it is empty.
    bool Rename(std::size_t index, const std::string& label);
    // One view per host scene, appended; a name already in the list gets " (1)",
    // " (2)", ...; a scene without a free name, or with a number that is not
    // finite, is skipped. Names longer than a stored name holds are cut. The number
    // added. Time linear in the list and the scenes.
    std::size_t ImportScenes(const std::vector<SceneRecord>& scenes, float eyeHeight);

private:
    PresetList presets_;
};

}  // namespace vl
