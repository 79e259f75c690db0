#pragma once
// The title the viewer shows for a model: the file name of its path without folder
// and extension, or "Untitled".

#include <string>

namespace vl {

inline constexpr const char* kUntitledModel = "Untitled";

// utf8Path is the host's path in UTF-8; both '/' and '\\' separate folders, and a
// leading drive ("C:") is dropped. An empty path, or one whose file name has nothing
// before its extension, gives "Untitled". Throws utf8_conversion_error for a path
// that is not UTF-8.
std::string ModelTitleFromPath(const std::string& utf8Path);

}  // namespace vl
