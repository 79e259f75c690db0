// Texture files are outside input: the formats read, recognised by their contents,
// and headers that claim too many pixels.

#include "renderer/ImageFile.h"
#include "renderer/RenderScene.h"
#include "SceneTestUtil.h"

#include <gtest/gtest.h>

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

}  // namespace

TEST(TextureFile, TextureFormatsAreReadByContentUpToThePixelLimit) {
    TempFolder folder;
    const FREE_IMAGE_FORMAT formats[] = {FIF_JPEG, FIF_PNG, FIF_BMP, FIF_TIFF, FIF_GIF};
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
    const FREE_IMAGE_FORMAT formats[] = {FIF_PPMRAW, FIF_XPM, FIF_PFM, FIF_HDR, FIF_PSD, FIF_TARGA};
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

        EXPECT_EQ(LoadImageFile(file.c_str()), nullptr) << file;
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
