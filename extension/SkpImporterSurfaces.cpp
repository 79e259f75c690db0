// The importer's surface phase: one static mesh per top-level instance and group
// and one for the loose faces, one billboard per instance of a definition that
// always faces the camera. A batch is built in its definition's own frame and
// sent with the transform of the instance that places it, so a definition
// painted and layered alike is built once however often it is placed.

#include "extension/SkpImporter.h"

#include "common/MaterialWord.h"
#include "extension/FaceBatchParts.h"
#include "extension/IpcInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vl {

using namespace vl::host;

namespace {

constexpr float kMinTriangleArea = 1e-10f;

std::array<float, 3> ToFloats(const Point3& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

}  // namespace

bool SkpImporter::ExportSurfaces() {
    hiddenLayers_.clear();
    if (const ICollection<ILayer>* layers = document_->Layers()) {
        for (int i = 0; i < layers->Count(); ++i) {
            const ILayer* layer = layers->Item(i);
            const auto visibility = layer ? layer->Visibility() : std::nullopt;
            if (visibility && *visibility == 0) hiddenLayers_.insert(layer);
        }
    }
    totalTriangles_ = census_.triangles;
    sentTriangles_ = 0;
    walkTriangles_ = 0;
    {
        InheritanceManager manager(textureWriter_);
        StartWalk();
        ExportEntities(document_->Entities(), manager);
    }
    if (!stopped_) {
        InheritanceManager manager(textureWriter_);
        StartWalk();
        ExportBillboards(document_->Entities(), manager);
    }
    SendProgress(true);
    return true;
}

SkpImporter::BatchKey SkpImporter::KeyOf(const void* entity, const InheritanceManager& manager) const {
    const IMaterial *front = nullptr, *back = nullptr;
    TextureHandle frontHandle = 0, backHandle = 0;
    manager.CurrentMaterial(front, frontHandle);
    manager.CurrentBackMaterial(back, backHandle);
    return {entity, front, frontHandle, back, backHandle, manager.CurrentLayer()};
}

void SkpImporter::ExportEntities(const IEntities* document, InheritanceManager& manager) {
    ForEachChild(
        document, manager,
        [&](const IComponentInstance&, const IComponentDefinition& definition) {
            const DefinitionFacts& facts = FactsOf(definition);
            if (facts.light || facts.facesCamera) return;
            const BatchKey key = KeyOf(&definition, manager);
            if (auto cached = definitionBatchCache_.find(key); cached != definitionBatchCache_.end()) {
                NoteChangeSinceBuilt(definition);
                SendBatch(cached->second, manager, false);
            } else {
                builtShapes_.try_emplace(&definition, ShapeOf(definition.Entities()));
                ExportComponent(definition.Entities(), manager, false, &key);
            }
        },
        // A group is placed once: its batch is never asked for again.
        [&](const IGroup& group) { ExportComponent(group.Entities(), manager, false, nullptr); });
    if (!stopped_) ExportLooseFaces(document, manager);
}

std::uint64_t SkpImporter::ShapeOf(const IEntities* entities) {
    // FNV-1a over the counts, in the walks' order.
    std::uint64_t shape = 14695981039346656037ull;
    const auto mix = [&](std::uint64_t value) { shape = (shape ^ value) * 1099511628211ull; };
    const auto count = [](const auto* collection) { return collection ? std::uint64_t(collection->Count()) : ~0ull; };
    // Asked at every placement of a kept batch, mostly of a definition with nothing
    // inside: the containers' memory is kept, and the set is used only for what is inside.
    std::vector<const IEntities*>& pending = shapeWalk_.pending;
    std::unordered_set<const IEntities*>& seen = shapeWalk_.seen;
    pending.assign(1, entities);
    if (!seen.empty()) seen.clear();
    const auto enter = [&](const IEntities* inner) {
        if (!inner) return;
        if (seen.empty()) seen.insert(entities);
        if (seen.insert(inner).second) pending.push_back(inner);
    };
    while (!pending.empty()) {
        const IEntities* container = pending.back();
        pending.pop_back();
        CountWork(1);
        if (!container) continue;
        const auto* instances = container->ComponentInstances();
        const auto* groups = container->Groups();
        mix(count(container->Faces()));
        mix(count(instances));
        mix(count(groups));
        for (int i = 0; instances && i < instances->Count(); ++i) {
            const IComponentInstance* instance = instances->Item(i);
            const IComponentDefinition* definition = instance ? instance->Definition() : nullptr;
            mix(reinterpret_cast<std::uintptr_t>(definition));
            if (definition) enter(definition->Entities());
        }
        for (int i = 0; groups && i < groups->Count(); ++i)
            if (const IGroup* group = groups->Item(i)) enter(group->Entities());
    }
    return shape;
}

void SkpImporter::NoteChangeSinceBuilt(const IComponentDefinition& definition) {
    const auto built = builtShapes_.find(&definition);
    if (built == builtShapes_.end() || ShapeOf(definition.Entities()) == built->second) return;
    // Found here, not by the census: the host's other threads changed the document
    // meanwhile. The placements already sent show the definition as it was, and so do
    // the rest; the model that arrives is not the document.
    if (failure_.empty())
        failure_ = "the document changed during the import: " + DisplayName(&definition) +
                   " changed after it was first sent; its further placements show it as it was then";
    auto note = std::find_if(changeNotes_.begin(), changeNotes_.end(),
                             [&](const ChangeNote& n) { return n.definition == &definition; });
    if (note == changeNotes_.end()) note = changeNotes_.insert(changeNotes_.end(), ChangeNote {&definition, 0});
    ++note->placements;
}

void SkpImporter::ExportComponent(const IEntities* entity, InheritanceManager& manager, bool billboard,
                                  const BatchKey* key) {
    InheritanceManager batchManager(manager);
    batchManager.ResetTransform();
    PlacementBatch batch(*this, manager, billboard, key != nullptr);
    ExportDefinition(entity, batchManager, batch, billboard);
    ++batchesBuilt_;
    // A placement cut short by a stop sends no more of it; the mesh it began is ended.
    if (!stopped_) FlushPart(batch);
    batch.mesh.End(stopped_);
    if (!stopped_ && batch.keep && !batch.sent.empty()) {
        cachedBytes_ += batch.sentBytes;
        definitionBatchCache_.emplace(*key, std::move(batch.sent));
    }
}

void SkpImporter::ExportDefinition(const IEntities* container, InheritanceManager& batchManager,
                                   PlacementBatch& batch, bool billboard) {
    ForEachChild(
        container, batchManager,
        [&](const IComponentInstance&, const IComponentDefinition& definition) {
            // Nested billboards are sent on their own, except inside a billboard.
            const DefinitionFacts& facts = FactsOf(definition);
            if (facts.light || (!billboard && facts.facesCamera)) return;
            ExportDefinition(definition.Entities(), batchManager, batch, billboard);
        },
        [&](const IGroup& group) { ExportDefinition(group.Entities(), batchManager, batch, billboard); });
    CollectFaces(container, batchManager, batch);
}

void SkpImporter::ExportLooseFaces(const IEntities* container, InheritanceManager& manager) {
    InheritanceManager batchManager(manager);
    batchManager.ResetTransform();
    PlacementBatch batch(*this, manager, false, false);
    CollectFaces(container, batchManager, batch);
    if (!stopped_) FlushPart(batch);
    batch.mesh.End(stopped_);
}

void SkpImporter::CollectFaces(const IEntities* container, InheritanceManager& batchManager, PlacementBatch& batch) {
    ForEachFace(container, batchManager, [&](const IFace& face) { AddFace(face, batchManager, batch); });
}

// What AddFace reads of one face, and how it places it in the batch.
struct SkpImporter::FaceReading {
    const IPolygonMesh& mesh;
    Matrix4 transform;
    Matrix4 normals;
    bool frontTextured;
    bool backTextured;
    int pointCount;
    int polygonCount;
    std::int32_t word;  // the material word of its triangles
    bool mirrors;       // transform turns the winding around (Matrix4::Mirrors)

