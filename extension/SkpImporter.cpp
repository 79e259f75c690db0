#include "extension/SkpImporter.h"

#include "extension/IpcInterface.h"

#include <wx/intl.h>
#include <wx/string.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl {

using namespace vl::host;

bool ReadAttributeDictionary(const std::string& name, const IEntity* entity, AttributeMap& out) {
    const IAttributeDictionaries* dictionaries = entity ? entity->AttributeDictionaries() : nullptr;
    if (!dictionaries) return false;
    for (int i = 0; i < dictionaries->Count(); ++i) {
        const IAttributeDictionary* d = dictionaries->Item(i);
        if (!d || d->Name() != name) continue;
        std::string key;
        HostValue value;
        for (int k = 0; k < d->Count(); ++k)
            if (d->Entry(k, key, value)) out[key] = value;
        return true;
    }
    return false;
}

const HostValue& Attribute(const AttributeMap& map, const std::string& key) {
    static const HostValue empty;
    auto it = map.find(key);
    return it == map.end() ? empty : it->second;
}

bool IsEntityVisible(const IDrawingElement* element) {
    if (!element) return false;
    const auto visibility = element->Visibility();
    return visibility && *visibility > 0;
}

bool IsAlwaysFaceCamera(const IComponentDefinition& definition) {
    std::string name;
    HostValue value;
    for (int i = 0; i < definition.BehaviourCount(); ++i)
        if (definition.Behaviour(i, name, value) && name == "AlwaysFaceCamera") return value.AsFlag();
    return false;
}

bool IsLightDefinition(const IComponentDefinition& definition) {
    AttributeMap attributes;
    return ReadAttributeDictionary(kAttributeDictionary, &definition, attributes) &&
           attributes.count("light-type") > 0;
}

std::array<float, 3> ColorFromPacked(std::int32_t packed) {
    const auto bits = static_cast<std::uint32_t>(packed);
    return {static_cast<float>(bits & 0xFF) / 255.0f, static_cast<float>((bits >> 8) & 0xFF) / 255.0f,
            static_cast<float>((bits >> 16) & 0xFF) / 255.0f};
}

float TriangleArea(const float a[3], const float b[3], const float c[3]) {
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2], z = u[0] * v[1] - u[1] * v[0];
    return 0.5f * std::sqrt(x * x + y * y + z * z);
}

std::int32_t PackMaterialIds(std::int32_t front, std::int32_t back) {
    const auto clip = [](std::int32_t id) { return static_cast<std::uint32_t>(id >= 0 && id <= 0xFFFF ? id : 0); };
    return static_cast<std::int32_t>((clip(back) << 16) | clip(front));
}

bool SkpImporter::Import(IHostDocument& document, IpcInterface* ipc, const std::string& temporaryRoot,
                         const std::string& title) {
    document_ = &document;
    ipc_ = ipc;
    temporaryFolder_.emplace(temporaryRoot);
    if (ipc_) ipc_->SetModelName(title);
    const ICollection<ILayer>* layers = document.Layers();
    defaultLayer_ = layers ? layers->Item(0) : nullptr;
    const bool result = ExportModel();
    temporaryFolder_.reset();
    return result;
}

void SkpImporter::ShowStatus(const char* text) {
    if (!ipc_) return;
    const wxString translated = *text ? wxGetTranslation(wxString::FromUTF8(text)) : wxString();
    ipc_->ShowMessage(std::string(translated.utf8_str()));
}

void SkpImporter::SendProgress() {
    if (!ipc_) return;
    const double fraction = totalTriangles_ > 0 ? static_cast<double>(sentTriangles_) / totalTriangles_ : 0.0;
    ipc_->SetProgress(static_cast<float>(std::clamp(fraction, 0.0, 1.0)));
}

bool SkpImporter::ExportModel() {
    // The extension shows no windows of its own, so there is no busy cursor to show.
    textureWriter_ = document_->TextureWriter();
    textureWriter2_ = textureWriter_ ? document_->TextureWriter2() : nullptr;
    // Without the texture writer no handle, texture or mesh coordinate can be had.
    if (!textureWriter_) return true;

    ShowStatus("Exporting materials...");
    ExportMaterials();
    if (ipc_) ipc_->SetProgress(0.0f);
    ShowStatus("Exporting sufaces...");
    ExportSurfaces();
    ShowStatus("Exporting lights...");
    {
        InheritanceManager manager(textureWriter_);
        ExportLights(document_->Entities(), manager);
    }
    ShowStatus("Exporting LEM lights...");
    {
        InheritanceManager manager(textureWriter_);
        ExportLemLights(document_->Entities(), manager);
    }
    ShowStatus("");
    if (ipc_) ipc_->SetProgress(0.0f);
    return true;
}

bool SkpImporter::PassesLayerRule(const InheritanceManager& manager, const IEntities* container) const {
    const ILayer* layer = manager.CurrentLayer();
    if (!hiddenLayers_.count(layer)) return true;
    return container != document_->Entities() && layer == defaultLayer_;
}

std::int64_t SkpImporter::CountTriangles(const IEntities* container, std::map<const void*, std::int64_t>& memo) {
    if (!container) return 0;
    std::int64_t count = 0;
    const auto counted = [&](const void* key, const IEntities* inner) {
        auto it = memo.find(key);
        if (it != memo.end()) return it->second;
        memo[key] = 0;  // a definition that reaches itself counts nothing more
        const std::int64_t n = CountTriangles(inner, memo);
        memo[key] = n;
        return n;
    };
    if (const auto* instances = container->ComponentInstances()) {
        for (int i = 0; i < instances->Count(); ++i) {
            const IComponentInstance* instance = instances->Item(i);
            const IComponentDefinition* definition = instance ? instance->Definition() : nullptr;
            if (definition) count += counted(definition, definition->Entities());
        }
    }
    if (const auto* groups = container->Groups()) {
        for (int i = 0; i < groups->Count(); ++i)
            if (const IGroup* group = groups->Item(i)) count += counted(group, group->Entities());
    }
    if (const auto* faces = container->Faces()) {
        for (int i = 0; i < faces->Count(); ++i) {
            const IFace* face = faces->Item(i);
            const IPolygonMesh* mesh = face ? face->PolygonMesh(kMeshNormals, nullptr) : nullptr;
            if (mesh) count += std::max(mesh->PolygonCount(), 0);
        }
    }
    return count;
}

}  // namespace vl
