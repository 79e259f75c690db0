// Texture files are outside input: the formats read, recognised by their contents,
// headers that claim too many pixels, TGA files walked before FreeImage reads them,
// and why a file was not read.

#include "renderer/ImageFile.h"
#include "renderer/TargaFile.h"
#include "renderer/RenderScene.h"
#include "SceneTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::test;

namespace {

// A width x height image in the format, under a name that says nothing of it.
std::string WriteImage(const TempFolder& folder, FREE_IMAGE_FORMAT format, int width, int height) {
    FIBITMAP* rgb = FreeImage_Allocate(width, height, 24);
    FIBITMAP* bitmap = format == FIF_GIF ? FreeImage_ColorQuantize(rgb, FIQ_WUQUANT) : FreeImage_Clone(rgb);
    FreeImage_Unload(rgb);
    const std::string file = folder.File(std::string(FreeImage_GetFormatFromFIF(format)) + ".img");
    const bool saved = FreeImage_Save(format, bitmap, file.c_str(), 0) == TRUE;
    FreeImage_Unload(bitmap);
    EXPECT_TRUE(saved) << file;
    return file;
}

std::vector<std::uint8_t> ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutWord(std::vector<std::uint8_t>& b, std::size_t at, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A TGA file as hosts' painting programs write it: header, identification field,
// colour map, pixels (rows bottom first unless the descriptor says otherwise).
struct Tga {
    unsigned type = 2;
    unsigned depth = 24;
    unsigned width = 2;
    unsigned height = 2;
    unsigned descriptor = 0;
    std::string id = {};
    unsigned mapFirst = 0;
    unsigned mapBits = 0;
    std::vector<std::uint8_t> map = {};     // entries as stored
    std::vector<std::uint8_t> pixels = {};  // as stored: raw, or run-length packets

    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> b(18, 0);
        b[0] = static_cast<std::uint8_t>(id.size());
        b[1] = map.empty() ? 0 : 1;
        b[2] = static_cast<std::uint8_t>(type);
        if (!map.empty()) {
            PutWord(b, 3, mapFirst, 2);
            PutWord(b, 5, static_cast<unsigned>(map.size() / ((mapBits + 7) / 8)), 2);
            b[7] = static_cast<std::uint8_t>(mapBits);
        }
        PutWord(b, 12, width, 2);
        PutWord(b, 14, height, 2);
        b[16] = static_cast<std::uint8_t>(depth);
        b[17] = static_cast<std::uint8_t>(descriptor);
        b.insert(b.end(), id.begin(), id.end());
        b.insert(b.end(), map.begin(), map.end());
        b.insert(b.end(), pixels.begin(), pixels.end());
        return b;
    }
};

// The texel at (x, y) of level 0, row 0 the top: B, G, R, A.
std::array<int, 4> Texel(const RenderTexture& texture, int x, int y) {
    const TextureLevel& level = texture.levels.at(0);
    const std::uint8_t* p = level.pixels.get() + static_cast<std::size_t>(y) * level.pitch + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

TEST(TextureFile, TextureFormatsAreReadByContentUpToThePixelLimit) {
    TempFolder folder;
    const FREE_IMAGE_FORMAT formats[] = {FIF_JPEG, FIF_PNG, FIF_BMP, FIF_TIFF, FIF_GIF, FIF_TARGA};
    for (const FREE_IMAGE_FORMAT format : formats) {
        const std::string file = WriteImage(folder, format, 64, 32);
        RenderTexture texture;
        EXPECT_TRUE(LoadTexture(file.c_str(), texture)) << file;
        ASSERT_FALSE(texture.levels.empty()) << file;
        EXPECT_EQ(texture.levels[0].width, 64) << file;
        EXPECT_EQ(texture.levels[0].height, 32) << file;
        const std::vector<std::uint8_t> bytes = ReadAll(file);
        EXPECT_TRUE(DecodeTexture(bytes, texture, 64 * 32)) << file;
        EXPECT_FALSE(DecodeTexture(bytes, texture, 64 * 32 - 1)) << file;
        EXPECT_TRUE(texture.levels.empty()) << file;
    }
}

TEST(TextureFile, OtherFormatsAreRefusedAndTheMaterialKeepsItsColour) {
    TempFolder folder;
    const FREE_IMAGE_FORMAT formats[] = {FIF_PPMRAW, FIF_XPM, FIF_PFM, FIF_HDR, FIF_PSD};
    RenderScene scene;
    for (const FREE_IMAGE_FORMAT format : formats) {
        const std::string file = folder.File(std::string(FreeImage_GetFormatFromFIF(format)) + ".png");
        if (format == FIF_PSD) {
            // By hand, for FreeImage's PSD writer leaks: an 8 x 8 RGB image, raw channels.
            std::vector<std::uint8_t> psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3,
                                             0, 0, 0, 8, 0, 0, 0, 8, 0, 8, 0, 3};
            psd.resize(psd.size() + 3 * 4 + 2, 0);  // no colour data, resources or layers; raw
            psd.resize(psd.size() + 3 * 64, 0x80);
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(psd.data()),
                                                        static_cast<std::streamsize>(psd.size()));
        } else {
            FIBITMAP* bitmap = format == FIF_PFM   ? FreeImage_AllocateT(FIT_FLOAT, 8, 8)
                               : format == FIF_HDR ? FreeImage_AllocateT(FIT_RGBF, 8, 8)
                                                   : FreeImage_Allocate(8, 8, 24);
            ASSERT_TRUE(FreeImage_Save(format, bitmap, file.c_str(), 0)) << file;
            FreeImage_Unload(bitmap);
        }
        ASSERT_NE(FreeImage_GetFileType(file.c_str(), 0), FIF_UNKNOWN) << file;  // FreeImage itself would read it

        ImageRefusal refusal = ImageRefusal::None;
        EXPECT_EQ(LoadImageFile(file.c_str(), kMaxImagePixels, &refusal), nullptr) << file;
        EXPECT_EQ(refusal, ImageRefusal::OtherFormat) << file;
        const float colour[3] = {0.25f, 0.5f, 0.75f};
        const int id = scene.AppendMaterial(colour, colour, colour, 1, 0, 0, 0, 1, 0, 1, 1, file.c_str(), 0);
        ASSERT_GE(id, 0);
        EXPECT_EQ(scene.materials[id].hasTexture, 0) << file;
        EXPECT_TRUE(scene.materials[id].texture.levels.empty()) << file;
        EXPECT_EQ(scene.materials[id].diffuseColor[1], 0.5f) << file;
    }
}

