/*
 * Serialises the material's colours, shininess and texture reference, and puts it on the graphics
 * library. prepare sets the blend flag and uploads the texture, and bind records the texture and
 * runs one shader from the context's table. registerRefs must register the texture before write so
 * that writeRef can refer to it.
 */
#include "lightmap/kvz/DefaultMaterial.h"

#include "common/Opacity.h"
#include "lightmap/kvz/RenderContext.h"
#include "lightmap/kvz/SerialReader.h"
#include "lightmap/kvz/SerialWriter.h"
#include "lightmap/kvz/Texture.h"

namespace vl::kvz {

void DefaultMaterial::registerRefs(SerialWriter& writer) const {
    if (texture_) writer.registerRef(*texture_);
}

void DefaultMaterial::write(SerialWriter& writer) const {
    writer.writeString(name_);
    writer.writeFloats(ambient_.data(), 3);
    writer.writeFloats(diffuse_.data(), 4);
    writer.writeFloats(emissive_.data(), 3);
    writer.writeFloats(specular_.data(), 3);
    writer.writeFloat(shininess_);
    writer.writeRef(texture_);
}

void DefaultMaterial::read(SerialReader& reader) {
    name_ = reader.readString();
    reader.readFloats(ambient_.data(), 3);
    reader.readFloats(diffuse_.data(), 4);
    reader.readFloats(emissive_.data(), 3);
    reader.readFloats(specular_.data(), 3);
    shininess_ = reader.readFloat();
    texture_ = reader.readRef<Texture>();
}

// Opacity is the diffuse colour's fourth component.
bool DefaultMaterial::isTransparent() const { return diffuse_[3] < kOpaqueThreshold; }

void DefaultMaterial::prepare(RenderContext& context) {
    // Blending turns on for a see-through diffuse colour or for a texture with alpha.
    if (isTransparent() || (texture_ && texture_->HasAlpha())) context.blend = 1;
    if (texture_) texture_->Upload(context);
}

void DefaultMaterial::bind(RenderContext& context) {
    context.currentTexture = texture_;
    // Offset 1 selects the untextured shader and 0 the textured one.
    const int untextured = texture_ ? 0 : 1;
    int shader;
    if (context.passKind == RenderContext::kFixedShaderPass) {
        shader = RenderContext::kFixedShaderPass;
    } else if (context.shaderSwitch && !context.overrideObject) {
        shader = untextured;
    } else {
        // Otherwise the pass kind is the base index, for example passKind 2 with no texture gives
        // shader 3.
        shader = context.passKind + untextured;
    }
    // An index outside the table, or an empty entry, runs no shader.
    if (shader >= 0 && static_cast<std::size_t>(shader) < context.shaders.size() && context.shaders[shader]) {
        context.shaders[shader](context);
    }
}

void DefaultMaterial::release() {
    if (texture_) texture_->ReleaseGL();
}

}  // namespace vl::kvz
