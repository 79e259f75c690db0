#pragma once
// Finds where a small picture (an icon) shows inside a window's pixels, as a user
// finds a tool by its look.

#include "platform/x11/WindowProbe.h"

#include <optional>

namespace vl::x11 {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // R, G, B, A per pixel, top row first
};

struct PicturePlace {
    int x = 0;  // centre of the picture, in pixels of the window
    int y = 0;
};

// The place whose pixels match the picture's opaque pixels best, when they match
// within a small tolerance; nothing otherwise.
std::optional<PicturePlace> FindPicture(const RgbImage& window, const RgbaImage& picture);

}  // namespace vl::x11
