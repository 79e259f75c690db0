// Textures and materials of the scene model on the graphics library, checked
// against a recording table: what each texture format uploads, the shader a
// material binds, and what release and destruction delete.

#include "lightmap/kvz/DefaultMaterial.h"
#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/RenderContext.h"
#include "lightmap/kvz/Scene.h"
#include "lightmap/kvz/Texture.h"
#include "tests/lightmap/RecordingGraphicsApi.h"

#include <gtest/gtest.h>

namespace vl::kvz {
namespace {

using test::GlCall;
using Calls = std::vector<std::string>;

// A 4×4 texture with fixed filter and wrap settings, its data filled with 7s. The default of 64
// bytes is exactly 4 × 4 × 4, enough for a full RGBA byte image.
std::shared_ptr<Texture> MakeTexture(int format, int unit = 0, std::int32_t dataLength = 64) {
    auto texture = std::make_shared<Texture>();
    texture->SetTextureUnit(unit);
    texture->SetSize(4, 4);
    texture->SetFormat(format);
    texture->SetFilter(gl::kLinearMipmapLinear, gl::kLinear);
    texture->SetWrap(gl::kRepeat, gl::kClampToEdge);
    const std::vector<std::uint8_t> data(static_cast<std::size_t>(dataLength), 7);
    texture->SetData(dataLength, data.data());
    return texture;
}

// Every upload begins with these calls, whether or not an image follows. The recording table hands
// out names starting at 1, so a fresh texture binds name 1.
Calls Opening(gl::Enum unit) {
    return {GlCall("ActiveTexture", unit),
            GlCall("GenTexture"),
            GlCall("BindTexture", gl::kTexture2D, 1u),
            GlCall("TexParameter", gl::kTexture2D, gl::kTextureMinFilter, gl::kLinearMipmapLinear),
            GlCall("TexParameter", gl::kTexture2D, gl::kTextureMagFilter, gl::kLinear),
            GlCall("TexParameter", gl::kTexture2D, gl::kTextureWrapS, gl::kRepeat),
            GlCall("TexParameter", gl::kTexture2D, gl::kTextureWrapT, gl::kClampToEdge)};
}

// Every upload ends by unbinding the texture and putting the unpack alignment back to 4.
Calls Closing() { return {GlCall("BindTexture", gl::kTexture2D, 0u), GlCall("PixelStore", gl::kUnpackAlignment, 4)}; }

Calls Join(Calls a, const Calls& b, const Calls& c) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
}

// Level 0 at 4×4 with no border, using the same enum for the internal and the pixel format.
std::string Image(gl::Enum format, gl::Enum type) {
    return GlCall("TexImage2D", gl::kTexture2D, 0, static_cast<int>(format), 4, 4, 0, format, type);
}

// Byte RGBA and both converted formats upload RGBA with alignment 4 and mipmaps. RGB and 5551
// switch to alignment 1 and build no mipmaps. Float data and format 3 upload no image, but the
// opening and closing calls still happen.
TEST(KvzTextureUpload, EachFormatUploadsItsImage) {
    const std::string mipmaps = GlCall("GenerateMipmap", gl::kTexture2D);
    const std::string align4 = GlCall("PixelStore", gl::kUnpackAlignment, 4);
    const std::string align1 = GlCall("PixelStore", gl::kUnpackAlignment, 1);
    const struct {
        int format;
        Calls image;
    } cases[] = {
        {kRgbaBytes, {align4, Image(gl::kRgba, gl::kUnsignedByte), mipmaps}},
        {kRgbBytes, {align1, Image(gl::kRgb, gl::kUnsignedByte)}},
        {kConvertedFormat5, {align4, Image(gl::kRgba, gl::kUnsignedByte), mipmaps}},
        {kConvertedFormat6, {align4, Image(gl::kRgba, gl::kUnsignedByte), mipmaps}},
        {kRgb5551, {align1, Image(gl::kRgb, gl::kUnsignedShort5551)}},
        {kRgbaFloats, {}},
        {3, {}},
    };
    for (const auto& c : cases) {
        test::RecordingGraphicsApi api;
        auto texture = MakeTexture(c.format);
        RenderContext context;
        std::vector<std::uint8_t> converted;
        // The converter must receive the texture's own buffer and the arguments 4, 4, 0, 0. It
        // writes 64 bytes of 200 and keeps a copy, which shows whether it was called at all.
        context.convert = [&](std::uint8_t* rgba, const std::uint8_t* source, int w, int h, int a, int b) {
            EXPECT_EQ(source, texture->GetData());
            EXPECT_EQ((std::vector<int>{w, h, a, b}), (std::vector<int>{4, 4, 0, 0}));
            std::fill(rgba, rgba + 64, 200);
            converted.assign(rgba, rgba + 64);
        };
        texture->Upload(context);
        EXPECT_EQ(api.calls, Join(Opening(gl::kTexture0), c.image, Closing())) << "format " << c.format;
        EXPECT_EQ(texture->GetGLTexture(), 1u);
        const bool converts = c.format == kConvertedFormat5 || c.format == kConvertedFormat6;
        EXPECT_EQ(converted.size(), converts ? 64u : 0u) << "format " << c.format;
        if (!c.image.empty() && !converts) {
            // Formats that upload without conversion must pass the texture's own buffer, not a
            // copy.
            EXPECT_EQ(api.lastPixels, texture->GetData());
        }
    }
}

TEST(KvzTextureUpload, LightMapsGoOnTheSecondUnit) {
    test::RecordingGraphicsApi api;
    auto page = MakeTexture(kRgbaFloats, 1);
    RenderContext context;
    page->Upload(context);
    // Unit 1 selects kTexture1. Float data, as used for light-map pages, uploads no image.
    EXPECT_EQ(api.calls, Join(Opening(gl::kTexture1), {}, Closing()));
}

TEST(KvzTextureUpload, NothingHappensWithoutDataOrWhenAlreadyUploaded) {
    test::RecordingGraphicsApi api;
    RenderContext context;
    Texture empty;
    empty.SetFormat(kRgbaBytes);
    // A texture with no data makes no call at all, not even the opening.
    empty.Upload(context);
    EXPECT_TRUE(api.calls.empty());

    auto texture = MakeTexture(kRgbaBytes);
    texture->Upload(context);
    const std::size_t once = api.calls.size();
    // A texture that already holds a name makes no new calls.
    texture->Upload(context);
    EXPECT_EQ(api.calls.size(), once);
}

// Each byte case is one byte short: RGBA needs 64, RGB 48, and 5551 32 (2 bytes per pixel). The
// converted formats have a full 64 bytes but no converter. In every case the texture is still
// named and bound, but no image is sent.
TEST(KvzTextureUpload, ShortDataOrAMissingConverterGivesNoImage) {
    const struct {
        int format;
        std::int32_t dataLength;
        bool withConverter;
    } cases[] = {
        {kRgbaBytes, 63, true},  // 4 x 4 x 4 bytes needed
        {kRgbBytes, 47, true},
        {kRgb5551, 31, true},
        {kConvertedFormat5, 64, false},
        {kConvertedFormat6, 64, false},
    };
    for (const auto& c : cases) {
        test::RecordingGraphicsApi api;
        auto texture = MakeTexture(c.format, 0, c.dataLength);
        RenderContext context;
        if (c.withConverter) context.convert = [](std::uint8_t*, const std::uint8_t*, int, int, int, int) {};
        texture->Upload(context);
        EXPECT_EQ(api.calls, Join(Opening(gl::kTexture0), {}, Closing())) << "format " << c.format;
    }
}

TEST(KvzTextureUpload, ReleaseAndDestructionDeleteTheTextureOnce) {
    test::RecordingGraphicsApi api;
    RenderContext context;
    auto texture = MakeTexture(kRgbaBytes);
    texture->Upload(context);
    api.calls.clear();
    // The second release finds name 0 and deletes nothing, so only one DeleteTextures call is
    // recorded.
    texture->ReleaseGL();
    texture->ReleaseGL();
    EXPECT_EQ(api.calls, Calls{GlCall("DeleteTextures", 1, 1u)});
    EXPECT_EQ(texture->GetGLTexture(), 0u);

    // A re-upload gets the next name, 2, and destroying the texture deletes that name.
    texture->Upload(context);
    api.calls.clear();
    texture.reset();
    EXPECT_EQ(api.calls, Calls{GlCall("DeleteTextures", 1, 2u)});
}

// No recording table exists here, so the upload runs against the null table and the texture is
// left with name 0.
TEST(KvzTextureUpload, TheNullTableCreatesNothingToDelete) {
    RenderContext context;
    auto texture = MakeTexture(kRgbaBytes);
    texture->Upload(context);
    EXPECT_EQ(texture->GetGLTexture(), 0u);
}

TEST(KvzDefaultMaterial, OpacityBelowTheThresholdIsTransparent) {
    DefaultMaterial material;
    // 0.98 counts as transparent and 0.99 does not, so the cutoff lies between the two.
    material.SetDiffuse(Eigen::Vector4f(1, 1, 1, 0.98f));
    EXPECT_TRUE(material.isTransparent());
    material.SetDiffuse(Eigen::Vector4f(1, 1, 1, 0.99f));
    EXPECT_FALSE(material.isTransparent());
}

// Blending is turned on by opacity below 1 or by a texture with alpha. A texture without alpha
// does not turn it on. Only textured materials upload, and their texture gets name 1.
TEST(KvzDefaultMaterial, PrepareBlendsTransparentOrAlphaTexturedAndUploads) {
    const struct {
        float opacity;
        bool texture;
        bool alpha;
        std::uint8_t blend;
    } cases[] = {
        {1.0f, false, false, 0}, {0.5f, false, false, 1}, {1.0f, true, false, 0},
        {1.0f, true, true, 1},   {0.5f, true, true, 1},
    };
    for (const auto& c : cases) {
        test::RecordingGraphicsApi api;
        DefaultMaterial material;
        material.SetDiffuse(Eigen::Vector4f(1, 1, 1, c.opacity));
        if (c.texture) {
            material.SetTexture(MakeTexture(kRgbaBytes));
            material.GetTexture()->SetHasAlpha(c.alpha);
        }
        RenderContext context;
        material.prepare(context);
        EXPECT_EQ(context.blend, c.blend) << c.opacity << ' ' << c.texture << ' ' << c.alpha;
        EXPECT_EQ(!api.calls.empty(), c.texture);
        if (c.texture) {
            EXPECT_EQ(material.GetTexture()->GetGLTexture(), 1u);
        }
    }
}

// The table's columns are pass kind, shader switch, override object, textured, and the shader
// index expected. Pass 6 applies shader 6 in both rows. With the switch on in pass 2, an override
// object gives 3 or 2, and no override gives 1 or 0 (untextured, textured). Without the switch,
// pass 2 gives 3 or 2 and pass 0 untextured gives 1.
TEST(KvzDefaultMaterial, BindChoosesTheShaderAndSetsTheCurrentTexture) {
    const int marker = 0;
    const struct {
        int pass;
        bool shaderSwitch;
        const void* overrideObject;
        bool textured;
        int shader;
    } cases[] = {
        {6, false, nullptr, false, 6}, {6, true, nullptr, true, 6},      {2, true, nullptr, false, 1},
        {2, true, nullptr, true, 0},   {2, true, &marker, false, 3},     {2, true, &marker, true, 2},
        {2, false, nullptr, false, 3}, {2, false, nullptr, true, 2},     {0, false, nullptr, false, 1},
    };
    for (const auto& c : cases) {
        DefaultMaterial material;
        if (c.textured) material.SetTexture(std::make_shared<Texture>());
        RenderContext context;
        context.passKind = c.pass;
        context.shaderSwitch = c.shaderSwitch;
        context.overrideObject = c.overrideObject;
        // A fresh texture is placed first, so the check below proves bind replaced it, with null
        // when the material is untextured.
        context.currentTexture = std::make_shared<Texture>();
        int applied = -1;
        // Each shader entry records its own index, so applied shows which entry bind called.
        for (int i = 0; i < 8; ++i) context.shaders.push_back([&applied, i](RenderContext&) { applied = i; });
        material.bind(context);
        EXPECT_EQ(applied, c.shader) << "pass " << c.pass << " switch " << c.shaderSwitch << " textured "
                                     << c.textured;
        EXPECT_EQ(context.currentTexture, material.GetTexture());
    }
}

TEST(KvzDefaultMaterial, BindAppliesNothingBeyondTheShaderTable) {
    DefaultMaterial material;
    RenderContext context;
    context.passKind = 9;
    // Only two empty entries exist, so pass 9's choice is outside the table. bind must return
    // without calling any entry or setting a texture.
    context.shaders.resize(2);
    material.bind(context);  // shader 10 does not exist
    EXPECT_EQ(context.currentTexture, nullptr);
}

TEST(KvzDefaultMaterial, ReleaseDeletesTheTexture) {
    test::RecordingGraphicsApi api;
    DefaultMaterial material;
    material.SetTexture(MakeTexture(kRgbaBytes));
    RenderContext context;
    // prepare uploads the texture, so it holds name 1 before release.
    material.prepare(context);
    api.calls.clear();
    material.release();
    EXPECT_EQ(api.calls, Calls{GlCall("DeleteTextures", 1, 1u)});
    EXPECT_EQ(material.GetTexture()->GetGLTexture(), 0u);
}

TEST(KvzScene, DestructionReleasesMaterialTexturesAndLightMaps) {
    test::RecordingGraphicsApi api;
    RenderContext context;
    auto material = std::make_shared<DefaultMaterial>();
    material->SetTexture(MakeTexture(kRgbaBytes));
    material->prepare(context);
    auto object = std::make_shared<Object>();
    // The second part has no material, so destruction must skip it.
    object->AddPart(0, {}, {}, material);
    object->AddPart(0, {}, {}, nullptr);
    auto node = std::make_shared<Node>();
    const float m[16] = {};
    node->SetObject(object, m);
    node->SetLightMap(MakeTexture(kRgbaFloats, 1));
    node->GetLightMap()->Upload(context);
    {
        Scene scene;
        scene.AddNode(node);
        // Dropping the local references leaves the scene as the last owner. Clearing the recording
        // here leaves only the deletions caused by the scene's destruction.
        node.reset();
        object.reset();
        material.reset();
        api.calls.clear();
    }
    // The material's texture (name 1) is deleted before the light map (name 2, uploaded second).
    EXPECT_EQ(api.calls, (Calls{GlCall("DeleteTextures", 1, 1u), GlCall("DeleteTextures", 1, 2u)}));
}

}  // namespace
}  // namespace vl::kvz
