#pragma once
// The movie settings as the user reads them in the movie settings dialog and the
// file dialog after it: a preset's name, the file filters of the containers, the
// numbers in the fields, and the message that refuses settings. All translated.

#include "presets/MovieSettings.h"

#include <wx/string.h>

#include <array>

namespace vl {

// The preset's name as the dialog's type choice shows it.
wxString MoviePresetName(const MovieSettings& settings);
// File-dialog filters, indexed by MovieContainer.
const std::array<wxString, 4>& MovieContainerFilters();

// "29.97" when the rate has a fractional part above 0.001, else the whole number ("30").
wxString FormatFrameRate(double frameRate);
// One decimal ("1.5") unless that would lose the value ("0.01" stays "0.01").
wxString FormatCameraSpeed(double speed);

// The message that refuses these settings (CheckMovieSettings), or an empty string
// when a movie can be made with them.
wxString MovieSettingsProblem(const MovieSettings& settings, double cameraSpeed);

}  // namespace vl
