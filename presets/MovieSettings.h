#pragma once
// What a movie is made with: one export preset (codec, container, size, bit rate,
// frame rate, which values the user may change), the seven fixed presets, the file
// filters of the containers, and the checks a preset must pass before a movie starts.
//
// The preset table is built on first use and lives until exit; the movie settings
// dialog writes the values it accepted back into its row, so they show again the
// next time. GUI thread only.

#include "platform/media/MovieFormat.h"

#include <wx/string.h>

#include <array>
#include <cstdint>

namespace vl {

enum class MovieFieldsEditable : std::int32_t {
    None = 0,
    SizeAndFrameRate = 1,
    All = 2,  // size, frame rate and bit rate
};

struct MovieSettings {
    wxString name;
    MovieCodec codec = MovieCodec::H264;
    MovieContainer container = MovieContainer::Mp4;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitRateKbps = 0;
    std::int32_t h264Profile = 0;  // profile_idc 66, 77 or 100; 0 for other codecs
    std::uint8_t mpeg2Vbr = 1;     // MPEG-2 video only: variable rather than constant bit rate
    double frameRate = 30.0;
    MovieFieldsEditable editable = MovieFieldsEditable::None;
    std::uint8_t preview = 0;      // quick renders in place of final ones
};

inline constexpr int kMoviePresetCount = 7;
// Largest width or height a movie may have.
inline constexpr int kMaxMovieSide = 8192;

// The export presets, in the order of the dialog's choice and of the stored index.
std::array<MovieSettings, kMoviePresetCount>& MovieExportPresetTable();
// File-dialog filters, indexed by MovieContainer.
const std::array<wxString, 4>& MovieContainerFilters();

// "29.97" when the rate has a fractional part above 0.001, else the whole number ("30").
wxString FormatFrameRate(double frameRate);
// One decimal ("1.5") unless that would lose the value ("0.01" stays "0.01").
wxString FormatCameraSpeed(double speed);

// The message that refuses these settings, or an empty string when a movie can be
// made with them.
wxString MovieSettingsProblem(const MovieSettings& settings, double cameraSpeed);

}  // namespace vl
