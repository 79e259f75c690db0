/*
 * Gives every preset its identity and its stream record, a Start that does nothing, and a wrapper
 * that keeps a started preset alive while its run steps. Read mirrors Write without the leading
 * type int, which ReadPresets consumes to pick the class, so the two must keep the same field
 * order.
 */
#include "presets/Preset.h"

#include "common/TextConversion.h"
#include "presets/PlaybackHost.h"
#include "presets/PresetsStream.h"

namespace vl {

// Each preset built here gets a fresh id; only Read and copying keep an existing one.
Preset::Preset(PresetType presetType) : id(NewGuidStringUtf8()), type(presetType) {}

Preset::Preset(PresetType presetType, std::string presetName, bool withSun, double julianDate, double lat, double lon,
               float storedFloat, std::int32_t storedInt)
    : id(NewGuidStringUtf8()),
      type(presetType),
      name(std::move(presetName)),
      recordSun(withSun),
      dateTime(julianDate),
      latitude(lat),
      longitude(lon),
      extraFloat(storedFloat),
      extraInt(storedInt) {}

void Preset::Write(DataOutStream& out) const {
    out.WriteInt32(static_cast<std::int32_t>(type));
    out.WriteText(id);
    out.WriteBool(createdInViewer);
    out.WriteText(name);
    out.WriteBool(recordSun);
    out.WriteDouble(dateTime);
    out.WriteDouble(latitude);
    out.WriteDouble(longitude);
    out.WriteFloat(extraFloat);
    out.WriteInt32(extraInt);
    out.WriteText(extraText);
}

void Preset::Read(DataInStream& in) {
    id = in.ReadText(kMaxPresetTextBytes);
    createdInViewer = in.ReadBool();
    name = in.ReadText(kMaxPresetTextBytes);
    recordSun = in.ReadBool();
    dateTime = in.ReadDouble();
    latitude = in.ReadDouble();
    longitude = in.ReadDouble();
    extraFloat = in.ReadFloat();
    extraInt = in.ReadInt32();
    extraText = in.ReadText(kMaxPresetTextBytes);
}

// A plain preset has nothing to run, so StartPreset returns null for it as well.
std::unique_ptr<PresetRun> Preset::Start(PlaybackHost&) { return nullptr; }

namespace {

class KeepingRun final : public PresetRun {
public:
    KeepingRun(std::shared_ptr<Preset> preset, std::unique_ptr<PresetRun> run)
        : preset_(std::move(preset)), run_(std::move(run)) {}
    // Only forwards; holding preset_ for as long as run_ exists is this class's whole job.
    bool Step() override { return run_->Step(); }

private:
    std::shared_ptr<Preset> preset_;
    std::unique_ptr<PresetRun> run_;  // after preset_: it goes first
};

}  // namespace

// Null when there is no preset or it has nothing more to run. Otherwise the caller's share of the
// preset moves into the wrapper together with its run.
std::unique_ptr<PresetRun> StartPreset(std::shared_ptr<Preset> preset, PlaybackHost& host) {
    if (!preset) return nullptr;
    // Start is called before the pointer is moved, while the preset is certainly held.
    std::unique_ptr<PresetRun> run = preset->Start(host);
    if (!run) return nullptr;
    return std::make_unique<KeepingRun>(std::move(preset), std::move(run));
}

}  // namespace vl
