#pragma once
// The two "Create New Preset" dialogs and the presets panel's questions built on
// them. The dialogs only refuse empty or unreadable input, and cut a name to what
// a stored name holds (kMaxPresetTextBytes); the questions also
// refuse a name the list already has ("Specified name already exists.", then the
// dialog again) and keep the accepted choices in the configuration.
//
// Numbers are shown and read in the "C" locale. GUI thread only.

#include "presets/PresetListModel.h"
#include "viewer/forms/_PresetCreationDialog.h"

#include <optional>
#include <string>

namespace vl {

// Views, tours and camera paths: a name, and whether the sun's moment is recorded.
class PresetCreationDialog : public _PresetCreationDialog {
public:
    explicit PresetCreationDialog(wxWindow* parent);
    bool TransferDataFromWindow() override;

    wxString name;
    bool recordSun = false;

    wxTextCtrl* NameField() const { return m_text; }
    wxCheckBox* RecordSunBox() const { return m_check; }

protected:
    void OnInitDialog(wxInitDialogEvent& event) override;
};

// Keyframe animations: a name and the camera speed (inches per second).
class PresetCreationDialog1 : public _PresetCreationDialog1 {
public:
    explicit PresetCreationDialog1(wxWindow* parent);
    bool TransferDataFromWindow() override;

    wxString name;
    float cameraSpeed = 0.0f;
    double speedText = 0.0;  // the speed as typed, before narrowing

    wxTextCtrl* NameField() const { return m_text; }
    wxTextCtrl* SpeedField() const { return m_speedText; }

protected:
    void OnInitDialog(wxInitDialogEvent& event) override;
};

struct ViewPresetName {
    std::string name;
    bool recordSun = false;
};
struct AnimationPresetName {
    std::string name;
    float cameraSpeed = 0.0f;
};

// Proposes base + 1, 2, ...; none when no name is free (no dialog then) or on Cancel.
std::optional<ViewPresetName> AskViewPresetName(wxWindow* parent, const PresetListModel& list,
                                                const wxString& base, bool showRecordSunBox);
std::optional<AnimationPresetName> AskAnimationPresetName(wxWindow* parent, const PresetListModel& list,
                                                          const wxString& base);

inline constexpr const char* kRecordTimeKey = "/Defaults/PresetCreation_RecordTime";
inline constexpr const char* kCameraSpeedKey = "/Defaults/MovieCreation_CameraSpeed";

}  // namespace vl
