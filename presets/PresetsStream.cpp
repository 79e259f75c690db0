/*
 * Turns a preset list into bytes and back: a uint32 count, then each preset's record, whose
 * leading type int picks the class through MakePreset. ReadPresets keeps the presets read before a
 * failure and reports the failure as text, so a damaged stream still gives its leading presets.
 * PresetsStoreProblem checks that a list survives storage by writing it and reading it back, and
 * SavePresets and LoadPresets move the bytes through the host under kParamPresets.
 */
#include "presets/PresetsStream.h"

#include "presets/CameraAnimationPreset.h"
#include "presets/CameraKeyAnimationPreset.h"
#include "presets/TourAnimationPreset.h"
#include "presets/ViewPreset.h"

#include <charconv>
#include <string>

namespace vl {

std::vector<std::uint8_t> WritePresets(const PresetList& presets) {
    DataOutStream out;
    out.WriteUInt32(static_cast<std::uint32_t>(presets.size()));
    for (const auto& preset : presets) preset->Write(out);
    return out.TakeBytes();
}

std::shared_ptr<Preset> MakePreset(std::int32_t type) {
    switch (static_cast<PresetType>(type)) {
        case PresetType::View: return std::make_shared<ViewPreset>();
        case PresetType::CameraPath: return std::make_shared<CameraAnimationPreset>();
        case PresetType::KeyAnimation: return std::make_shared<CameraKeyAnimationPreset>();
        case PresetType::Tour: return std::make_shared<TourAnimationPreset>();
    }
    // Any other type gives null, which ReadPresets turns into a failure naming the record's
    // offset.
    return nullptr;
}

std::optional<std::uint32_t> PresetsReadResult::Unread() const {
    // Unknown when no valid count was read. The reading loop never yields more presets than the
    // count, so the subtraction cannot wrap.
    if (!storedCount || *storedCount < presets.size()) return std::nullopt;
    return *storedCount - static_cast<std::uint32_t>(presets.size());
}

PresetsReadResult ReadPresets(std::span<const std::uint8_t> bytes) {
    PresetsReadResult result;
    DataInStream in(bytes);
    const std::uint32_t count = in.ReadUInt32();
    // storedCount is set only for a count that was read and lies within kMaxPresets.
    if (in.Ok() && count <= kMaxPresets) result.storedCount = count;
    // An oversized stream fails before any record is read, so it gives no presets, though its
    // count may still be reported.
    if (bytes.size() > kMaxPresetsStreamBytes) {
        in.Fail("the stream holds " + std::to_string(bytes.size()) + " bytes, more than the " +
                std::to_string(kMaxPresetsStreamBytes) + " it may hold");
    } else if (in.Ok() && count > kMaxPresets) {
        in.Fail("the stream claims " + std::to_string(count) + " presets, more than the " +
                std::to_string(kMaxPresets) + " it may hold");
    }
    // No check of the count against the bytes up front: a stream cut short still
    // gives the presets before the cut.
    for (std::uint32_t i = 0; i < count && in.Ok(); ++i) {
        // Taken before the type so that an error points at the start of the record.
        const std::size_t at = in.Position();
        const std::int32_t type = in.ReadInt32();
        if (!in.Ok()) break;
        std::shared_ptr<Preset> preset = MakePreset(type);
        if (!preset) {
            in.Fail("unknown preset type " + std::to_string(type) + " at byte " + std::to_string(at));
            break;
        }
        preset->Read(in);
        // A preset that failed partway is dropped, not kept half read.
        if (!in.Ok()) break;
        result.presets.push_back(std::move(preset));
    }
    if (!in.Ok()) {
        result.problem = "read " + std::to_string(result.presets.size()) + " of " + std::to_string(count) +
                         " presets: " + in.Problem();
    }
    return result;
}

std::string KeyframeTimesProblem(const std::vector<CameraKeyframe>& keyframes) {
    // The shortest text that reads back as the same time: a time just past the bound
    // must not print as the bound.
    const auto seconds = [](double t) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, t).ptr;
        return std::string(text, end) + " s";
    };
    for (std::size_t i = 0; i < keyframes.size(); ++i) {
        const double time = keyframes[i].time;
        const std::string which = "keyframe " + std::to_string(i) + " at " + seconds(time);
        // Checked in order: the upper bound, then the start, then the order against the previous
        // keyframe.
        if (time > kMaxKeyframeTime)
            return which + " lies past the " + seconds(kMaxKeyframeTime) + " an animation may last";
        if (time < -kRecordingStartSlack) return which + " lies before the start";
        if (i == 0) continue;
        const double before = keyframes[i - 1].time;
        // Only the second keyframe may lie up to the slack before the first; later ones may not go
        // back at all. Equal times pass.
        const double slack = i == 1 ? kRecordingStartSlack : 0.0;
        if (time < before - slack)
            return which + " comes before keyframe " + std::to_string(i - 1) + " at " + seconds(before);
    }
    return {};
}

std::string PresetsStoreProblem(const PresetList& presets) {
    if (presets.size() > kMaxPresets)
        return std::to_string(presets.size()) + " presets, more than the " + std::to_string(kMaxPresets) +
               " a model keeps";
    // An empty problem means the list reads back whole; any limit the reader enforces shows up
    // here.
    return ReadPresets(WritePresets(presets)).problem;
}

std::string FitUtf8(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Back to the first byte of the character that the cut would split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

void SavePresets(const PresetList& presets, const PresetsSaver& save) {
    const std::vector<std::uint8_t> bytes = WritePresets(presets);
    // bytes is local, so the pointer passed is valid only during the call.
    save(kParamPresets, bytes.data(), static_cast<unsigned>(bytes.size()));
}

PresetsReadResult LoadPresets(const StoredParameterLoader& load) {
    const StoredParameter stored = load(kParamPresets);
    if (!stored.answered) {
        PresetsReadResult result;
        // Lets a caller tell a host that failed to answer from one that has nothing stored.
        result.hostAnswered = false;
        result.problem = "the host gave no readable answer when asked for them";
        return result;
    }
    // Nothing stored gives an empty result with no problem, not an error.
    if (!stored.bytes) return {};
    return ReadPresets(*stored.bytes);
}

}  // namespace vl
