// The importer's first phase: the default face colours and every pair of host
// material and texture handle in the document become viewer materials.

#include "extension/SkpImporter.h"

#include "common/ImageLimits.h"
#include "extension/IpcInterface.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

namespace vl {

using namespace vl::host;

namespace {

constexpr float kSpecular[3] = {0.5f, 0.5f, 0.5f};

// A texture's copy is asked to stop a piece (about a megabyte) at a time: as much
// work as the walk does between two checks.
constexpr std::uint64_t kTextureWorkPerPiece = 4096;

std::array<float, 3> Scaled(const std::array<float, 3>& c, float s) { return {c[0] * s, c[1] * s, c[2] * s}; }

}  // namespace

bool SkpImporter::ExportMaterials() {
    const IOptionsManager* options = document_->OptionsManager();
    const IOptionsProvider* rendering = options ? options->Provider("RenderingOptions") : nullptr;
    for (const char* key : {"FaceFrontColor", "FaceBackColor"}) {
        const auto value = rendering ? rendering->Value(key) : std::nullopt;
        const auto f = ColorFromPacked(value ? value->AsInt32() : -1);
        const auto ambient = Scaled(f, 0.3f);
        const std::int32_t id = ipc_ ? ipc_->AppendMaterial(ambient.data(), f.data(), kSpecular, 1.0f, 0.0f, 0.0f, 0,
                                                             0.0f, 0, 1.0f, false, "", 0.0f)
                                     : -1;
        (key[4] == 'F' ? frontDefaultId_ : backDefaultId_) = id;
    }

    collected_.clear();
    StartWalk();
    CollectMaterials(document_->Entities());
    lemMaterials_.clear();
    const auto count = static_cast<double>(collected_.size());
    for (std::size_t k = 0; k < collected_.size() && !Stopped(); ++k) {
        const auto& [material, handles] = collected_[k];
        // Read once per material: faces by the million share one, and it may hold
        // thousands of entries.
        AttributeMap attributes;
        const bool hasDictionary = ReadAttributeDictionary(kAttributeDictionary, material, attributes);
        CountWork(attributes.size());
        for (TextureHandle h : handles) {
            ExportMaterial(*material, h, hasDictionary ? &attributes : nullptr);
            if (ipc_) ipc_->SetProgress(static_cast<float>(static_cast<double>(k) / count));
            if (Stopped()) break;
        }
        const double lightPower = Attribute(attributes, "light_power").AsNumber();
        if (hasDictionary && lightPower >= 0.01) {
            LemFacts& facts = lemMaterials_[material];
            facts.power = static_cast<float>(lightPower / 10.0);
            if (Attribute(attributes, "light_power_high_intensity").AsFlag()) facts.power *= 10.0f;
            facts.hidden = Attribute(attributes, "hidden_lem").AsFlag();
        }
    }
    return true;
}

void SkpImporter::CollectFaceMaterials(const IMaterial* material, TextureHandle handle) {
    if (!material) return;
    for (auto& [m, handles] : collected_) {
        if (m != material) continue;
        if (std::find(handles.begin(), handles.end(), handle) == handles.end()) handles.push_back(handle);
        return;
    }
    collected_.push_back({material, {handle}});
}

// Every entity counts here, hidden or not: a material is sent once whatever uses it.
// Cycles and the nesting limit are those of the other walks.
void SkpImporter::CollectMaterials(const IEntities* container) {
    if (!container || nesting_ >= kMaxNesting) return;
    const NestingLevel level(nesting_);
    if (const auto* instances = container->ComponentInstances()) {
        for (int i = 0; i < instances->Count() && !Stopped(); ++i) {
            const IComponentInstance* instance = instances->Item(i);
            if (!instance || IsCycle(instance)) continue;
            const TextureHandle h = textureWriter_->RegisterInstance(instance);
            const IDrawingElement* element = instance->DrawingElement();
            if (element && element->HasMaterial()) CollectFaceMaterials(element->Material(), h);
            const IComponentDefinition* definition = instance->Definition();
            if (!definition) continue;
            // A definition is walked once, however often it is placed; again only
            // when met higher up, where more of its inside is within the limit.
            auto [walked, added] = walkedDefinitions_.try_emplace(definition, nesting_);
            if (!added && walked->second <= nesting_) continue;
            if (!MayEnter(definition, instance, definition)) continue;
            walked->second = nesting_;
            const OnPath entered(path_, definition);
            CollectMaterials(definition->Entities());
        }
    }
    if (const auto* groups = container->Groups()) {
        for (int i = 0; i < groups->Count() && !Stopped(); ++i) {
            const IGroup* group = groups->Item(i);
            if (!group || IsCycle(group)) continue;
            const TextureHandle h = textureWriter_->RegisterGroup(group);
            const IDrawingElement* element = group->DrawingElement();
            if (element && element->HasMaterial()) CollectFaceMaterials(element->Material(), h);
            if (!MayEnter(group, group, nullptr)) continue;
            const OnPath entered(path_, group);
            CollectMaterials(group->Entities());
        }
    }
    if (const auto* faces = container->Faces()) {
        for (int i = 0; i < faces->Count() && !Stopped(); ++i) {
            const IFace* face = faces->Item(i);
            if (!face) continue;
            const IMaterial* material = nullptr;
            if (face->FrontMaterial(material) && material)
                CollectFaceMaterials(material, textureWriter_->RegisterFaceSide(face, true));
            material = nullptr;
            if (face->BackMaterial(material) && material)
                CollectFaceMaterials(material, textureWriter_->RegisterFaceSide(face, false));
        }
    }
}

void SkpImporter::ExportMaterial(const IMaterial& material, TextureHandle h, const AttributeMap* attributes) {
    std::array<float, 3> color{0, 0, 0};
    if (material.HasColour())
        if (const auto packed = material.Colour()) color = ColorFromPacked(*packed);
    float opacity = 1.0f;
    if (material.UsesOpacity())
        if (const auto o = material.Opacity(); o && std::isfinite(*o)) opacity = static_cast<float>(*o);

    const ITexture* texture = material.HasTexture() ? material.Texture() : nullptr;
    const std::string path = texture ? WriteTexture(*texture, h) : std::string();
    if (stopped_) return;

    float d = 1, specularExponent = 0, r = 0, refractionIndex = 1, bump = 0;
    std::int32_t reflectionBlur = 0, refractionBlur = 0;
    if (attributes) {
        const AttributeMap& a = *attributes;
        d = static_cast<float>(Attribute(a, "diffuse").AsNumber());
        r = static_cast<float>(Attribute(a, "reflection").AsNumber());
        specularExponent = r >= 0.05f && r <= 0.5f ? std::pow(10.0f, 4.0f * r + 1.0f) : 0.0f;
        reflectionBlur = Attribute(a, "reflection_blur").AsFlag() ? 1 : 0;
        if (reflectionBlur) {
            r *= 0.75f;
            specularExponent *= 0.75f;
        }
        const float t = static_cast<float>(Attribute(a, "refraction").AsNumber());
        refractionIndex = t < 0.01f ? 1.0f : t;
        refractionBlur = Attribute(a, "refraction_blur").AsFlag() ? 1 : 0;
        bump = static_cast<float>(Attribute(a, "bump_depth").AsNumber()) / 10.0f;
    }

    const auto ambient = Scaled(color, 0.3f);
    const auto diffuse = Scaled(color, d);
    const std::int32_t id = ipc_ ? ipc_->AppendMaterial(ambient.data(), diffuse.data(), kSpecular, d, specularExponent, r,
                                                        reflectionBlur, refractionIndex, refractionBlur, opacity,
                                                        !path.empty(), path, bump)
                                 : -1;
    if (!path.empty()) {
        // The viewer has loaded it while the command ran.
        std::error_code error;
        std::filesystem::remove(path, error);
    }
    materialIds_[&material][h] = id;
}

// The texture goes to a fresh file in the private folder, and counts only when
// the host really wrote it there, no larger than the viewer reads. Empty when not.
std::string SkpImporter::WriteTexture(const ITexture& texture, TextureHandle h) {
    const auto source = texture.FileName();
    if (!source || !temporaryFolder_) return {};
    const auto target = temporaryFolder_->NewTexturePath(*source, IpcInterface::kTexturePathLimit);
    if (!target) return {};
    // A copy of a large file is asked to stop as often as the walk is, a megabyte a time.
    const std::function<bool()> stop = [this] { return Stopped(kTextureWorkPerPiece); };
    std::error_code error;
    // A host that ignores the bound still hands over no larger file.
    if (textureWriter_->WriteImage(h, *target, kMaxImageFileBytes, stop) &&
        std::filesystem::is_regular_file(*target, error) &&
        std::filesystem::file_size(*target, error) <= kMaxImageFileBytes && !error)
        return *target;
    std::filesystem::remove(*target, error);
    if (!stopped_) {
        std::fprintf(stderr,
                     "Vellicor: the texture %s could not be written for the viewer (missing, not a file, or larger "
                     "than %llu MB); its material is sent without it\n",
                     source->c_str(), static_cast<unsigned long long>(kMaxImageFileBytes >> 20));
    }
    return {};
}

std::int32_t SkpImporter::MaterialId(const IMaterial* material, TextureHandle handle, std::int32_t fallback) const {
    if (!material) return fallback;
    auto m = materialIds_.find(material);
    if (m == materialIds_.end()) return 0;
    auto id = m->second.find(handle);
    return id == m->second.end() ? 0 : id->second;
}

const SkpImporter::LemFacts* SkpImporter::LemFactsOf(const IMaterial* material) const {
    if (!material || lemMaterials_.empty()) return nullptr;
    const auto it = lemMaterials_.find(material);
    return it == lemMaterials_.end() ? nullptr : &it->second;
}

}  // namespace vl
