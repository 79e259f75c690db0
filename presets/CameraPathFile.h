#pragma once
// Camera-path files of the Pathmire tool: plain text, one camera per line, at least
// six fields (eye x, y, z, target x, y, z in inches, z up) separated by tab, comma,
// CR or LF; further fields are ignored; empty lines and lines starting with '#' are
// skipped but counted. Each accepted line becomes a keyframe half a second after
// the one before, looking from the eye at the target without roll.
//
// Numbers are plain decimals read the same in every locale; "nan", "inf", hex and a
// target on the eye are refused. Reading stops at the first bad line and keeps the
// keyframes before it.

#include "presets/CameraKeyframe.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

struct CameraPathError {
    enum Kind { InvalidFormat, BadPosition, BadTarget };
    Kind kind = InvalidFormat;
    int line = 0;  // 1-based, skipped lines counted
};

// The message of an error, to be looked up and formatted with the line number:
// "Invalid format at line %d.", "Cannot read a position at line %d.", "Cannot read
// a target at line %d.".
const char* CameraPathMessageFormat(CameraPathError::Kind kind);
inline constexpr const char* kTooFewKeyframesMessage = "Keyframe count must be at least 2.";
inline constexpr double kCameraPathLineSeconds = 0.5;

struct CameraPathRead {
    std::vector<CameraKeyframe> keyframes;
    std::optional<CameraPathError> error;
};

// One line (without its line break): skipped, appended as a keyframe at `time`
// with the given field of view (lineNumber and time then advance), or an error.
std::optional<CameraPathError> ParseCameraPathLine(std::string_view line, int& lineNumber, double& time,
                                                   float fieldOfView, std::vector<CameraKeyframe>& keyframes);

// The whole text: a byte-order mark picks UTF-8, UTF-16 or UTF-32; else UTF-8.
CameraPathRead ReadCameraPathText(std::string_view bytes, float fieldOfView);
// A file that cannot be read gives no keyframes and no error.
CameraPathRead ReadCameraPathFile(const std::filesystem::path& path, float fieldOfView);

}  // namespace vl
