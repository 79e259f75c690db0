/*
 * Supplies the fixed export presets and checks a set of movie settings, together with the camera
 * speed, before a run; the check returns the first fault it finds, in a fixed order: size, bit
 * rate, frame rate, camera speed, then the codec's own rules.
 */
#include "presets/MovieSettings.h"

#include "platform/media/MovieFrameRate.h"

#include <cmath>

namespace vl {

const std::array<MovieSettings, kMoviePresetCount>& MovieExportPresetDefaults() {
    using C = MovieCodec;
    using K = MovieContainer;
    using E = MovieFieldsEditable;
    // Built once on the first call and returned by reference, so every caller shares one table.
    static const std::array<MovieSettings, kMoviePresetCount> table{{
        {"YouTube (AVC/H.264, *.mp4)", C::H264, K::Mp4, 640, 480, 1500, 77, 1, 30.0, E::None, 0},
        {"YouTube HD (AVC/H.264, *.mp4)", C::H264, K::Mp4, 1280, 720, 3000, 77, 1, 30.0, E::None, 0},
        {"iTunes (AVC/H.264, *.mp4)", C::H264, K::Mp4, 320, 240, 500, 66, 1, 30.0, E::None, 0},
        {"AVI (Using a codec in this computer, *.avi)", C::SystemCodec, K::Avi, 640, 480, 3000, 0, 1, 30.0,
         E::SizeAndFrameRate, 0},
        {"AVCHD (AVC/H.264, *.m2t)", C::H264, K::Mpeg2Transport, 1920, 1080, 15000, 100, 1, 30.0, E::All, 0},
        {"AVC/H.264 (*.mp4)", C::H264, K::Mp4, 1280, 720, 8000, 77, 1, 30.0, E::All, 0},
        {"MPEG-4 Visual (*.mp4)", C::Mpeg4Visual, K::Mp4, 640, 480, 3000, 0, 1, 30.0, E::All, 0},
    }};
    return table;
}

MovieSettingsFault CheckMovieSettings(const MovieSettings& s, double cameraSpeed) {
    using F = MovieSettingsFault;
    if (s.width < 2 || s.height < 2) return F::SizeBelowTwo;
    if (s.width > kMaxMovieSide || s.height > kMaxMovieSide) return F::SizeAboveMax;
    if (s.bitRateKbps < 1 || s.bitRateKbps > 100000) return F::BitRate;
    // Written as a negated range so that a NaN frame rate fails too.
    if (!(s.frameRate >= 1.0 && s.frameRate <= 120.0)) return F::FrameRate;
    // Zero, negative, NaN and infinite speeds all fail.
    if (!(cameraSpeed > 0.0) || !std::isfinite(cameraSpeed)) return F::CameraSpeed;
    // Parity matters only to H.264 and MPEG-4 Visual below: 641x480 is refused for them but passes
    // for the system codec.
    const bool odd = s.width % 2 != 0 || s.height % 2 != 0;
    if (s.codec == MovieCodec::Mpeg4Visual && odd) return F::OddMpeg4Size;
    if (s.codec == MovieCodec::H264 && odd) return F::OddH264Size;
    // A rate already inside 1..120 can still fail here.
    if (s.codec == MovieCodec::Mpeg2Video && !MovieFrameRateSupported(s.codec, s.frameRate)) return F::Mpeg2FrameRate;
    return F::None;
}

}  // namespace vl
