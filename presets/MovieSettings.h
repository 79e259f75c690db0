#pragma once
// What a movie is made with: one export preset (codec, container, size, bit rate,
// frame rate, which values the user may change), the seven export presets every
// run of the viewer starts with (a const table), the presets of one run, and the
// checks a preset must pass before a movie starts. Plain data: what the user reads
// of them (translated names, file filters, field texts, the checks' messages) is
// the movie settings dialog's, in viewer/MovieSettingsText.h.

#include "platform/media/MovieFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vl {

enum class MovieFieldsEditable : std::int32_t {
    None = 0,
    SizeAndFrameRate = 1,
    All = 2,  // size, frame rate and bit rate
};

struct MovieSettings {
    std::string name;  // UTF-8, untranslated; the dialog shows it translated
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

    bool operator==(const MovieSettings&) const = default;
};

inline constexpr int kMoviePresetCount = 7;
// Largest width or height a movie may have.
inline constexpr int kMaxMovieSide = 8192;

// The export presets as every run starts with them, in the order of the dialog's
// choice and of the stored index.
const std::array<MovieSettings, kMoviePresetCount>& MovieExportPresetDefaults();

// The export presets of one run of the viewer: the defaults, then what the movie
// settings dialog accepted, so that the next dialog shows it again; nothing of it
// is stored. The presets panel owns the viewer's (it lives as long as the main
// frame); a test makes a fresh one. GUI thread only.
class MovieExportPresets {
public:
    MovieExportPresets() : rows_(MovieExportPresetDefaults()) {}

    // Row i; a row outside 0 .. kMoviePresetCount - 1 gives row 0.
    const MovieSettings& operator[](int row) const { return rows_[Valid(row)]; }
    // The settings the dialog accepted for a row, shown the next time.
    void Keep(int row, const MovieSettings& accepted) { rows_[Valid(row)] = accepted; }

    auto begin() const { return rows_.begin(); }
    auto end() const { return rows_.end(); }

private:
    static std::size_t Valid(int row) { return row >= 0 && row < kMoviePresetCount ? std::size_t(row) : 0; }

    std::array<MovieSettings, kMoviePresetCount> rows_;
};

// Why these settings cannot make a movie, the first reason in this order; None
// when they can.
enum class MovieSettingsFault {
    None,
    SizeBelowTwo,
    SizeAboveMax,      // kMaxMovieSide
    BitRate,           // outside 1 .. 100000 kbit/s
    FrameRate,         // outside 1 .. 120 frames per second
    CameraSpeed,       // not above 0
    OddMpeg4Size,
    OddH264Size,
    Mpeg2FrameRate,    // not one that MPEG-2 video can write
};
MovieSettingsFault CheckMovieSettings(const MovieSettings& settings, double cameraSpeed);

}  // namespace vl
