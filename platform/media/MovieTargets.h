#pragma once
// The movies under way to each file name, so that no movie takes the name of one
// begun after it. A movie is written under a temporary name beside its target
// (platform::ReplacingFile); a stopped movie's file is finished apart, on a thread
// of its own, while the user may already make the next movie to the same name:
// the older must then neither mix with nor replace the newer.
//
// A movie claims its target as it begins (Begin). As it ends (Finish), its file
// takes the target's name unless a movie begun later to the same target is under
// way or has taken it; then the file is kept beside it, under a name no file holds.
// A movie that ends without a file gives its claim up (Drop).
//
// Threads: any. One lock over every target, held while a file takes its name.

#include <cstdint>
#include <filesystem>

namespace vl {

namespace platform {
class ReplacingFile;
}

class MovieTargets {
public:
    // The claim of a movie begun now to target; later claims are larger.
    static std::uint64_t Begin(const std::filesystem::path& target);
    // The written file of that claim takes its name, as above, and the claim ends.
    // True once it has one (file.CommittedPath() tells which); false with file.Error().
    static bool Finish(std::uint64_t claim, platform::ReplacingFile& file);
    // The claim ends without a file.
    static void Drop(std::uint64_t claim, const std::filesystem::path& target);
};

}  // namespace vl
