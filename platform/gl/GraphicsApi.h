#pragma once
// The few graphics-library calls the scene model makes (OpenGL 1.x texture calls
// plus active texture unit, mipmap generation and buffer deletion), as a table
// that is installed once per process. No graphics library is linked: the viewer
// installs NullGraphicsApi, whose calls do nothing and name no object, so the
// model's release steps find nothing to delete; tests install a recording table.
//
// Install before any scene-model object exists; the table is read, never locked.

#include <cstdint>

namespace vl::gl {

using Enum = std::uint32_t;
using Name = std::uint32_t;

// The graphics library's own values for what the model passes.
inline constexpr Enum kTexture2D = 0x0DE1;
inline constexpr Enum kTexture0 = 0x84C0;
inline constexpr Enum kTexture1 = 0x84C1;
inline constexpr Enum kTextureMagFilter = 0x2800;
inline constexpr Enum kTextureMinFilter = 0x2801;
inline constexpr Enum kTextureWrapS = 0x2802;
inline constexpr Enum kTextureWrapT = 0x2803;
inline constexpr Enum kUnpackAlignment = 0x0CF5;
inline constexpr Enum kRgb = 0x1907;
inline constexpr Enum kRgba = 0x1908;
inline constexpr Enum kUnsignedByte = 0x1401;
inline constexpr Enum kUnsignedShort5551 = 0x8034;
inline constexpr int kLinear = 9729;
inline constexpr int kLinearMipmapLinear = 9987;
inline constexpr int kRepeat = 10497;
inline constexpr int kClampToEdge = 33071;

class GraphicsApi {
public:
    virtual ~GraphicsApi() = default;
    virtual void ActiveTexture(Enum unit) = 0;
    // Writes one name, 0 when the library made none.
    virtual Name GenTexture() = 0;
    virtual void BindTexture(Enum target, Name texture) = 0;
    virtual void TexParameter(Enum target, Enum parameter, int value) = 0;
    virtual void PixelStore(Enum parameter, int value) = 0;
    virtual void TexImage2D(Enum target, int level, int internalFormat, int width, int height, int border,
                            Enum format, Enum type, const void* pixels) = 0;
    virtual void GenerateMipmap(Enum target) = 0;
    virtual void DeleteTextures(int count, const Name* textures) = 0;
    virtual void DeleteBuffers(int count, const Name* buffers) = 0;
};

// Does nothing; GenTexture names nothing (0).
class NullGraphicsApi final : public GraphicsApi {
public:
    void ActiveTexture(Enum) override {}
    Name GenTexture() override { return 0; }
    void BindTexture(Enum, Name) override {}
    void TexParameter(Enum, Enum, int) override {}
    void PixelStore(Enum, int) override {}
    void TexImage2D(Enum, int, int, int, int, int, Enum, Enum, const void*) override {}
    void GenerateMipmap(Enum) override {}
    void DeleteTextures(int, const Name*) override {}
    void DeleteBuffers(int, const Name*) override {}
};

// The installed table; a null table until something else is installed. The caller
// keeps the table alive while it is installed; null reinstalls the null table.
GraphicsApi& Graphics();
void InstallGraphicsApi(GraphicsApi* api);

}  // namespace vl::gl
