#include "platform/x11/PictureSearch.h"

#include <cstdlib>
#include <limits>

namespace vl::x11 {

std::optional<PicturePlace> FindPicture(const RgbImage& window, const RgbaImage& picture) {
    if (picture.width <= 0 || picture.height <= 0 || window.width < picture.width || window.height < picture.height)
        return std::nullopt;
    // Only the picture's opaque pixels: the rest shows whatever lies behind the icon.
    std::vector<int> opaque;
    for (int i = 0; i < picture.width * picture.height; ++i)
        if (picture.pixels[static_cast<size_t>(i) * 4 + 3] >= 250) opaque.push_back(i);
    if (opaque.empty()) return std::nullopt;
    long best = std::numeric_limits<long>::max();
    PicturePlace place;
    for (int y = 0; y + picture.height <= window.height; ++y)
        for (int x = 0; x + picture.width <= window.width; ++x) {
            long difference = 0;
            for (const int i : opaque) {
                const std::uint8_t* seen = window.At(x + i % picture.width, y + i / picture.width);
                const std::uint8_t* want = &picture.pixels[static_cast<size_t>(i) * 4];
                difference += std::abs(seen[0] - want[0]) + std::abs(seen[1] - want[1]) + std::abs(seen[2] - want[2]);
                if (difference >= best) break;
            }
            if (difference < best) {
                best = difference;
                place = {x + picture.width / 2, y + picture.height / 2};
            }
        }
    // Within a few levels per channel on average.
    if (best > static_cast<long>(opaque.size()) * 3 * 8) return std::nullopt;
    return place;
}

}  // namespace vl::x11
