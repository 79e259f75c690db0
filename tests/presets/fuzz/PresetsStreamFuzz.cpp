// libFuzzer target: arbitrary bytes as a stored presets stream. Whatever is read
// lies inside the stream's bounds (every text, count and number), accounts for the
// stored presets it did not read, and writes back and reads again whole, byte for
// byte the same.

#include "presets/CameraAnimationPreset.h"
#include "presets/CameraKeyAnimationPreset.h"
#include "presets/PresetsStream.h"
#include "presets/ViewPreset.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

void CheckPreset(const vl::Preset& p) {
    for (const std::string* text : {&p.id, &p.name, &p.extraText}) Check(text->size() <= vl::kMaxPresetTextBytes);
    Check(std::isfinite(p.dateTime) && std::isfinite(p.latitude) && std::isfinite(p.longitude) &&
          std::isfinite(p.extraFloat));
    if (const auto* v = dynamic_cast<const vl::ViewPreset*>(&p))
        Check(v->position.allFinite() && v->orientation.coeffs().allFinite() && std::isfinite(v->fieldOfView) &&
              std::isfinite(v->eyeHeight));
    if (const auto* a = dynamic_cast<const vl::CameraAnimationPreset*>(&p)) {
        Check(a->keyframes.size() <= vl::kMaxKeyframes);
        for (const vl::CameraKeyframe& k : a->keyframes)
            Check(std::isfinite(k.time) && k.position.allFinite() && k.orientation.coeffs().allFinite() &&
                  std::isfinite(k.fieldOfView) && std::isfinite(k.dateTime));
        // Times an animation ends on: bounded, and never down but for the recorder's start.
        for (std::size_t i = 0; i < a->keyframes.size(); ++i) {
            const double time = a->keyframes[i].time;
            Check(time >= -vl::kRecordingStartSlack && time <= vl::kMaxKeyframeTime);
            if (i >= 2) Check(time >= a->keyframes[i - 1].time);
        }
    }
    if (const auto* key = dynamic_cast<const vl::CameraKeyAnimationPreset*>(&p)) {
        Check(key->keyViews.size() <= vl::kMaxKeyViews);
        for (const vl::ViewPreset& view : key->keyViews) CheckPreset(view);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the input's size, so any read past the block is caught.
    const std::vector<std::uint8_t> block(data, data + size);
    const vl::PresetsReadResult read = vl::ReadPresets(block);
    Check(read.presets.size() <= vl::kMaxPresets);
    for (const auto& preset : read.presets) CheckPreset(*preset);
    if (read.Complete()) Check(read.storedCount && *read.storedCount == read.presets.size());
    if (read.Unread()) Check(*read.Unread() + read.presets.size() == *read.storedCount);

    const std::vector<std::uint8_t> written = vl::WritePresets(read.presets);
    Check(vl::PresetsStoreProblem(read.presets).empty());
    const vl::PresetsReadResult again = vl::ReadPresets(written);
    Check(again.Complete() && again.presets.size() == read.presets.size());
    Check(vl::WritePresets(again.presets) == written);
    return 0;
}
