#pragma once
// An image of the scene model: a material's texture (unit 0) or a baked light-map
// page (unit 1). It owns its pixel data and, once uploaded, one graphics-library
// texture, which ReleaseGL and the destructor delete.

#include "lightmap/kvz/Serializable.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <string>

namespace vl::kvz {

struct RenderContext;

enum TextureFormat : int {
    kRgbaBytes = 1,
    kRgbBytes = 2,
    // Converted to RGBA bytes by the render context at upload.
    kConvertedFormat5 = 5,
    kConvertedFormat6 = 6,
    kRgb5551 = 7,
    kRgbaFloats = 8,
};

class Texture final : public Serializable {
public:
    Texture() = default;
    ~Texture() override;

    int typeId() const override { return kTextureTypeId; }
    void registerRefs(SerialWriter&) const override {}
    void write(SerialWriter& writer) const override;
    void read(SerialReader& reader) override;

    // Creates the graphics-library texture from the data, once. Data too short for
    // the image, or formats 5 and 6 without a converter, give a texture without image.
    void Upload(RenderContext& context);
    void ReleaseGL();

    void SetName(const std::u16string& name) { name_ = name; }
    void SetTextureUnit(int unit) { textureUnit_ = unit; }
    void SetSize(int width, int height) { width_ = width, height_ = height; }
    void SetRowBytes(int rowBytes) { rowBytes_ = rowBytes; }
    void SetFormat(int format) { format_ = format; }
    void SetHasAlpha(bool hasAlpha) { hasAlpha_ = hasAlpha ? 1 : 0; }
    void SetUVTransform(const Eigen::Matrix3f& transform) { uvTransform_ = transform; }
    void SetFilter(int minFilter, int magFilter) { minFilter_ = minFilter, magFilter_ = magFilter; }
    void SetWrap(int s, int t) { wrapS_ = s, wrapT_ = t; }
    // Replaces the data with a copy of length bytes; length 0 leaves an empty allocation.
    void SetData(std::int32_t length, const std::uint8_t* bytes);

    const std::u16string& GetName() const { return name_; }
    int GetTextureUnit() const { return textureUnit_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetRowBytes() const { return rowBytes_; }
    int GetFormat() const { return format_; }
    bool HasAlpha() const { return hasAlpha_ != 0; }
    const Eigen::Matrix3f& GetUVTransform() const { return uvTransform_; }
    int GetMinFilter() const { return minFilter_; }
    int GetMagFilter() const { return magFilter_; }
    int GetWrapS() const { return wrapS_; }
    int GetWrapT() const { return wrapT_; }
    std::int32_t GetDataLength() const { return dataLength_; }
    const std::uint8_t* GetData() const { return data_.get(); }
    unsigned GetGLTexture() const { return glTexture_; }

private:
    void UploadImage(RenderContext& context);

    std::u16string name_;
    int textureUnit_ = 0;
    int width_ = 0;
    int height_ = 0;
    int rowBytes_ = 0;
    int format_ = 0;
    std::uint8_t hasAlpha_ = 0;
    Eigen::Matrix3f uvTransform_ = Eigen::Matrix3f::Identity();
    int minFilter_ = 0;
    int magFilter_ = 0;
    int wrapS_ = 0;
    int wrapT_ = 0;
    std::int32_t dataLength_ = 0;
    std::unique_ptr<std::uint8_t[]> data_;
    std::u16string secondName_;
    unsigned glTexture_ = 0;
};

}  // namespace vl::kvz
