#pragma once
// The document importer: walks a host document and streams it to the viewer
// with the same commands the Ruby methods send, in four phases: materials,
// surfaces (static meshes and face-the-camera billboards), lights, and
// light-emitting materials. The Ruby script sends the sun, prepare_renderer and
// the cameras around it. One importer per do_import; host thread only.
//
// Where the code is:
//   SkpImporter.cpp           Import, ExportModel, CountTriangles, the entity
//                             filter and the attribute readers
//   SkpImporterMaterials.cpp  ExportMaterials, CollectMaterials, ExportMaterial
//   SkpImporterSurfaces.cpp   ExportSurfaces and the batches: ExportEntities,
//                             ExportComponent, ExportDefinition, CollectFaces,
//                             AddFace, SendBatch, ExportBillboards
//   SkpImporterLights.cpp     ExportLights, ExportLemLights and their faces
//   TextureFolder.cpp         the private folder of the texture files
//
// Every host object is checked: one that is null or fails makes the importer
// skip that entity (and what is inside it) before anything of it is sent.

#include "platform/hostdoc/HostDocument.h"
#include "extension/InheritanceManager.h"
#include "extension/TextureFolder.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vl {

class IpcInterface;

// The attribute dictionary every importer reading uses.
inline constexpr const char* kAttributeDictionary = "zandria_II";

// One vertex of a batch, after the batch-local transform (w kept).
struct BatchVertex {
    float x, y, z, w;
    float nx, ny, nz;
    float frontU, frontV, backU, backV;
};

// Triangles in the coordinates of the definition or group they come from.
struct FaceBatch {
    std::vector<BatchVertex> vertices;
    std::vector<std::int32_t> triangles;  // three batch-local indices and the packed material word each
    std::int32_t TriangleCount() const { return static_cast<std::int32_t>(triangles.size() / 4); }
};

using AttributeMap = std::map<std::string, host::HostValue>;

// A dictionary's values by key; a missing key reads as an empty value.
bool ReadAttributeDictionary(const std::string& name, const host::IEntity* entity, AttributeMap& out);
const host::HostValue& Attribute(const AttributeMap& map, const std::string& key);
// Visible when the drawing element answers a visibility greater than 0.
bool IsEntityVisible(const host::IDrawingElement* element);
// The definition's "AlwaysFaceCamera" behaviour is set.
bool IsAlwaysFaceCamera(const host::IComponentDefinition& definition);
// The definition carries a light type (it is a light, never geometry).
bool IsLightDefinition(const host::IComponentDefinition& definition);
// Red in the low byte; each byte / 255.
std::array<float, 3> ColorFromPacked(std::int32_t packed);
// Half the length of the cross product of two edges.
float TriangleArea(const float a[3], const float b[3], const float c[3]);
// (back << 16) | front, each id limited to what 16 bits hold.
std::int32_t PackMaterialIds(std::int32_t front, std::int32_t back);

class SkpImporter {
public:
    SkpImporter() = default;
    ~SkpImporter() = default;
    SkpImporter(const SkpImporter&) = delete;
    SkpImporter& operator=(const SkpImporter&) = delete;

    // Streams document to ipc. Texture files go into a private folder made in
    // temporaryRoot and removed before Import returns. title in UTF-8.
    bool Import(host::IHostDocument& document, IpcInterface* ipc, const std::string& temporaryRoot,
                const std::string& title);

    // Batches built (not resent from the cache); for tests and statistics.
    int BatchesBuilt() const { return batchesBuilt_; }

private:
    // What a batch inherits from outside it: the definition or group and the
    // surrounding materials and layer. Differently painted copies differ here.
    using BatchKey = std::tuple<const void*, const host::IMaterial*, host::TextureHandle, const host::IMaterial*,
                                host::TextureHandle, const host::ILayer*>;
    struct LemRecord {
        float power = 0;
        std::array<float, 3> color{};
        std::vector<float> corners;
    };

    bool ExportModel();
    // Materials.
    bool ExportMaterials();
    void CollectMaterials(const host::IEntities* container);
    void CollectFaceMaterials(const host::IMaterial* material, host::TextureHandle handle);
    void ExportMaterial(const host::IMaterial& material, host::TextureHandle handle);
    std::int32_t MaterialId(const host::IMaterial* material, host::TextureHandle handle, std::int32_t fallback) const;
    bool IsLemMaterial(const host::IMaterial* material) const;
    // Surfaces.
    bool ExportSurfaces();
    std::int64_t CountTriangles(const host::IEntities* container, std::map<const void*, std::int64_t>& memo);
    void ExportEntities(const host::IEntities* document, InheritanceManager& manager);
    void ExportComponent(const host::IEntities* entity, InheritanceManager& manager, bool billboard,
                         const BatchKey* key);
    void ExportDefinition(const host::IEntities* container, InheritanceManager& batchManager, FaceBatch& batch,
                          bool billboard);
    void ExportLooseFaces(const host::IEntities* container, InheritanceManager& manager);
    void CollectFaces(const host::IEntities* container, InheritanceManager& batchManager, FaceBatch& batch);
    void AddFace(const host::IFace& face, InheritanceManager& batchManager, FaceBatch& batch);
    void SendBatch(const FaceBatch& batch, InheritanceManager& manager, bool billboard);
    void ExportBillboards(const host::IEntities* container, InheritanceManager& manager);
    // Lights.
    void ExportLights(const host::IEntities* container, InheritanceManager& manager);
    void ExportLight(const host::IComponentInstance& instance, const std::string& type,
                     InheritanceManager& manager);
    void ExportLemLights(const host::IEntities* container, InheritanceManager& manager);
    void ExportLemLightsOf(const host::IEntities* container, InheritanceManager& manager);
    void ExportLemFaces(const host::IFace& face, InheritanceManager& manager, bool front,
                        std::map<const host::IMaterial*, LemRecord>& records, std::vector<const host::IMaterial*>& order);