TEST(TextureFile, HeadersClaimingTooManyPixelsAreRefused) {
    // Tiny files whose headers claim gigabytes of pixels; none of them has the pixels.
    std::vector<std::uint8_t> bmp(54, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    PutWord(bmp, 2, 54, 4);
    PutWord(bmp, 10, 54, 4);
    PutWord(bmp, 14, 40, 4);
    PutWord(bmp, 18, 60000, 4);
    PutWord(bmp, 22, 60000, 4);
    PutWord(bmp, 26, 1, 2);
    PutWord(bmp, 28, 24, 2);

    // The screen is small; the first image is the whole 16-bit range.
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0, 0, 0,
                                     0x21, 0xFE, 3, 'h', 'i', '!', 0,  // a comment first
                                     0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 8, 0, 0x3B};

    std::vector<std::uint8_t> tga(18, 0);
    tga[2] = 2;
    PutWord(tga, 12, 65535, 2);
    PutWord(tga, 14, 65535, 2);
    tga[16] = 32;
    const std::string footer("\0\0\0\0\0\0\0\0TRUEVISION-XFILE.\0", 26);
    tga.insert(tga.end(), footer.begin(), footer.end());

    for (const auto* bytes : {&bmp, &gif, &tga}) {
        RenderTexture texture;
        EXPECT_FALSE(DecodeTexture(*bytes, texture)) << bytes->size();
        FIBITMAP* image = DecodeImage(*bytes, 1u << 20);
        EXPECT_EQ(image, nullptr) << bytes->size();
        if (image) FreeImage_Unload(image);
    }
}

