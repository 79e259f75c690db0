/*
 * Turns movie settings into the text the user reads: a preset's translated name, the container
 * filters for the file dialog, the frame rate and camera speed as field text, and the refusing
 * message for each outcome of CheckMovieSettings. The functions keep no state of their own; only
 * the filter array is built once, on first use.
 */
#include "viewer/MovieSettingsText.h"

#include <wx/intl.h>

#include <charconv>
#include <cmath>

namespace vl {

wxString MoviePresetName(const MovieSettings& settings) { return wxGetTranslation(wxString::FromUTF8(settings.name)); }

const std::array<wxString, 4>& MovieContainerFilters() {
    // Built on the first call, so the translations are those of the locale in effect then; the
    // order must follow MovieContainer, since callers index the array by it.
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
    // Example: 29.97 leaves 0.97 above its whole part and shows as "29.97"; 30.0004 leaves 0.0004
    // and shows as "30".
    if (frameRate - whole > 0.001) return wxString::FromCDouble(frameRate, 2);
    return wxString::Format("%d", static_cast<int>(whole));
}

wxString FormatCameraSpeed(double speed) {
    const wxString oneDecimal = wxString::FromCDouble(speed, 1);
    double shown = 0.0;
    // The one-decimal text is kept only if it reads back as the same float: 1.5 gives "1.5", while
    // 0.01 gives "0.0", which fails the test.
    if (oneDecimal.ToCDouble(&shown) && static_cast<float>(shown) == static_cast<float>(speed)) return oneDecimal;
    // The shortest text that reads back as the same speed, in any locale.
    char text[32];
    // std::to_chars with no precision writes the shortest form that reads back as the same float,
    // always with '.', and 32 bytes hold any float.
    const auto end = std::to_chars(text, text + sizeof text, static_cast<float>(speed)).ptr;
    return wxString(text, end - text);
}

wxString MovieSettingsProblem(const MovieSettings& settings, double cameraSpeed) {
    switch (CheckMovieSettings(settings, cameraSpeed)) {
    case MovieSettingsFault::None: break;
    case MovieSettingsFault::SizeBelowTwo: return _("Width and Height must be equal to or larger than 2.");
    case MovieSettingsFault::SizeAboveMax:
        return wxString::Format(_("Width and Height must be equal to or smaller than %d."), kMaxMovieSide);
    case MovieSettingsFault::BitRate: return _("Bit Rate must be 1k - 100000k bps.");
    case MovieSettingsFault::FrameRate: return _("Frame Rate must be 1.0 - 120.0 fps.");
    case MovieSettingsFault::CameraSpeed: return _("Camera Speed must be larger than 0.");
    case MovieSettingsFault::OddMpeg4Size: return _("The resolution of a MPEG4 movie must be an even number.");
    case MovieSettingsFault::OddH264Size: return _("The resolution of a H.264 movie must be an even number.");
    case MovieSettingsFault::Mpeg2FrameRate:
        return _("The frame rate of a MPEG-2 movie must be a standard one, such as 25 or 29.97.");
    }
    // Reached only for None; the empty string is how callers know the settings are accepted.
    return wxString();
}

}  // namespace vl
