#pragma once
// The labels of a preset list as the list control's label search sees them
// (ignoring case, SameTextIgnoringCase), for looking names up and proposing the
// next free numbered name without scanning the list: the panel proposes base1,
// base2, ... and Import Scenes base (1), base (2), ...
//
// Names are only ever added, so the lowest free number of a base only grows: the
// search for it goes on where it stopped last time, and a whole import takes time
// linear in its scenes. Build an index afresh after the list loses names. Not
// shared between threads.

#include "presets/PresetsStream.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vl {

// The numbers a proposed name may carry; " (9999)" is the longest suffix.
inline constexpr int kMaxNameNumber = 9999;
inline constexpr std::size_t kLongestNumberSuffix = 7;

class PresetNameIndex {
public:
    explicit PresetNameIndex(const PresetList& presets);

    bool Contains(const std::string& name) const;
    void Add(const std::string& name);
    // base + "1", "2", ... (spaced: base + " (1)", " (2)", ...) up to kMaxNameNumber:
    // the first not in the index, which the caller adds once it takes it; none when
    // all are taken. The base itself is never proposed.
    std::optional<std::string> NextFree(const std::string& base, bool spaced);

private:
    std::unordered_set<std::u32string> names_;
    // The lowest number that may still be free, per folded base and form.
    std::unordered_map<std::u32string, int> next_;
};

}  // namespace vl
