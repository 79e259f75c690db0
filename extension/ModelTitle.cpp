/*
 * Reduces a host path to the name the viewer shows, working in UTF-16 code units.
 */
#include "extension/ModelTitle.h"

#include "common/TextConversion.h"

namespace vl {

std::string ModelTitleFromPath(const std::string& utf8Path) {
    const std::u16string path = Utf8ToUtf16(utf8Path);
    std::u16string::size_type start = 0;
    if (path.size() >= 2 && path[1] == u':' &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))) {
        start = 2;
    }
    const auto separator = path.find_last_of(u"/\\");
    // The later of the drive's end and the last separator wins: "C:house.skp" starts at 2, and
    // "C:\docs\house.skp" starts after the last backslash.
    if (separator != std::u16string::npos && separator + 1 > start) start = separator + 1;
    std::u16string name = path.substr(start);
    const auto dot = name.rfind(u'.');
    // Only the last extension is cut: "a.b.skp" gives "a.b", and ".skp" leaves nothing, which
    // gives Untitled.
    if (dot != std::u16string::npos) name.resize(dot);
    if (name.empty()) return kUntitledModel;
    return Utf16ToUtf8(name);
}

}  // namespace vl
