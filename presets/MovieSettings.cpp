#include "presets/MovieSettings.h"

#include "platform/media/MovieFrameRate.h"

#include <wx/intl.h>

#include <charconv>
#include <cmath>

namespace vl {

std::array<MovieSettings, kMoviePresetCount>& MovieExportPresetTable() {
    using C = MovieCodec;
    using K = MovieContainer;
    using E = MovieFieldsEditable;
    static std::array<MovieSettings, kMoviePresetCount> table{{
        {_("YouTube (AVC/H.264, *.mp4)"), C::H264, K::Mp4, 640, 480, 1500, 77, 1, 30.0, E::None, 0},
        {_("YouTube HD (AVC/H.264, *.mp4)"), C::H264, K::Mp4, 1280, 720, 3000, 77, 1, 30.0, E::None, 0},
        {_("iTunes (AVC/H.264, *.mp4)"), C::H264, K::Mp4, 320, 240, 500, 66, 1, 30.0, E::None, 0},
        {_("AVI (Using a codec in this computer, *.avi)"), C::SystemCodec, K::Avi, 640, 480, 3000, 0, 1, 30.0,
         E::SizeAndFrameRate, 0},
        {_("AVCHD (AVC/H.264, *.m2t)"), C::H264, K::Mpeg2Transport, 1920, 1080, 15000, 100, 1, 30.0, E::All, 0},
        {_("AVC/H.264 (*.mp4)"), C::H264, K::Mp4, 1280, 720, 8000, 77, 1, 30.0, E::All, 0},
        {_("MPEG-4 Visual (*.mp4)"), C::Mpeg4Visual, K::Mp4, 640, 480, 3000, 0, 1, 30.0, E::All, 0},
    }};
    return table;
}

const std::array<wxString, 4>& MovieContainerFilters() {
    static const std::array<wxString, 4> filters{
        _("MPEG-4 (*.mp4)|*.mp4"),
        _("MPEG-2 Program Stream (*.mpg)|*.mpg"),
        _("MPEG-2 Transport Stream (*.m2t)|*.m2t"),
        _("AVI (*.avi)|*.avi"),
    };
    return filters;
}

wxString FormatFrameRate(double frameRate) {
    const double whole = std::trunc(frameRate);
    if (frameRate - whole > 0.001) return wxString::FromCDouble(frameRate, 2);
    return wxString::Format("%d", static_cast<int>(whole));
}

wxString FormatCameraSpeed(double speed) {
    const wxString oneDecimal = wxString::FromCDouble(speed, 1);
    double shown = 0.0;
    if (oneDecimal.ToCDouble(&shown) && static_cast<float>(shown) == static_cast<float>(speed)) return oneDecimal;
    // The shortest text that reads back as the same speed, in any locale.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<float>(speed)).ptr;
    return wxString(text, end - text);
}

wxString MovieSettingsProblem(const MovieSettings& s, double cameraSpeed) {
    if (s.width < 2 || s.height < 2) return _("Width and Height must be equal to or larger than 2.");
    if (s.width > kMaxMovieSide || s.height > kMaxMovieSide)
        return wxString::Format(_("Width and Height must be equal to or smaller than %d."), kMaxMovieSide);
    if (s.bitRateKbps < 1 || s.bitRateKbps > 100000) return _("Bit Rate must be 1k - 100000k bps.");
    if (!(s.frameRate >= 1.0 && s.frameRate <= 120.0)) return _("Frame Rate must be 1.0 - 120.0 fps.");
    if (!(cameraSpeed > 0.0) || !std::isfinite(cameraSpeed)) return _("Camera Speed must be larger than 0.");
    const bool odd = s.width % 2 != 0 || s.height % 2 != 0;
    if (s.codec == MovieCodec::Mpeg4Visual && odd) return _("The resolution of a MPEG4 movie must be an even number.");
    if (s.codec == MovieCodec::H264 && odd) return _("The resolution of a H.264 movie must be an even number.");
    if (s.codec == MovieCodec::Mpeg2Video && !MovieFrameRateSupported(s.codec, s.frameRate))
        return _("The frame rate of a MPEG-2 movie must be a standard one, such as 25 or 29.97.");
    return wxString();
}

}  // namespace vl
