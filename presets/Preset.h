#pragma once
// The base of everything the presets panel keeps: a stored view or a camera
// animation, with its identity, name and the sun's date, time and place. Presets
// are held by shared pointer; copies (key views, Update View's temporary) carry the
// id along. Write and Read are the preset's record of the presets stream
// (PresetsStream.h): each class writes its base's record first, then its own fields.
//
// Start moves the viewer to the preset: a transition to a view, playback of an
// animation (ViewPresetTransition.cpp, CameraAnimationPlayback.cpp).
//
// Texts are UTF-8. Members without behaviour (extraFloat, extraInt, extraText) are
// only carried through the stream.

#include "presets/DataStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vl {

class PlaybackHost;
class PresetRun;

// The type id that opens every record; it tells the reader which class follows.
enum class PresetType : std::int32_t { View = 0, CameraPath = 1, KeyAnimation = 2, Tour = 3 };

class Preset {
public:
    virtual ~Preset() = default;
    Preset(const Preset&) = default;
    Preset& operator=(const Preset&) = default;

    // The whole record, type first.
    virtual void Write(DataOutStream& out) const;
    // Everything after the type, which the caller has read to pick the class. On a
    // short or bad record the stream fails and the preset holds what was read.
    virtual void Read(DataInStream& in);
    // Moves the camera and the sky to the preset (PlaybackHost.h): what is done at
    // once is done here, the rest is the run returned (none: nothing more to do).
    virtual std::unique_ptr<PresetRun> Start(PlaybackHost& host);

    std::string id;               // a new GUID text unless read or copied
    bool createdInViewer = true;  // false only from a stored stream: an imported view
    PresetType type;
    std::string name;
    bool recordSun = false;
    double dateTime = 0.0;  // Julian day of the sun (SunDateTime.h)
    double latitude = 0.0;
    double longitude = 0.0;
    float extraFloat = 0.0f;
    std::int32_t extraInt = 0;
    std::string extraText;

protected:
    explicit Preset(PresetType presetType);
    // The members every creator sets.
    Preset(PresetType presetType, std::string presetName, bool withSun, double julianDate, double lat, double lon,
           float storedFloat, std::int32_t storedInt);
};

// Starts a preset the caller may drop meanwhile (the panel deletes it between two
// steps): the preset lives as long as its run.
std::unique_ptr<PresetRun> StartPreset(std::shared_ptr<Preset> preset, PlaybackHost& host);

}  // namespace vl
