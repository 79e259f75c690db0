/*
 * Owns a private temporary folder, made in the constructor and removed with its contents in the
 * destructor, and hands out unique texture file paths inside it with the extension
 * TextureExtension picks. An empty path_ marks a folder that could not be made.
 */
#include "extension/TextureFolder.h"

#include "common/TextConversion.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vl {

// Example: "C:\\tex\\Wood.JPG" gives ".jpg"; "a.d/file" has no dot after the last slash and gives
// ".png".
std::string TextureExtension(const std::string& sourceFileName) {
    const std::size_t slash = sourceFileName.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? sourceFileName : sourceFileName.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return ".png";
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* kept : {".jpg", ".jpeg", ".png", ".bmp"})
        if (extension == kept) return extension;
    return ".png";
}

TextureFolder::TextureFolder(const std::string& root) {
    std::string pattern = root;
    if (pattern.empty()) pattern = "/tmp";
    if (pattern.back() != '/') pattern += '/';
    pattern += "vellicor-XXXXXX";
    // mkdtemp rewrites the six X characters in place, so it needs a writable NUL-terminated copy
    // rather than the string's own data.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data())) path_ = std::string(buffer.data()) + "/";
}

TextureFolder::~TextureFolder() {
    if (path_.empty()) return;
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, error);
}

std::optional<std::string> TextureFolder::NewTexturePath(const std::string& sourceFileName,
                                                         std::size_t maxBytes) const {
    if (path_.empty()) return std::nullopt;
    std::string path = path_ + NewGuidStringUtf8() + TextureExtension(sourceFileName);
    if (path.size() > maxBytes) return std::nullopt;
    return path;
}

}  // namespace vl
