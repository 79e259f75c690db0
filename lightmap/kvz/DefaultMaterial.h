/*
 * The scene model's material with ambient, diffuse with opacity, emissive and specular colours, a
 * shininess and an optional shared texture. Every colour and the shininess start at zero,
 * including the diffuse opacity. A null texture makes bind choose the untextured shader.
 */
#pragma once
// The scene model's one kind of material: ambient, diffuse with opacity, emissive,
// specular, shininess and an optional texture.

#include "lightmap/kvz/Material.h"

#include <Eigen/Core>

#include <memory>
#include <string>

namespace vl::kvz {

class Texture;

class DefaultMaterial final : public Material {
public:
    DefaultMaterial() = default;

    int typeId() const override { return kDefaultMaterialTypeId; }
    void registerRefs(SerialWriter& writer) const override;
    void write(SerialWriter& writer) const override;
    void read(SerialReader& reader) override;

    void bind(RenderContext& context) override;
    void prepare(RenderContext& context) override;
    void release() override;
    bool isTransparent() const override;

    void SetName(const std::u16string& name) { name_ = name; }
    void SetAmbient(const Eigen::Vector3f& c) { ambient_ = c; }
    void SetDiffuse(const Eigen::Vector4f& c) { diffuse_ = c; }  // w: opacity
    void SetEmissive(const Eigen::Vector3f& c) { emissive_ = c; }
    void SetSpecular(const Eigen::Vector3f& c) { specular_ = c; }
    void SetShininess(float shininess) { shininess_ = shininess; }
    void SetTexture(std::shared_ptr<Texture> texture) { texture_ = std::move(texture); }

    const std::u16string& GetName() const { return name_; }
    const Eigen::Vector3f& GetAmbient() const { return ambient_; }
    const Eigen::Vector4f& GetDiffuse() const { return diffuse_; }
    const Eigen::Vector3f& GetEmissive() const { return emissive_; }
    const Eigen::Vector3f& GetSpecular() const { return specular_; }
    float GetShininess() const { return shininess_; }
    // Returns a copy of the pointer, so the caller shares ownership of the texture.
    std::shared_ptr<Texture> GetTexture() const { return texture_; }

private:
    std::u16string name_;
    Eigen::Vector3f ambient_ = Eigen::Vector3f::Zero();
    Eigen::Vector4f diffuse_ = Eigen::Vector4f::Zero();
    Eigen::Vector3f emissive_ = Eigen::Vector3f::Zero();
    Eigen::Vector3f specular_ = Eigen::Vector3f::Zero();
    float shininess_ = 0.0f;
    // May be null; registerRefs, prepare and release each check it first.
    std::shared_ptr<Texture> texture_;
};

}  // namespace vl::kvz