    // Counts one level of a walk; a walk deeper than kMaxDepth is taken for a
    // definition that contains itself and goes no further.
    static constexpr int kMaxDepth = 256;
    struct Descent {
        explicit Descent(int& depth) : depth_(depth), ok(++depth <= kMaxDepth) {}
        ~Descent() { --depth_; }
        int& depth_;
        const bool ok;
    };

    // Calls onInstance(instance, definition) for each visible instance and
    // onGroup(group) for each visible group of container that passes the layer
    // rule, with the entity pushed on manager meanwhile.
    template <typename OnInstance, typename OnGroup>
    void ForEachChild(const host::IEntities* container, InheritanceManager& manager, OnInstance&& onInstance,
                      OnGroup&& onGroup);
    // Calls onFace(face) for each visible face of container that passes the
    // layer rule, pushed on manager meanwhile. Faces mostly share a layer: once
    // one fails the rule, its layer's faces are dropped unasked.
    template <typename OnFace>
    void ForEachFace(const host::IEntities* container, InheritanceManager& manager, OnFace&& onFace);

    // The layer rule, after the entity was pushed on manager.
    bool PassesLayerRule(const InheritanceManager& manager, const host::IEntities* container) const;
    BatchKey KeyOf(const void* entity, const InheritanceManager& manager) const;
    void ShowStatus(const char* text);
    void SendProgress();

    host::IHostDocument* document_ = nullptr;
    host::ITextureWriter* textureWriter_ = nullptr;
    const host::ITextureWriter2* textureWriter2_ = nullptr;
    const host::ILayer* defaultLayer_ = nullptr;
    IpcInterface* ipc_ = nullptr;
    std::optional<TextureFolder> temporaryFolder_;
    std::map<BatchKey, FaceBatch> definitionBatchCache_;
    std::int64_t totalTriangles_ = 0;
    std::int64_t sentTriangles_ = 0;
    std::set<const host::IMaterial*> lemMaterials_;
    std::map<const host::IMaterial*, std::map<host::TextureHandle, std::int32_t>> materialIds_;
    std::int32_t frontDefaultId_ = 0;
    std::int32_t backDefaultId_ = 0;
    std::set<const host::ILayer*> hiddenLayers_;
    int batchesBuilt_ = 0;
    std::set<const void*> walkedDefinitions_;  // by CollectMaterials
    int depth_ = 0;                            // of the walk now running
    // Collected materials in the order first met, each with its handles in order.
    std::vector<std::pair<const host::IMaterial*, std::vector<host::TextureHandle>>> collected_;
};

template <typename OnInstance, typename OnGroup>
void SkpImporter::ForEachChild(const host::IEntities* container, InheritanceManager& manager,
                               OnInstance&& onInstance, OnGroup&& onGroup) {
    if (!container) return;
    if (const auto* instances = container->ComponentInstances()) {
        for (int i = 0; i < instances->Count(); ++i) {
            const host::IComponentInstance* instance = instances->Item(i);
            const host::IComponentDefinition* definition = instance ? instance->Definition() : nullptr;
            if (!definition || !IsEntityVisible(instance->DrawingElement())) continue;
            if (manager.PushComponentInstance(*instance) && PassesLayerRule(manager, container))
                onInstance(*instance, *definition);
            manager.Pop();
        }
    }
    if (const auto* groups = container->Groups()) {
        for (int i = 0; i < groups->Count(); ++i) {
            const host::IGroup* group = groups->Item(i);
            if (!group || !IsEntityVisible(group->DrawingElement())) continue;
            if (manager.PushGroup(*group) && PassesLayerRule(manager, container)) onGroup(*group);
            manager.Pop();
        }
    }
}

template <typename OnFace>
void SkpImporter::ForEachFace(const host::IEntities* container, InheritanceManager& manager, OnFace&& onFace) {
    const host::ICollection<host::IFace>* faces = container ? container->Faces() : nullptr;
    if (!faces) return;
    std::optional<const host::ILayer*> lastFailed;
    for (int i = 0; i < faces->Count(); ++i) {
        const host::IFace* face = faces->Item(i);
        if (!face || !IsEntityVisible(face->DrawingElement())) continue;
        if (manager.PushFace(*face)) {
            const host::ILayer* layer = manager.CurrentLayer();
            if (lastFailed != layer) {
                if (PassesLayerRule(manager, container))
                    onFace(*face);
                else
                    lastFailed = layer;
            }
        }
        manager.Pop();
    }
}

}  // namespace vl
