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
// left out; each is reported on stderr. The host's other threads may change the
// document meanwhile (the stop check lets them run): every walk also refuses a
// definition already on its own path (the rest is sent, and the import fails), a
// definition changed after its batch was kept is sent as it was (the import fails),
// and a walk that meets more placements or triangles than the census counted ends
// the import. A stop check, asked as work
// is done, ends a long import early (what was sent stays). The stream travels in
// the IPC client's command lists.
//
// A placement's faces go to the viewer in parts of at most kBatchBytes as the walk
// gathers them, all into the placement's one mesh (a new mesh of the same kind
// follows past kMaxMeshVertices): what the host holds of a model at once is one
// part and the batches kept for placing again, however the model is grouped. A
// face too large for a part is cut into parts as it is read, so one face of
// millions of triangles is bounded as many small faces are, and the stop check is
// asked inside it as between faces.
//
// Where the code is:
//   ModelCensus.cpp           the census: counts, cycles, nesting
//   SkpImporter.cpp           Import, the census's limits, ExportModel, the entity
//                             filter and the attribute readers
//   SkpImporterMaterials.cpp  ExportMaterials, CollectMaterials, ExportMaterial
//   SkpImporterSurfaces.cpp   ExportSurfaces and the batches: ExportEntities,
//                             ExportComponent, ExportDefinition, CollectFaces,
//                             AddFace, SendBatch, ExportBillboards
//   PlacementMesh.cpp         a placement's mesh in the viewer, sent in parts
//   SkpImporterLights.cpp     ExportLights, ExportLemLights and their faces
//   TextureFolder.cpp         the private folder of the texture files
//
// Every host object is checked: one that is null or fails makes the importer
// skip that entity (and what is inside it) before anything of it is sent.

#include "platform/hostdoc/HostDocument.h"
#include "extension/InheritanceManager.h"
#include "extension/ModelCensus.h"
#include "extension/PlacementMesh.h"
#include "extension/TextureFolder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vl {

class IpcInterface;

// Why nothing was imported when no viewer runs (Failure).
inline constexpr const char* kNoViewerFailure = "no viewer runs; nothing was imported";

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

// A placement's part goes to the viewer once the next face would take its
// AppendFaces command past this: the host holds a part at a time, and the
// viewer takes one in milliseconds.
inline constexpr std::size_t kBatchBytes = std::size_t{4} << 20;
// Vertices in one mesh at most: a larger placement goes on in another mesh of the
// same kind. The viewer's mesh grows by doubling, and a doubling of a mesh this
// large copies no more than a few hundred megabytes within one command.
inline constexpr std::int64_t kMaxMeshVertices = std::int64_t{1} << 22;
// Batches kept for further placements of their definition take at most this; a
// definition whose batch does not fit is walked again for each placement.
inline constexpr std::size_t kBatchCacheBytes = std::size_t{64} << 20;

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
    // the document was refused whole (Refusal says why; nothing was sent), failed
    // (Failure says why) or stopped; lights left out (Refusal) leave it true.
    bool Import(host::IHostDocument& document, IpcInterface* ipc, const std::string& temporaryRoot,
                const std::string& title);

    // Asked every few thousand units of work (an entity, a triangle, a megabyte of
    // texture); true stops the import where it is (every mesh begun is ended).
    void SetStopCheck(std::function<bool()> check) { stopCheck_ = std::move(check); }
    // What of the model the viewer cannot hold: the whole model (nothing was sent),
    // or lights left out while the rest was sent. Empty when nothing was refused.
    const std::string& Refusal() const { return refusal_; }
    // Why the model did not reach the viewer whole though nothing was refused: the
    // viewer was gone (before, or lost during the import), or the document changed
    // under the walk (beyond what was counted, or placed a definition inside itself).
    // Empty when it did.
    const std::string& Failure() const { return failure_; }
    bool WasStopped() const { return stopped_; }

    // Batches built (not resent from the cache); for tests and statistics.
    int BatchesBuilt() const { return batchesBuilt_; }
    // The largest part of a batch the host held at once, in AppendFaces bytes.
    std::size_t LargestPartBytes() const { return largestPartBytes_; }
    // Parts go at kBatchBytes and meshes take kMaxMeshVertices unless a test sets
    // other bounds.
    void SetBatchLimits(std::size_t partBytes, std::int64_t meshVertices) {
        batchLimit_ = partBytes;
        meshVertexLimit_ = meshVertices;
    }

