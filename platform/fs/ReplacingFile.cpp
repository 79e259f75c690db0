#include "platform/fs/ReplacingFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vl::platform {

ReplacingFile::ReplacingFile(std::filesystem::path target, const std::string& suffix) : target_(std::move(target)) {
    const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
    const std::string pattern = (folder / ("." + target_.filename().string() + ".XXXXXX" + suffix)).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        Fail(std::strerror(errno));
        return;
    }
    ::close(fd);
    temporary_ = name.data();
    // mkstemps makes it private; the finished file gets the usual permissions.
    std::error_code ignored;
    using std::filesystem::perms;
    std::filesystem::permissions(temporary_, perms::owner_read | perms::owner_write | perms::group_read |
                                                 perms::others_read, ignored);
}

ReplacingFile::~ReplacingFile() {
    if (!committed_ && !temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

bool ReplacingFile::Write(std::string_view bytes) {
    if (temporary_.empty()) return false;
    std::ofstream out(temporary_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        Fail("the file could not be written");
        return false;
    }
    return true;
}

bool ReplacingFile::Commit() {
    if (temporary_.empty()) return false;
    std::error_code error;
    std::filesystem::rename(temporary_, target_, error);
    if (error) {
        Fail(error.message());
        return false;
    }
    committed_ = true;
    return true;
}

void ReplacingFile::Fail(const std::string& reason) {
    reason_ = reason;
    error_ = target_.string() + ": " + reason;
}

bool WriteReplacing(const std::filesystem::path& target, std::string_view bytes, std::string& error) {
    ReplacingFile file(target);
    if (!file.Write(bytes) || !file.Commit()) {
        error = file.Error();
        return false;
    }
    return true;
}

}  // namespace vl::platform