// The kinds hosts' painting programs write, by hand: each texel lands where the
// picture has it (row 0 the top), and alpha only where the file has it.
TEST(TextureFile, TgaImagesAreReadTexelForTexel) {
    const std::array<int, 4> red{0, 0, 255, 255}, green{0, 255, 0, 255}, blue{255, 0, 0, 255};
    struct Case {
        const char* what;
        Tga tga;
        // Texels (x, y) = (0, 0), (1, 0), (0, 1), (1, 1), top row first.
        std::array<std::array<int, 4>, 4> texels;
        bool alpha;
    };
    const std::array<int, 4> clearWhite{255, 255, 255, 0};
    const Case cases[] = {
        {"24-bit, bottom row first, an identification field",
         {.id = "made by hand", .pixels = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 0}},
         {red, green, blue, blue}, false},
        {"24-bit, top row first", {.descriptor = 0x20, .pixels = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 0, 0}},
         {red, green, blue, blue}, false},
        {"32-bit run-length with an alpha channel",
         {.type = 10, .depth = 32, .descriptor = 0x08,
          .pixels = {0x81, 255, 0, 0, 255, 0x01, 0, 0, 255, 255, 255, 255, 255, 0}},
         {red, clearWhite, blue, blue}, true},
        {"32-bit whose header gives no alpha bits: opaque",
         {.depth = 32, .descriptor = 0x20, .pixels = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}},
         {red, green, blue, blue}, false},
        {"16-bit", {.depth = 16, .descriptor = 0x20, .pixels = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x1F, 0x00}},
         {red, green, blue, blue}, false},
        {"colour-mapped run-length, 15-bit entries from entry 1",
         {.type = 9, .depth = 8, .descriptor = 0x20, .mapFirst = 1, .mapBits = 15,
          .map = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}, .pixels = {0x01, 1, 2, 0x81, 3}},
         {red, green, blue, blue}, false},
        {"colour-mapped, 24-bit entries",
         {.type = 1, .depth = 8, .descriptor = 0x20, .mapBits = 24, .map = {0, 0, 255, 0, 255, 0, 255, 0, 0},
          .pixels = {0, 1, 2, 2}},
         {red, green, blue, blue}, false},
    };
    for (const Case& c : cases) {
        RenderTexture texture;
        ImageRefusal refusal = ImageRefusal::Damaged;
        ASSERT_TRUE(DecodeTexture(c.tga.Bytes(), texture, kMaxImagePixels, &refusal)) << c.what;
        EXPECT_EQ(refusal, ImageRefusal::None) << c.what;
        EXPECT_EQ(texture.hasAlpha != 0, c.alpha) << c.what;
        const int at[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            std::array<int, 4> texel = Texel(texture, at[i][0], at[i][1]);
            std::array<int, 4> expected = c.texels[i];
            // 5-bit channels widen to 8 bits.
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(texel[k], expected[k], 8) << c.what << " texel " << i;
            EXPECT_EQ(texel[3], expected[3]) << c.what << " texel " << i;
        }
    }
}

