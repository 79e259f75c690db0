/*
 * The constructor makes the folder once and leaves path_ empty on any failure, which is what Valid
 * reports. A move hands the path over and empties the source, so only one object removes a given
 * folder.
 */
#include "platform/fs/PrivateFolder.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace vl::platform {

PrivateFolder::PrivateFolder(std::string_view prefix) {
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (base / ("vl-" + std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700 and fails rather than reuse a name.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    if (this != &other) {
        Remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

PrivateFolder::~PrivateFolder() { Remove(); }

// Errors from remove_all are dropped and the path is cleared anyway, so later calls do nothing.
void PrivateFolder::Remove() {
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    path_.clear();
}

}  // namespace vl::platform
