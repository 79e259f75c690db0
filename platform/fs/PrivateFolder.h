#pragma once
// A scratch folder that only this user can enter, made with a unique name under the
// system's temporary folder (mkdtemp), so no other local user can create or swap our
// temporary files first. It is removed with everything in it when the object goes.

#include <filesystem>
#include <string_view>

namespace vl::platform {

class PrivateFolder {
public:
    // prefix names the folder for people looking at /tmp; "vl-" is put before it.
    // Invalid when the folder could not be made.
    explicit PrivateFolder(std::string_view prefix);
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();

    bool Valid() const { return !path_.empty(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    void Remove();

    std::filesystem::path path_;
};

}  // namespace vl::platform