// Crafted and cut files: each is refused before FreeImage's reader sees it (it
// reads past its buffers on every one of these), and the material keeps its colour.
TEST(TextureFile, TgaFilesThatDoNotHoldTheirImageAreRefused) {
    const Tga good{.pixels = std::vector<std::uint8_t>(12, 0x80)};
    auto with = [&](auto change) {
        Tga tga = good;
        change(tga);
        return tga.Bytes();
    };
    std::vector<std::uint8_t> idPastTheEnd = good.Bytes();
    idPastTheEnd[0] = 200;
    std::vector<std::uint8_t> mapPastTheEnd = with([](Tga& t) {
        t.type = 1, t.depth = 8, t.mapBits = 24, t.map = {1, 2, 3}, t.pixels = {0, 0, 0, 0};
    });
    PutWord(mapPastTheEnd, 5, 100, 2);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"an identification field longer than the file", idPastTheEnd},
        {"a colour map longer than the file", mapPastTheEnd},
        {"raw pixels cut short", with([](Tga& t) { t.pixels.resize(11); })},
        {"run-length packets ending early", with([](Tga& t) { t.type = 10, t.pixels = {0x82, 1, 2, 3}; })},
        {"a run-length packet running past the image", with([](Tga& t) { t.type = 10, t.pixels = {0x84, 1, 2, 3}; })},
        {"a raw packet without its pixels", with([](Tga& t) { t.type = 10, t.pixels = {0x03, 1, 2, 3}; })},
        {"no pixels at all", with([](Tga& t) { t.width = 0; })},
        {"a depth the reader does not take", with([](Tga& t) { t.depth = 12; })},
        {"colour-mapped without a map", with([](Tga& t) { t.type = 1, t.depth = 8, t.pixels = {0, 0, 0, 0}; })},
        {"a map with more entries than 8 bits index", with([](Tga& t) {
             t.type = 1, t.depth = 8, t.mapFirst = 250, t.mapBits = 24, t.map.assign(30, 7), t.pixels = {0, 0, 0, 0};
         })},
        {"map entries of 8 bits", with([](Tga& t) {
             t.type = 1, t.depth = 8, t.mapBits = 8, t.map = {1, 2}, t.pixels = {0, 0, 0, 0};
         })},
    };
    for (const auto& c : cases) {
        RenderTexture texture;
        ImageRefusal refusal = ImageRefusal::None;
        EXPECT_FALSE(DecodeTexture(c.bytes, texture, kMaxImagePixels, &refusal)) << c.what;
        EXPECT_TRUE(texture.levels.empty()) << c.what;
        EXPECT_NE(refusal, ImageRefusal::None) << c.what;
        // Not decoded at all by the reader, whose type guess is the only one made.
        EXPECT_FALSE(ReadableTargaOf(c.bytes, kMaxImagePixels)) << c.what;
    }
}

// Colour-mapped files whose pixels name entries the map does not hold, which the
// reader would draw black without a word: refused as damaged, raw and run-length
// encoded, and the user is told which file and why.
TEST(TextureFile, TgaColourIndicesOutsideTheMapAreRefused) {
    // Three 24-bit entries, 0 .. 2, or 1 .. 3 from entry 1.
    const std::vector<std::uint8_t> map = {0, 0, 255, 0, 255, 0, 255, 0, 0};
    const auto mapped = [&](unsigned type, unsigned first, std::vector<std::uint8_t> pixels) {
        return Tga{.type = type, .depth = 8, .mapFirst = first, .mapBits = 24, .map = map, .pixels = std::move(pixels)};
    };
    const struct {
        const char* what;
        Tga tga;
    } cases[] = {
        {"raw, an index one past the map", mapped(1, 0, {0, 1, 3, 2})},
        {"raw, the largest index", mapped(1, 0, {0, 255, 1, 2})},
        {"raw, an index before the map's first entry", mapped(1, 1, {1, 2, 3, 0})},
        {"run-length, a run of an index past the map", mapped(9, 0, {0x01, 0, 1, 0x81, 7})},
        {"run-length, a raw packet with an index past the map", mapped(9, 0, {0x03, 0, 1, 2, 3})},
        {"run-length, an index before the map's first entry", mapped(9, 1, {0x83, 0})},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes = c.tga.Bytes();
        RenderTexture texture;
        ImageRefusal refusal = ImageRefusal::None;
        EXPECT_FALSE(DecodeTexture(bytes, texture, kMaxImagePixels, &refusal)) << c.what;
        EXPECT_EQ(refusal, ImageRefusal::Damaged) << c.what;
        EXPECT_TRUE(texture.levels.empty()) << c.what;
        EXPECT_FALSE(ReadableTargaOf(bytes, kMaxImagePixels)) << c.what;
    }
    // Every index within the map, up to its last entry, is read.
    for (const Tga& whole : {mapped(1, 0, {0, 1, 2, 2}), mapped(9, 1, {0x81, 3, 0x01, 1, 2})}) {
        RenderTexture texture;
        EXPECT_TRUE(DecodeTexture(whole.Bytes(), texture)) << whole.type;
    }

    // A model's material with such a texture keeps its colour, and standard error names the file.
    TempFolder folder;
    const std::string file = folder.File("leaves.tga");
    const std::vector<std::uint8_t> bytes = cases[0].tga.Bytes();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    RenderScene scene;
    testing::internal::CaptureStderr();
    const int id = AddTexturedMaterial(scene, file);
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_GE(id, 0);
    EXPECT_EQ(scene.materials[static_cast<std::size_t>(id)].hasTexture, 0);
    EXPECT_NE(told.find(file + " could not be read: the image is damaged"), std::string::npos) << told;
}

