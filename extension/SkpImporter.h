#pragma once
// The document importer: walks a host document and streams it to the viewer
// with the same commands the Ruby methods send, in four phases: materials,
// surfaces (static meshes and face-the-camera billboards), lights, and
// light-emitting materials. The Ruby script sends the sun, prepare_renderer and
// the cameras around it. One importer per do_import; host thread only.
//
// Before anything is sent the document is counted (ModelCensus.h, which also
// gives the surface progress its triangle total): a document beyond what the
// viewer holds is refused whole, instances that place a definition inside itself
// are skipped by every walk, and placements nested deeper than kMaxNesting are
// left out; each is reported on stderr. A stop check, asked now and then, ends a
// long import early (what was sent stays). The stream travels in the IPC client's
// command lists.
//
// Where the code is:
//   ModelCensus.cpp           the census: counts, cycles, nesting
//   SkpImporter.cpp           Import, the census's limits, ExportModel, the entity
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
#include "extension/ModelCensus.h"
#include "extension/TextureFolder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace vl {

class IpcInterface;

// The attribute dictionary every importer reading uses.
inline constexpr const char* kAttributeDictionary = "zandria_II";

// Placements nested deeper than this many levels below the model are left out. No
// real model comes near it; it keeps the walks' recursion well inside the stack
// of a Ruby thread.
inline constexpr int kMaxNesting = 256;
// What the viewer holds at most: its scene counts triangles in an int, and its
// meshes number their Embree geometries in 32 bits.
inline constexpr std::int64_t kMaxModelTriangles = INT32_MAX;
inline constexpr std::int64_t kMaxModelPlacements = INT32_MAX;
// The viewer's memory for a model at the least, measured with the renderer's scene
// built: per triangle of large meshes that share their vertices (67 bytes), and per
// mesh of one triangle (1510 bytes). A model that needs more than the machine's
// memory by these figures surely does not fit.
inline constexpr std::int64_t kViewerBytesPerTriangle = 64;
inline constexpr std::int64_t kViewerBytesPerBatch = 1400;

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
// Red in the low byte; each byte / 255.
std::array<float, 3> ColorFromPacked(std::int32_t packed);
// Half the length of the cross product of two edges.
float TriangleArea(const float a[3], const float b[3], const float c[3]);

class SkpImporter {
public:
    SkpImporter() = default;
    ~SkpImporter() = default;
    SkpImporter(const SkpImporter&) = delete;
    SkpImporter& operator=(const SkpImporter&) = delete;

    // Streams document to ipc. Texture files go into a private folder made in
    // temporaryRoot and removed before Import returns. title in UTF-8. False when
    // the document was refused (Refusal says why; nothing was sent) or stopped.
    bool Import(host::IHostDocument& document, IpcInterface* ipc, const std::string& temporaryRoot,
                const std::string& title);

    // Asked every few thousand entities; true stops the import where it is (whole
    // batches only: every mesh sent is closed).
    void SetStopCheck(std::function<bool()> check) { stopCheck_ = std::move(check); }
    const std::string& Refusal() const { return refusal_; }
    bool WasStopped() const { return stopped_; }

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

    // The census, what it found left out, and whether the viewer can hold the rest
    // (false with refusal_ set).
    bool TakeCensusOf(const host::IHostDocument& document);
    void ReportLeftOut() const;
    bool FitsTheViewer();

    // What the walks ask of a definition, read from the host once.
    struct DefinitionFacts {
        bool light = false;      // it has a light type: a light, never geometry
        std::string lightType;   // "point", "softspot" or what else it says
        bool facesCamera = false;
    };
    const DefinitionFacts& FactsOf(const host::IComponentDefinition& definition);
    bool IsCycle(const void* placement) const { return !census_.cycles.empty() && census_.cycles.count(placement) > 0; }
    // Whether the definition or group keyed so holds any of what (a light, a
    // billboard) inside, as the census counted; one it did not count may.
    bool HoldsInside(const void* key, std::int64_t InsideFigures::*what) const;
    // Counts work; true once the stop check has said so.
    bool Stopped();
    void CountBatchWork();

