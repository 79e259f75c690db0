#pragma once
// What drawing code hands to a material while it draws the scene model on the
// graphics library: the pass, the blend flag a material's prepare sets, the
// shader choice and table, the current texture and the converter of texture
// formats 5 and 6. The viewer draws no scene model, so it never makes one.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vl::kvz {

class Texture;

struct RenderContext {
    // The pass that takes shader 6 whatever the material.
    static constexpr int kFixedShaderPass = 6;

    // Fills width x height x 4 RGBA bytes from a texture's data (formats 5 and 6).
    using Converter = std::function<void(std::uint8_t* rgba, const std::uint8_t* source, int width, int height,
                                         int, int)>;
    using Shader = std::function<void(RenderContext&)>;

    int passKind = 0;
    std::uint8_t blend = 0;
    // Set, with no override object, the material chooses shader 0 or 1 alone.
    bool shaderSwitch = false;
    const void* overrideObject = nullptr;
    std::shared_ptr<Texture> currentTexture;
    std::vector<Shader> shaders;
    Converter convert;
};

}  // namespace vl::kvz