// A TGA 2.0 file's footer, extension area and thumbnail are not read: a thumbnail
// whose sizes claim more than the file holds costs nothing.
TEST(TextureFile, ATgaFootersThumbnailIsNotRead) {
    Tga tga{.pixels = std::vector<std::uint8_t>(12, 0x40)};
    std::vector<std::uint8_t> bytes = tga.Bytes();
    const std::size_t extension = bytes.size();
    std::vector<std::uint8_t> area(495, 0);
    PutWord(area, 0, 495, 2);
    PutWord(area, 482, static_cast<unsigned>(extension + 495), 4);  // the thumbnail right after the area
    bytes.insert(bytes.end(), area.begin(), area.end());
    bytes.push_back(255);  // a thumbnail of 255 x 255 pixels of which two bytes are there
    bytes.push_back(255);
    std::vector<std::uint8_t> footer(8, 0);
    PutWord(footer, 0, static_cast<unsigned>(extension), 4);
    const std::string signature("TRUEVISION-XFILE.\0", 18);
    footer.insert(footer.end(), signature.begin(), signature.end());
    bytes.insert(bytes.end(), footer.begin(), footer.end());
    RenderTexture texture;
    ASSERT_TRUE(DecodeTexture(bytes, texture));
    EXPECT_EQ(Texel(texture, 1, 1), (std::array<int, 4>{0x40, 0x40, 0x40, 255}));
    const auto readable = ReadableTargaOf(bytes, kMaxImagePixels);
    ASSERT_TRUE(readable);
    EXPECT_EQ(std::search(readable->bytes.begin(), readable->bytes.end(), signature.begin(), signature.end()),
              readable->bytes.end());
}

// What the user is told of a texture that was not read.
TEST(TextureFile, WhyATextureWasNotReadIsKnown) {
    TempFolder folder;
    const std::string text = folder.File("notes.tga");
    std::ofstream(text) << "not an image at all, whatever the name says\n";
    const std::string cut = folder.File("cut.tga");
    std::vector<std::uint8_t> bytes = Tga{.pixels = std::vector<std::uint8_t>(12, 0x80)}.Bytes();
    bytes.resize(bytes.size() - 3);
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    const std::string large = folder.File("large.tga");
    bytes = Tga{.width = 65535, .height = 65535}.Bytes();
    std::ofstream(large, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
    const struct {
        std::string file;
        ImageRefusal why;
    } cases[] = {
        {folder.File("missing.png"), ImageRefusal::NotAFile},
        {folder.File(""), ImageRefusal::NotAFile},
        {text, ImageRefusal::OtherFormat},
        {cut, ImageRefusal::Damaged},
        {large, ImageRefusal::TooManyPixels},
    };
    for (const auto& c : cases) {
        RenderTexture texture;
        ImageRefusal refusal = ImageRefusal::None;
        EXPECT_FALSE(LoadTexture(c.file.c_str(), texture, &refusal)) << c.file;
        EXPECT_EQ(refusal, c.why) << c.file;
        EXPECT_FALSE(RefusalText(refusal).empty());
    }
}