private:
    // What a batch inherits from outside it: the definition or group and the
    // surrounding materials and layer. Differently painted copies differ here.
    using BatchKey = std::tuple<const void*, const host::IMaterial*, host::TextureHandle, const host::IMaterial*,
                                host::TextureHandle, const host::ILayer*>;
    struct LemRecord {
        float power = 0;
        std::array<float, 3> color{};
        std::int64_t triangles = 0;      // in the light: a face emitting on both sides counts twice
        std::int64_t faceTriangles = 0;  // of the faces, each once
        std::vector<float> corners;  // dropped once the light has more triangles than one command holds
    };
    // A light-emitting material's dictionary, read once per material.
    struct LemFacts {
        float power = 0;
        bool hidden = false;  // its faces give light only
    };
    // A placement being gathered: the part in hand and, while they fit the cache,
    // the parts already sent (to be kept for further placements).
    struct PlacementBatch {
        PlacementBatch(SkpImporter& importer, const InheritanceManager& placing, bool billboard, bool keep)
            : mesh(importer.ipc_, placing.CurrentTransform(), billboard, importer.meshVertexLimit_,
                   importer.sendBuffer_),
              keep(keep) {}
        PlacementMesh mesh;
        FaceBatch part;
        std::vector<FaceBatch> sent;
        std::size_t sentBytes = 0;
        bool keep = false;
    };

    bool ExportModel();
    // Materials.
    bool ExportMaterials();
    void CollectMaterials(const host::IEntities* container);
    void CollectFaceMaterials(const host::IMaterial* material, host::TextureHandle handle);
    // attributes: the material's dictionary, or null when it has none.
    void ExportMaterial(const host::IMaterial& material, host::TextureHandle handle, const AttributeMap* attributes);
    std::string WriteTexture(const host::ITexture& texture, host::TextureHandle handle);
    std::int32_t MaterialId(const host::IMaterial* material, host::TextureHandle handle, std::int32_t fallback) const;
    const LemFacts* LemFactsOf(const host::IMaterial* material) const;
    // Surfaces.
    bool ExportSurfaces();
    void ExportEntities(const host::IEntities* document, InheritanceManager& manager);
    void ExportComponent(const host::IEntities* entity, InheritanceManager& manager, bool billboard,
                         const BatchKey* key);
    void ExportDefinition(const host::IEntities* container, InheritanceManager& batchManager, PlacementBatch& batch,
                          bool billboard);
    void ExportLooseFaces(const host::IEntities* container, InheritanceManager& manager);
    void CollectFaces(const host::IEntities* container, InheritanceManager& batchManager, PlacementBatch& batch);
    void AddFace(const host::IFace& face, InheritanceManager& batchManager, PlacementBatch& batch);
    struct FaceReading;
    // A face that fits one part joins the part in hand whole; a larger one goes in
    // as many parts as it fills, each within the part and mesh bounds.
    void AddWholeFace(const FaceReading& face, PlacementBatch& batch);
    void AddFaceInParts(const FaceReading& face, PlacementBatch& batch);
    // Whether the part in hand (with the bounds it carries) stays within the part's
    // bytes and the mesh's vertices with so many more.
    bool PartHasRoomFor(const PlacementBatch& batch, std::size_t vertices, std::size_t triangles) const;
    // The part in hand goes to the viewer (or, without a triangle, into the held bounds).
    void FlushPart(PlacementBatch& batch);
    // A cached batch's parts, placed by manager.
    void SendBatch(const std::vector<FaceBatch>& parts, InheritanceManager& manager, bool billboard);
    void SendPart(const FaceBatch& part, PlacementMesh& mesh);
    void ExportBillboards(const host::IEntities* container, InheritanceManager& manager);
    // Lights.
    void ExportLights(const host::IEntities* container, InheritanceManager& manager);
    void ExportLight(const host::IComponentInstance& instance, const std::string& type,
                     InheritanceManager& manager);
    void ExportLemLights(const host::IEntities* container, InheritanceManager& manager);
    void ExportLemLightsOf(const host::IEntities* container, InheritanceManager& manager);
    // One side of face; frontMaterial is the one its front side gave light with, if
    // any. Returns the material this side gives light with, or null.
    const host::IMaterial* ExportLemFaces(const host::IFace& face, InheritanceManager& manager, bool front,
                                          const host::IMaterial* frontMaterial,
                                          std::map<const host::IMaterial*, LemRecord>& records,
                                          std::vector<const host::IMaterial*>& order);
    void LeaveOutLight(const LemRecord& light, std::int64_t limit);

    // The census, what it found left out, and whether the viewer can hold the rest
    // (false with refusal_ set).
    bool TakeCensusOf(const host::IHostDocument& document);
    void ReportLeftOut() const;
    void ReportCyclesMet() const;
    void ReportChangesMet() const;

    // What a definition holds as far as a change to it shows: the count of faces,
    // instances and groups of it and of everything inside, each definition once (no
    // face is read). Taken as a definition's batch is first built; a kept batch
    // placed again is checked against it.
    std::uint64_t ShapeOf(const host::IEntities* entities);
    // A kept batch is about to be placed again: a definition that changed since it was
    // built is noted (its placements show it as it was), and the import fails.
    void NoteChangeSinceBuilt(const host::IComponentDefinition& definition);
    bool FitsTheViewer();

    // What the walks ask of a definition, read from the host once.
    struct DefinitionFacts {
        bool light = false;      // it has a light type: a light, never geometry
        std::string lightType;   // "point", "softspot" or what else it says
        bool facesCamera = false;
    };
    const DefinitionFacts& FactsOf(const host::IComponentDefinition& definition);
    bool IsCycle(const void* placement) const { return !census_.cycles.empty() && census_.cycles.count(placement) > 0; }
    // Whether the walk may enter key (a definition or group) through placement:
    // not when key is already on the walk's path (noted for the report), nor when
    // the walk has met more placements than the census counted (the import fails).
    bool MayEnter(const void* key, const void* placement, const host::IComponentDefinition* definition);
    // Counts more against what the census counted; true (the import fails) once past it.
    bool Overran(std::int64_t& met, std::int64_t more, std::int64_t counted);
    // Every walk starts with nothing met.
    void StartWalk() { walkPlacements_ = 0; }
    // Whether the definition or group keyed so holds any of what (a light, a
    // billboard) inside, as the census counted; one it did not count may.
    bool HoldsInside(const void* key, std::int64_t InsideFigures::*what) const;
    // Counts work; true once the stop check has said so, or the viewer is gone.
    bool Stopped(std::uint64_t work = 1) {
        if (stopped_) return true;
        work_ += work;
        return work_ >= nextStopCheck_ && AskStopCheck();
    }
    // The stop check proper, every kStopCheckInterval units of work.
    bool AskStopCheck();
    void CountWork(std::uint64_t work) { work_ += work; }
    // The viewer held at the start is gone: the import fails.
    bool LostViewer();

    // One level of placements deeper for as long as it lives.
    struct NestingLevel {
        explicit NestingLevel(int& nesting) : nesting_(nesting) { ++nesting_; }
        ~NestingLevel() { --nesting_; }
        NestingLevel(const NestingLevel&) = delete;
        NestingLevel& operator=(const NestingLevel&) = delete;
        int& nesting_;
    };
    // A definition or group on the walk's path for as long as it lives.
    struct OnPath {
        OnPath(std::unordered_set<const void*>& path, const void* key) : path_(path), key_(key) { path_.insert(key_); }
        ~OnPath() { path_.erase(key_); }
        OnPath(const OnPath&) = delete;
        OnPath& operator=(const OnPath&) = delete;
        std::unordered_set<const void*>& path_;
        const void* key_;
    };

    // Calls onInstance(instance, definition) for each visible instance and
    // onGroup(group) for each visible group of container that passes the layer
    // rule, with the entity pushed on manager and on the walk's path meanwhile.
    // Instances that close a cycle are skipped (found by the census, or on the
    // path), and so is everything below kMaxNesting; so is a child for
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
    std::map<BatchKey, std::vector<FaceBatch>> definitionBatchCache_;  // each batch in its parts
    std::size_t cachedBytes_ = 0;
    std::size_t batchLimit_ = kBatchBytes;
    std::int64_t meshVertexLimit_ = kMaxMeshVertices;
    std::size_t largestPartBytes_ = 0;
    std::int64_t totalTriangles_ = 0;
    std::int64_t sentTriangles_ = 0;
    std::unordered_map<const host::IMaterial*, LemFacts> lemMaterials_;
    std::map<const host::IMaterial*, std::map<host::TextureHandle, std::int32_t>> materialIds_;
    std::int32_t frontDefaultId_ = 0;
    std::int32_t backDefaultId_ = 0;
    std::set<const host::ILayer*> hiddenLayers_;
    int batchesBuilt_ = 0;
    // By CollectMaterials: the level each definition was walked at, shallowest so far.
    std::unordered_map<const void*, int> walkedDefinitions_;
    int nesting_ = 0;  // levels of placements above the container now walked
    std::unordered_set<const void*> path_;  // definitions and groups the walk is inside
    std::int64_t walkPlacements_ = 0;       // placements the walk now running entered
    std::int64_t walkTriangles_ = 0;        // triangles the phase now running read
    // Placements refused because their definition was on the path though the census
    // did not find them closing a cycle (the document changed), and what they place.
    std::unordered_set<const void*> cyclesMet_;
    std::vector<CycleNote> cycleMetNotes_;
    std::unordered_map<const host::IComponentDefinition*, std::uint64_t> builtShapes_;
    struct ShapeWalk {
        std::vector<const host::IEntities*> pending;
        std::unordered_set<const host::IEntities*> seen;
    } shapeWalk_;
    // Definitions found changed after their batch was kept, and how many placements
    // showed them as they were.
    struct ChangeNote {
        const host::IComponentDefinition* definition;
        std::int64_t placements;
    };
    std::vector<ChangeNote> changeNotes_;
    ModelCensus census_;
    std::unordered_map<const host::IComponentDefinition*, DefinitionFacts> facts_;
    std::function<bool()> stopCheck_;
    std::uint64_t work_ = 0;
    std::uint64_t nextStopCheck_ = 0;
    bool stopped_ = false;
    bool hadViewer_ = false;
    std::string refusal_;
    std::string failure_;
    std::int64_t lightsLeftOut_ = 0;
    std::pair<std::int64_t, std::int64_t> largestLightLeftOut_;  // its face triangles, and in the light
    float lastProgress_ = 0.0f;
    std::vector<float> sendBuffer_;  // a part's vertices as the viewer gets them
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
                !IsEntityVisible(instance->DrawingElement()) || !MayEnter(definition, instance, definition))
                continue;
            if (manager.PushComponentInstance(*instance) && PassesLayerRule(manager, container)) {
                const OnPath entered(path_, definition);
                onInstance(*instance, *definition);
            }
            manager.Pop();
        }
    }
    if (const auto* groups = container->Groups()) {
        for (int i = 0; i < groups->Count() && !Stopped(); ++i) {
            const host::IGroup* group = groups->Item(i);
            if (!group || IsCycle(group) || !wanted(group, nullptr) || !IsEntityVisible(group->DrawingElement()) ||
                !MayEnter(group, group, nullptr))
                continue;
            if (manager.PushGroup(*group) && PassesLayerRule(manager, container)) {
                const OnPath entered(path_, group);
                onGroup(*group);
            }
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