    // One level of placements deeper for as long as it lives.
    struct NestingLevel {
        explicit NestingLevel(int& nesting) : nesting_(nesting) { ++nesting_; }
        ~NestingLevel() { --nesting_; }
        NestingLevel(const NestingLevel&) = delete;
        NestingLevel& operator=(const NestingLevel&) = delete;
        int& nesting_;
    };

    // Calls onInstance(instance, definition) for each visible instance and
    // onGroup(group) for each visible group of container that passes the layer
    // rule, with the entity pushed on manager meanwhile. Instances that close a
    // cycle are skipped, and so is everything below kMaxNesting; so is a child for
    // which wanted(definition or group, definition or null) says false (a walk that
    // looks for one kind of thing passes by what holds none of it).
    struct AnyChild {
        bool operator()(const void*, const host::IComponentDefinition*) const { return true; }
    };
    template <typename OnInstance, typename OnGroup, typename Wanted = AnyChild>
    void ForEachChild(const host::IEntities* container, InheritanceManager& manager, OnInstance&& onInstance,
                      OnGroup&& onGroup, Wanted&& wanted = {});
    // Calls onFace(face) for each visible face of container that passes the
    // layer rule, pushed on manager meanwhile. Faces mostly share a layer: once
    // one fails the rule, its layer's faces are dropped unasked.
    template <typename OnFace>
    void ForEachFace(const host::IEntities* container, InheritanceManager& manager, OnFace&& onFace);

    // The layer rule, after the entity was pushed on manager.
    bool PassesLayerRule(const InheritanceManager& manager, const host::IEntities* container) const;
    BatchKey KeyOf(const void* entity, const InheritanceManager& manager) const;
    void ShowStatus(const char* text);
    // Sent when it moved by kProgressStep since the last one sent, or when last.
    void SendProgress(bool last = false);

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
    // By CollectMaterials: the level each definition was walked at, shallowest so far.
    std::unordered_map<const void*, int> walkedDefinitions_;
    int nesting_ = 0;  // levels of placements above the container now walked
    ModelCensus census_;
    std::unordered_map<const host::IComponentDefinition*, DefinitionFacts> facts_;
    std::function<bool()> stopCheck_;
    std::uint64_t work_ = 0;
    std::uint64_t nextStopCheck_ = 0;
    bool stopped_ = false;
    std::string refusal_;
    float lastProgress_ = 0.0f;
    std::vector<float> sendBuffer_;  // SendBatch's vertices as the viewer gets them
    // Collected materials in the order first met, each with its handles in order.
    std::vector<std::pair<const host::IMaterial*, std::vector<host::TextureHandle>>> collected_;
};

template <typename OnInstance, typename OnGroup, typename Wanted>
void SkpImporter::ForEachChild(const host::IEntities* container, InheritanceManager& manager,
                               OnInstance&& onInstance, OnGroup&& onGroup, Wanted&& wanted) {
    if (!container || nesting_ >= kMaxNesting) return;
    const NestingLevel level(nesting_);
    if (const auto* instances = container->ComponentInstances()) {
        for (int i = 0; i < instances->Count() && !Stopped(); ++i) {
            const host::IComponentInstance* instance = instances->Item(i);
            const host::IComponentDefinition* definition = instance ? instance->Definition() : nullptr;
            if (!definition || IsCycle(instance) || !wanted(definition, definition) ||
                !IsEntityVisible(instance->DrawingElement()))
                continue;
            if (manager.PushComponentInstance(*instance) && PassesLayerRule(manager, container))
                onInstance(*instance, *definition);
            manager.Pop();
        }
    }
    if (const auto* groups = container->Groups()) {
        for (int i = 0; i < groups->Count() && !Stopped(); ++i) {
            const host::IGroup* group = groups->Item(i);
            if (!group || IsCycle(group) || !wanted(group, nullptr) || !IsEntityVisible(group->DrawingElement()))
                continue;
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
    for (int i = 0; i < faces->Count() && !Stopped(); ++i) {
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
