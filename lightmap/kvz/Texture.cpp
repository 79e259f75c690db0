/*
 * Writes a texture's fields and pixel bytes in a fixed order, which read mirrors, and builds one
 * graphics-library texture from the data on Upload. Upload sets the sampling parameters.
 * UploadImage then picks an upload path by format code, after checking that the data covers the
 * packed image. ReleaseGL, also called by the destructor, deletes the texture name and zeroes it,
 * so a later Upload can create it again.
 */
#include "lightmap/kvz/Texture.h"

#include "lightmap/kvz/RenderContext.h"
#include "lightmap/kvz/SerialReader.h"
#include "lightmap/kvz/SerialWriter.h"
#include "platform/gl/GraphicsApi.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vl::kvz {

// Deleting the graphics-library texture here ties its lifetime to the object; ReleaseGL does
// nothing when nothing was uploaded.
Texture::~Texture() { ReleaseGL(); }

void Texture::SetData(std::int32_t length, const std::uint8_t* bytes) {
    // A negative length counts as 0, so the allocation and dataLength_ never go negative.
    length = std::max(length, 0);
    data_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(length));
    // The copy is skipped for length 0, so bytes is never read in that case.
    if (length > 0) std::memcpy(data_.get(), bytes, static_cast<std::size_t>(length));
    dataLength_ = length;
}

void Texture::write(SerialWriter& writer) const {
    writer.writeString(name_);
    writer.writeInt32(textureUnit_);
    writer.writeInt32(width_);
    writer.writeInt32(height_);
    writer.writeInt32(rowBytes_);
    writer.writeInt32(format_);
    writer.writeByte(hasAlpha_);
    // The 3x3 transform goes out row by row as nine floats; read fills it in the same order.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) writer.writeFloat(uvTransform_(r, c));
    }
    writer.writeInt32(minFilter_);
    writer.writeInt32(magFilter_);
    writer.writeInt32(wrapS_);
    writer.writeInt32(wrapT_);
    // Without data the length is written as 0 and no bytes follow, whatever dataLength_ holds.
    const std::int32_t length = data_ ? dataLength_ : 0;
    writer.writeInt32(length);
    if (length > 0) writer.writeBytes(data_.get(), static_cast<std::size_t>(length));
}

void Texture::read(SerialReader& reader) {
    name_ = reader.readString();
    textureUnit_ = reader.readInt32();
    width_ = reader.readInt32();
    height_ = reader.readInt32();
    rowBytes_ = reader.readInt32();
    format_ = reader.readInt32();
    hasAlpha_ = reader.readByte();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) uvTransform_(r, c) = reader.readFloat();
    }
    minFilter_ = reader.readInt32();
    magFilter_ = reader.readInt32();
    wrapS_ = reader.readInt32();
    wrapT_ = reader.readInt32();
    const std::size_t length = reader.readCount(1, "texture data bytes");
    // The old buffer is dropped first, so a zero count leaves data_ null rather than keeping stale
    // pixels.
    data_.reset();
    dataLength_ = static_cast<std::int32_t>(length);
    if (length > 0) {
        data_ = std::make_unique<std::uint8_t[]>(length);
        reader.readBytes(data_.get(), length);
    }
}

namespace {

// Bytes the graphics library reads for a tightly packed image whose rows start
// at multiples of alignment; 0 when the size is not a valid image.
std::size_t PackedImageBytes(int width, int height, std::size_t bytesPerPixel, std::size_t alignment) {
    if (width <= 0 || height <= 0) return 0;
    // Each row is rounded up to a multiple of alignment: width 3 at 3 bytes per pixel with
    // alignment 4 gives 9 rounded to 12, so height 2 needs 24 bytes.
    const std::size_t row = (static_cast<std::size_t>(width) * bytesPerPixel + alignment - 1) / alignment * alignment;
    return row * static_cast<std::size_t>(height);
}

}  // namespace

void Texture::Upload(RenderContext& context) {
    // Returns when a texture already exists (upload happens once) or when there is no data to
    // send.
    if (glTexture_ != 0 || !data_) return;
    gl::GraphicsApi& api = gl::Graphics();
    // Unit 0 selects texture 0; every other unit number selects texture 1.
    api.ActiveTexture(textureUnit_ == 0 ? gl::kTexture0 : gl::kTexture1);
    glTexture_ = api.GenTexture();
    api.BindTexture(gl::kTexture2D, glTexture_);
    api.TexParameter(gl::kTexture2D, gl::kTextureMinFilter, minFilter_);
    api.TexParameter(gl::kTexture2D, gl::kTextureMagFilter, magFilter_);
    api.TexParameter(gl::kTexture2D, gl::kTextureWrapS, wrapS_);
    api.TexParameter(gl::kTexture2D, gl::kTextureWrapT, wrapT_);
    UploadImage(context);
    api.BindTexture(gl::kTexture2D, 0);
    // UploadImage may leave the unpack alignment at 1; this puts it back to 4 for later uploads.
    api.PixelStore(gl::kUnpackAlignment, 4);
}

void Texture::UploadImage(RenderContext& context) {
    gl::GraphicsApi& api = gl::Graphics();
    // True only when the image has a valid size and the data holds at least the bytes the library
    // will read.
    const auto covers = [&](std::size_t bytesPerPixel, std::size_t alignment) {
        const std::size_t needed = PackedImageBytes(width_, height_, bytesPerPixel, alignment);
        return needed > 0 && needed <= static_cast<std::size_t>(dataLength_);
    };
    switch (format_) {
        case kRgbaBytes:
            if (!covers(4, 4)) return;
            api.PixelStore(gl::kUnpackAlignment, 4);
            api.TexImage2D(gl::kTexture2D, 0, gl::kRgba, width_, height_, 0, gl::kRgba, gl::kUnsignedByte, data_.get());
            api.GenerateMipmap(gl::kTexture2D);
            return;
        case kRgbBytes:
            // Alignment 1 matches rows of exactly width * 3 bytes; with the default 4 the library
            // would expect padded rows and read past the data.
            if (!covers(3, 1)) return;
            api.PixelStore(gl::kUnpackAlignment, 1);
            api.TexImage2D(gl::kTexture2D, 0, gl::kRgb, width_, height_, 0, gl::kRgb, gl::kUnsignedByte, data_.get());
            return;
        case kConvertedFormat5:
        case kConvertedFormat6: {
            if (!context.convert || width_ <= 0 || height_ <= 0) return;
            // The converter writes into a buffer sized for packed RGBA rows, width * height * 4
            // bytes.
            std::vector<std::uint8_t> rgba(PackedImageBytes(width_, height_, 4, 4));
            context.convert(rgba.data(), data_.get(), width_, height_, 0, 0);
            api.PixelStore(gl::kUnpackAlignment, 4);
            api.TexImage2D(gl::kTexture2D, 0, gl::kRgba, width_, height_, 0, gl::kRgba, gl::kUnsignedByte, rgba.data());
            api.GenerateMipmap(gl::kTexture2D);
            return;
        }
        case kRgb5551:
            if (!covers(2, 1)) return;
            api.PixelStore(gl::kUnpackAlignment, 1);
            api.TexImage2D(gl::kTexture2D, 0, gl::kRgb, width_, height_, 0, gl::kRgb, gl::kUnsignedShort5551,
                           data_.get());
            return;
        default:
            return;  // float pages and unknown codes: no image
    }
}

void Texture::ReleaseGL() {
    if (glTexture_ == 0) return;
    gl::Graphics().DeleteTextures(1, &glTexture_);
    glTexture_ = 0;
}

}  // namespace vl::kvz
