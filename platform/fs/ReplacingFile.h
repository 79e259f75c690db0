#pragma once
// A file written under a unique temporary name in its target's folder and
// renamed over the target only once it is complete: a failed or interrupted
// write leaves the target as it was, never truncated or deleted. A file that must
// not replace what holds the target's name by then is kept beside it instead.

#include <filesystem>
#include <string>
#include <string_view>

namespace vl::platform {

class ReplacingFile {
public:
    // suffix ends the temporary name (image writers pick the format by it).
    explicit ReplacingFile(std::filesystem::path target, const std::string& suffix = ".tmp");
    ~ReplacingFile();  // removes the temporary file unless committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False (with error set) when no temporary file could be made.
    bool Ok() const { return !temporary_.empty(); }
    const std::filesystem::path& TemporaryPath() const { return temporary_; }
    const std::filesystem::path& Target() const { return target_; }
    // Writes the whole temporary file. False with a message naming the target.
    bool Write(std::string_view bytes);
    // Renames the written temporary file over the target. False with a message
    // naming the target and the reason.
    bool Commit();
    // Renames it to the first name beside the target that no file holds, never over
    // one: "name (2).ext", "name (3).ext" and so on. False as Commit.
    bool CommitBeside();
    // Where the file went: the target, or the name CommitBeside found; empty before.
    const std::filesystem::path& CommittedPath() const { return committedPath_; }
    const std::string& Error() const { return error_; }
    // The same without the target's name, for a message that names it already.
    const std::string& Reason() const { return reason_; }

private:
    void Fail(const std::string& reason);
    bool RenameTo(const std::filesystem::path& name);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::filesystem::path committedPath_;
    std::string error_;
    std::string reason_;
    bool committed_ = false;
};

// Replaces the file with these bytes once all of them are written. False with a
// message naming the file and the reason.
bool WriteReplacing(const std::filesystem::path& target, std::string_view bytes, std::string& error);

}  // namespace vl::platform
