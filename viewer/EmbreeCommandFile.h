#pragma once
// The command file written beside an exported Embree XML scene: the options
// Embree's example renderer starts with (scene file, size, camera, renderer).

#include <string>

namespace vl {

// eye and viewDirection in the viewer's z-up frame; the look-at point lies
// halfDiagonal along the view. fieldOfView in radians. Each line ends with a
// line break; numbers as a stream writes them by default, "." as decimal point.
std::string EmbreeCommandFileText(const std::string& xmlFileName, const float eye[3], const float viewDirection[3],
                                  float halfDiagonal, float fieldOfView);

}  // namespace vl
