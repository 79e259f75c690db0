/*
 * The constructor reserves a unique hidden temporary file beside the target, Write fills it whole,
 * and Commit or CommitBeside renames it into place; until a rename succeeds the destructor deletes
 * it. Every failure goes through Fail, which keeps the bare reason and a message led by the
 * target. An empty temporary path makes each later step return false.
 */
#include "platform/fs/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace vl::platform {

ReplacingFile::ReplacingFile(std::filesystem::path target, const std::string& suffix) : target_(std::move(target)) {
    const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
    // Example: target out/map.png with suffix .png gives out/.map.png.XXXXXX.png; mkstemps
    // replaces the six X's and leaves the suffix, whose length it is told.
    const std::string pattern = (folder / ("." + target_.filename().string() + ".XXXXXX" + suffix)).string();
    // mkstemps writes the chosen name into its argument, so it gets a mutable NUL-ended copy of
    // the const pattern.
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
    // Reopened by path with trunc, so a second Write replaces the first rather than appending to
    // it.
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
    return RenameTo(target_);
}

bool ReplacingFile::CommitBeside() {
    if (temporary_.empty()) return false;
    // Far more than a folder holds of one name; past them the file is not named.
    constexpr int kMostNames = 10000;
    const std::filesystem::path folder = target_.parent_path();
    const std::string stem = target_.stem().string(), extension = target_.extension().string();
    // Example: target a/map.png tries a/map (2).png, then a/map (3).png, up to a/map (10000).png.
    for (int n = 2; n <= kMostNames; ++n) {
        const std::filesystem::path name = folder / (stem + " (" + std::to_string(n) + ")" + extension);
        // With RENAME_NOREPLACE the check for a held name and the rename are one step; EEXIST
        // means the name is taken and the next number is tried.
        if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            committed_ = true;
            committedPath_ = name;
            return true;
        }
        const int why = errno;
        if (why == EEXIST) continue;
        // EINVAL or ENOSYS mean the flag is not supported there and the plain rename below is
        // used; any other error stops the search.
        if (why != EINVAL && why != ENOSYS) {
            Fail(std::strerror(why));
            return false;
        }
        // A file system without the rename that never replaces: the name looked at first.
        std::error_code error;
        // A name whose existence cannot be checked is passed over like a taken one.
        if (std::filesystem::exists(name, error) || error) continue;
        return RenameTo(name);
    }
    Fail("every name beside it is taken");
    return false;
}

bool ReplacingFile::RenameTo(const std::filesystem::path& name) {
    std::error_code error;
    std::filesystem::rename(temporary_, name, error);
    if (error) {
        Fail(error.message());
        return false;
    }
    committed_ = true;
    committedPath_ = name;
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
