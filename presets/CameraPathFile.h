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
//
// Bounds, checked before the bytes they cover are read: a file of at most 32 MiB
// (kMaxCameraPathFileBytes: a path's most keyframes at 128 bytes a line, which
// holds a line of six long numbers even in UTF-16), a line of at most 4096 bytes
// (kMaxCameraPathLineBytes), and at most kMaxKeyframes keyframes (PresetsStream.h),
// so that every imported path can be stored.

#include "presets/CameraKeyframe.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

inline constexpr std::size_t kMaxCameraPathFileBytes = std::size_t{32} << 20;
inline constexpr std::size_t kMaxCameraPathLineBytes = 4096;

struct CameraPathError {
    enum Kind { InvalidFormat, BadPosition, BadTarget, FileTooLarge, LineTooLong, TooManyKeyframes };
    Kind kind = InvalidFormat;
    int line = 0;  // 1-based, skipped lines counted; 0 for the file as a whole
};

// The message of an error for the user, its text looked up with translate:
// "Invalid format at line %d.", "Cannot read a position at line %d.", "Cannot read
// a target at line %d.", and those of the bounds, which name the bound.
std::string CameraPathMessage(const CameraPathError& error, const std::function<std::string(const char*)>& translate);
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
// A file that cannot be read gives no keyframes and no error; one past the size
// bound gives FileTooLarge without a byte read.
CameraPathRead ReadCameraPathFile(const std::filesystem::path& path, float fieldOfView);

}  // namespace vl
