#pragma once
// Helpers shared by the background tests: scratch program folders, solid and
// sky images, PNG output for looking at results.

#include "platform/fs/PrivateFolder.h"
#include "renderer/Background.h"
#include "renderer/SunDateTime.h"

#include <FreeImage.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vl::test {

// A fresh, empty private folder, removed when the test program ends.
inline std::filesystem::path ScratchFolder(const std::string& name) {
    static std::vector<platform::PrivateFolder> folders;
    folders.emplace_back("background-" + name);
    return folders.back().Path();
}

// Where tests leave images to look at: <build>/sky-images.
inline std::filesystem::path ImageFolder() {
    const char* stage = std::getenv("VL_STAGE_DIR");
    std::filesystem::path folder = stage ? std::filesystem::path(stage).parent_path() / "sky-images" : "sky-images";
    std::filesystem::create_directories(folder);
    return folder;
}

// Writes BGRA pixels (top row first) as an image file of the type its extension names.
inline bool SaveBgra(const std::filesystem::path& file, const std::uint8_t* bgra, int width, int height, int flags = 0) {
    FIBITMAP* image = FreeImage_ConvertFromRawBits(const_cast<std::uint8_t*>(bgra), width, height, width * 4, 32,
                                                   0xFF0000, 0xFF00, 0xFF, TRUE);
    if (!image) return false;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(file.string().c_str());
    FIBITMAP* toSave = format == FIF_JPEG ? FreeImage_ConvertTo24Bits(image) : image;
    const bool saved = toSave && FreeImage_Save(format, toSave, file.string().c_str(), flags);
    if (toSave && toSave != image) FreeImage_Unload(toSave);
    FreeImage_Unload(image);
    return saved;
}

inline void SetMoment(Background& background, int year, int month, int day, double hours, float latitude,
                      float longitude, float timeZone, float northAngle = 0.0f) {
    background.latitude = latitude;
    background.longitude = longitude;
    background.timeZone = timeZone;
    background.northAngle = northAngle;
    background.julianDate = JulianDayFromDate(year, month, day, hours, longitude);
}

// Six faces laid out as a cross (UP above FR, LF FR RT BK in a row, DN below),
// each scaled down to `size` pixels.
inline std::vector<std::uint8_t> CubeCross(const Background& background, int size) {
    const int width = 4 * size, height = 3 * size;
    std::vector<std::uint8_t> sheet(static_cast<std::size_t>(width) * height * 4, 40);
    for (std::size_t i = 3; i < sheet.size(); i += 4) sheet[i] = 255;
    const int place[6][2] = {{1, 1}, {0, 1}, {3, 1}, {2, 1}, {1, 0}, {1, 2}};  // FR LF BK RT UP DN
    for (int face = 0; face < 6; ++face) {
        const std::uint8_t* pixels = background.cubeFaces[face].get();
        if (!pixels) continue;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int sx = x * Background::faceWidth / size, sy = y * Background::faceHeight / size;
                const std::uint8_t* src = pixels + (static_cast<std::size_t>(sy) * Background::faceWidth + sx) * 4;
                std::uint8_t* dst =
                    &sheet[(static_cast<std::size_t>(place[face][1] * size + y) * width + place[face][0] * size + x) * 4];
                for (int c = 0; c < 4; ++c) dst[c] = src[c];
            }
    }
    return sheet;
}

}  // namespace vl::test
