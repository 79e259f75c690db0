#include "presets/PresetNameIndex.h"

#include "common/TextConversion.h"

#include <cstdio>

namespace vl {
namespace {

// Past the last code point: no folded text holds it.
constexpr char32_t kNoCharacter = 0x110000;

}  // namespace

PresetNameIndex::PresetNameIndex(const PresetList& presets) {
    names_.reserve(presets.size());
    for (const auto& preset : presets) Add(preset->name);
}

bool PresetNameIndex::Contains(const std::string& name) const { return names_.count(CaseFoldKey(name)) != 0; }

void PresetNameIndex::Add(const std::string& name) { names_.insert(CaseFoldKey(name)); }

std::optional<std::string> PresetNameIndex::NextFree(const std::string& base, bool spaced) {
    // Bases that differ only in case share their numbers; the form tells "a (1)" from
    // "a1". A base that is not UTF-8 folds as the empty one does, but its names do not.
    std::u32string key = CaseFoldKey(base);
    if (key.empty() && !base.empty()) key.assign(1, kNoCharacter);
    key += spaced ? U'(' : U'#';
    int& next = next_.try_emplace(std::move(key), 1).first->second;
    for (; next <= kMaxNameNumber; ++next) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, spaced ? " (%d)" : "%d", next);
        std::string candidate = base + suffix;
        if (!Contains(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace vl
