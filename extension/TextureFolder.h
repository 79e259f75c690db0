#pragma once
// The private folder the importer writes texture files into, for the viewer to
// load while the material's command runs. Made with mkdtemp (only this user can
// enter it, and no other process can have chosen its name), removed with
// whatever is left in it when the folder object goes.

#include <cstddef>
#include <optional>
#include <string>

namespace vl {

// The extension a texture file is written with: the source's extension in lower
// case when it is one the viewer reads as it is (".jpg", ".jpeg", ".png",
// ".bmp"), else ".png" (the host converts). Only the last path element counts;
// '/' and '\\' both separate.
std::string TextureExtension(const std::string& sourceFileName);

class TextureFolder {
public:
    // Makes "<root>/vellicor-XXXXXX"; Valid() is false when that fails.
    explicit TextureFolder(const std::string& root);
    ~TextureFolder();
    TextureFolder(const TextureFolder&) = delete;
    TextureFolder& operator=(const TextureFolder&) = delete;

    bool Valid() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }

    // A new GUID-named file path for a texture named sourceFileName; nullopt
    // when there is no folder or the path would not fit maxBytes.
    std::optional<std::string> NewTexturePath(const std::string& sourceFileName, std::size_t maxBytes) const;

private:
    std::string path_;  // with its trailing '/'
};

}  // namespace vl