    // Point i (1-based) in the batch's frame; none when the host fails it.
    std::optional<BatchVertex> Vertex(int i) const {
        const auto point = mesh.Point(i);
        const auto normal = mesh.Normal(i);
        if (!point || !normal) return std::nullopt;
        std::array<float, 4> uv{0, 0, 0, 0};
        if (frontTextured) {
            const auto t = mesh.FrontUV(i);
            if (!t) return std::nullopt;
            uv[0] = static_cast<float>(t->x);
            uv[1] = static_cast<float>(t->y);
        }
        if (backTextured) {
            const auto t = mesh.BackUV(i);
            if (!t) return std::nullopt;
            uv[2] = static_cast<float>(t->x);
            uv[3] = static_cast<float>(t->y);
        }
        const auto p = ToFloats(*point);
        const auto position = transform.Apply({p[0], p[1], p[2], 1.0f});
        const auto n = normals.Direction(ToFloats(*normal));
        return BatchVertex{position[0], position[1], position[2], position[3], n[0], n[1], n[2],
                           uv[0], uv[1], uv[2], uv[3]};
    }
    // The 0-based points of polygon j (1-based), wound as the face's front faces
    // once placed; false when the host fails it or names a point the face does not
    // have. The sign of an index marks an edge only.
    bool Corners(int j, std::int32_t v[3]) const {
        for (int k = 0; k < 3; ++k) {
            const auto index = mesh.Corner(j, k + 1);
            if (!index || *index == 0 || *index == INT32_MIN || std::abs(*index) > pointCount) return false;
            v[k] = std::abs(*index) - 1;
        }
        if (mirrors) std::swap(v[1], v[2]);
        return true;
    }
};

namespace {

bool Degenerate(const BatchVertex& a, const BatchVertex& b, const BatchVertex& c) {
    const auto pa = Matrix4::Projected({a.x, a.y, a.z, a.w});
    const auto pb = Matrix4::Projected({b.x, b.y, b.z, b.w});
    const auto pc = Matrix4::Projected({c.x, c.y, c.z, c.w});
    return TriangleArea(pa.data(), pb.data(), pc.data()) < kMinTriangleArea;
}

}  // namespace

bool SkpImporter::PartHasRoomFor(const PlacementBatch& batch, std::size_t vertices, std::size_t triangles) const {
    const std::size_t v = batch.part.vertices.size() + batch.mesh.HeldVertices() + vertices;
    return FaceBatch::CommandBytes(v, batch.part.triangles.size() / 4 + triangles) <= batchLimit_ &&
           static_cast<std::int64_t>(v) <= meshVertexLimit_;
}

void SkpImporter::AddFace(const IFace& face, InheritanceManager& batchManager, PlacementBatch& batch) {
    const IMaterial *front = nullptr, *back = nullptr;
    TextureHandle frontHandle = 0, backHandle = 0;
    batchManager.CurrentMaterial(front, frontHandle);
    batchManager.CurrentBackMaterial(back, backHandle);

    // Faces of a hidden emitter give light only.
    const auto hiddenEmitter = [&](const IMaterial* m) {
        const LemFacts* facts = LemFactsOf(m);
        return facts && facts->hidden;
    };
    if (hiddenEmitter(front) || hiddenEmitter(back)) return;

    const bool frontTextured = front && front->HasTexture();
    const bool backTextured = back && back->HasTexture();
    const IPolygonMesh* mesh = nullptr;
    if (!frontTextured && !backTextured) {
        mesh = face.PolygonMesh(kMeshNormals, nullptr);
    } else if (const ITextureCoordinates* uvs =
                   face.TextureCoordinates(frontTextured, backTextured, textureWriter2_, frontHandle)) {
        mesh = face.PolygonMesh(kMeshNormals | (frontTextured ? kMeshFrontUV : 0) | (backTextured ? kMeshBackUV : 0),
                                uvs);
    }
    if (!mesh) return;

    std::int32_t frontId = MaterialId(front, frontHandle, frontDefaultId_);
    std::int32_t backId = MaterialId(back, backHandle, backDefaultId_);
    // The material word holds 16 bits a side.
    if (frontId < 0 || frontId > 0xFFFF) frontId = frontDefaultId_;
    if (backId < 0 || backId > 0xFFFF) backId = backDefaultId_;

    const Matrix4 transform = batchManager.CurrentTransform();
    const FaceReading reading{*mesh,         transform,          transform.NormalMatrix(), frontTextured,
                              backTextured,  mesh->PointCount(), mesh->PolygonCount(),    PackMaterialIds(frontId, backId),
                              transform.Mirrors()};
    if (reading.pointCount < 0 || reading.polygonCount < 0) return;
    // More than the census counted: the document changed under the walk.
    if (Overran(walkTriangles_, reading.polygonCount, census_.triangles)) return;
    // A face that one part holds (with the bounds a part may carry) joins a part whole;
    // a larger one is cut into parts as its triangles are read.
    const auto points = static_cast<std::size_t>(reading.pointCount) + 2;
    if (FaceBatch::CommandBytes(points, static_cast<std::size_t>(reading.polygonCount)) <= batchLimit_ &&
        static_cast<std::int64_t>(points) <= meshVertexLimit_)
        AddWholeFace(reading, batch);
    else
        AddFaceInParts(reading, batch);
}

void SkpImporter::AddWholeFace(const FaceReading& face, PlacementBatch& batch) {
    // The whole face is read before any of it joins the batch.
    std::vector<BatchVertex> vertices;
    vertices.reserve(static_cast<std::size_t>(face.pointCount));
    for (int i = 1; i <= face.pointCount; ++i) {
        if (Stopped()) return;
        const auto vertex = face.Vertex(i);
        if (!vertex) return;
        vertices.push_back(*vertex);
    }
    // Corners index the face's own points until the face joins the part.
    std::vector<std::int32_t> triangles;
    triangles.reserve(static_cast<std::size_t>(face.polygonCount) * 4);
    for (int j = 1; j <= face.polygonCount; ++j) {
        std::int32_t v[3];
        if (Stopped() || !face.Corners(j, v)) return;
        if (Degenerate(vertices[static_cast<std::size_t>(v[0])], vertices[static_cast<std::size_t>(v[1])],
                       vertices[static_cast<std::size_t>(v[2])]))
            continue;
        triangles.insert(triangles.end(), {v[0], v[1], v[2], face.word});
    }

    // The part goes before this face would take it past its bounds.
    FaceBatch& part = batch.part;
    if (!part.vertices.empty() && !PartHasRoomFor(batch, vertices.size(), triangles.size() / 4)) FlushPart(batch);
    const auto base = static_cast<std::int32_t>(part.vertices.size());
    for (std::size_t t = 0; t < triangles.size(); t += 4)
        for (std::size_t k = 0; k < 3; ++k) triangles[t + k] += base;
    part.vertices.insert(part.vertices.end(), vertices.begin(), vertices.end());
    part.triangles.insert(part.triangles.end(), triangles.begin(), triangles.end());
    largestPartBytes_ = std::max(largestPartBytes_, part.CommandBytes());
}

void SkpImporter::AddFaceInParts(const FaceReading& face, PlacementBatch& batch) {
    // Points are read as a triangle first needs them.
    PartCut cut(static_cast<std::size_t>(face.pointCount));
    FaceBatch& part = batch.part;
    const auto flush = [&] {
        FlushPart(batch);
        cut.NextPart();
    };
    const auto add = [&](std::int32_t v) -> std::optional<std::int32_t> {
        const auto vertex = Stopped() ? std::nullopt : face.Vertex(v + 1);
        if (!vertex) return std::nullopt;
        part.vertices.push_back(*vertex);
        return static_cast<std::int32_t>(part.vertices.size() - 1);
    };
    for (int j = 1; j <= face.polygonCount; ++j) {
        std::int32_t v[3];
        // A host that fails partway ends the face there; what was sent of it stays.
        if (Stopped() || !face.Corners(j, v)) return;
        if (!PartHasRoomFor(batch, 3, 1)) flush();
        std::int32_t corner[3];
        for (int k = 0; k < 3; ++k) {
            const auto local = cut.Take(v[k], add);
            if (!local) return;
            corner[k] = *local;
        }
        if (!Degenerate(part.vertices[static_cast<std::size_t>(corner[0])],
                        part.vertices[static_cast<std::size_t>(corner[1])],
                        part.vertices[static_cast<std::size_t>(corner[2])]))
            part.triangles.insert(part.triangles.end(), {corner[0], corner[1], corner[2], face.word});
        largestPartBytes_ = std::max(largestPartBytes_, part.CommandBytes());
    }
    // Points no triangle uses still reach the viewer's bounds, as those of a face sent whole do.
    bool holding = false;
    for (int i = 1; i <= face.pointCount; ++i) {
        if (cut.EverTaken(i - 1)) continue;
        if (Stopped()) return;
        const auto vertex = face.Vertex(i);
        if (!vertex) return;
        // The held bounds travel with the next part as two vertices.
        if (!holding && !PartHasRoomFor(batch, 2, 0)) flush();
        holding = true;
        batch.mesh.Hold(*vertex);
    }
    // A cached batch would not carry the bounds.
    if (holding) batch.keep = false;
}

void SkpImporter::FlushPart(PlacementBatch& batch) {
    FaceBatch& part = batch.part;
    if (part.vertices.empty()) return;
    if (part.triangles.empty()) {
        // Kept as bounds only: the batch would not be whole in the cache.
        batch.mesh.Hold(part);
        CountWork(part.vertices.size());
        batch.keep = false;
    } else {
        SendPart(part, batch.mesh);
        if (batch.keep && cachedBytes_ + batch.sentBytes + part.HostBytes() <= kBatchCacheBytes) {
            batch.sentBytes += part.HostBytes();
            batch.sent.push_back(std::move(part));
            part = FaceBatch();
            return;
        }
        // Too large to keep: further placements build it again.
        batch.keep = false;
        batch.sent = {};
    }
    // The next part takes the same memory: fresh memory would be faulted in anew.
    part.vertices.clear();
    part.triangles.clear();
}

void SkpImporter::SendBatch(const std::vector<FaceBatch>& parts, InheritanceManager& manager, bool billboard) {
    PlacementMesh mesh(ipc_, manager.CurrentTransform(), billboard, meshVertexLimit_, sendBuffer_);
    for (const FaceBatch& part : parts) {
        if (Stopped()) break;
        SendPart(part, mesh);
    }
    mesh.End(stopped_);
}

void SkpImporter::SendPart(const FaceBatch& part, PlacementMesh& mesh) {
    mesh.Send(part);
    sentTriangles_ += part.TriangleCount();
    SendProgress();
    CountWork(static_cast<std::uint64_t>(part.TriangleCount()));
}

void SkpImporter::ExportBillboards(const IEntities* container, InheritanceManager& manager) {
    ForEachChild(
        container, manager,
        [&](const IComponentInstance&, const IComponentDefinition& definition) {
            if (FactsOf(definition).facesCamera)
                ExportComponent(definition.Entities(), manager, true, nullptr);
            else
                ExportBillboards(definition.Entities(), manager);
        },
        [&](const IGroup& group) { ExportBillboards(group.Entities(), manager); },
        [&](const void* key, const IComponentDefinition* definition) {
            return (definition && FactsOf(*definition).facesCamera) || HoldsInside(key, &InsideFigures::billboards);
        });
}

}  // namespace vl
