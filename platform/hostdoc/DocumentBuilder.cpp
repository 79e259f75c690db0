/*
 * Builds an in-memory host document for callers that name everything by integer ids. Each Add call
 * puts the new object in one of the document's owning lists and records its kind and an untyped
 * pointer in entries_, whose index is the returned id. At checks an id's range and kind before any
 * cast and throws invalid_argument otherwise. New instances, groups and faces start on the first
 * owned layer; MakeFail marks chosen objects with failing flags.
 */
#include "platform/hostdoc/DocumentBuilder.h"

#include <algorithm>
#include <cmath>

namespace vl::hostdoc {
namespace {

std::invalid_argument Bad(const std::string& what) { return std::invalid_argument(what); }

// Exactly 16 numbers, copied in the order given; any other count throws, naming it.
Transform ToTransform(const std::vector<double>& v) {
    if (v.size() != 16) throw Bad("a transform has 16 numbers, not " + std::to_string(v.size()));
    Transform t{};
    std::copy(v.begin(), v.end(), t.begin());
    return t;
}

// Turns flat numbers into count points, stride numbers each; with stride 2 the z is 0. An empty
// list gives no points so the caller can fill defaults, otherwise the length must be count times
// stride. Example: count 2, stride 2 takes {1,2,3,4} to (1,2,0) and (3,4,0).
std::vector<Point3> Triples(const std::vector<double>& v, std::size_t count, int stride, const char* what) {
    if (v.empty()) return {};
    if (v.size() != count * static_cast<std::size_t>(stride))
        throw Bad(std::string(what) + ": " + std::to_string(stride) + " numbers per point expected");
    std::vector<Point3> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double* p = &v[i * static_cast<std::size_t>(stride)];
        out[i] = {p[0], p[1], stride > 2 ? p[2] : 0.0};
    }
    return out;
}

}  // namespace

// Registers the model's entity list as id 0 and the first owned layer as id 1, in that order, so
// callers can use both ids at once.
DocumentBuilder::DocumentBuilder() : document_(std::make_shared<MemDocument>()) {
    entries_.push_back({Kind::Model, &document_->entities});
    entries_.push_back({Kind::Layer, document_->ownedLayers.front().get()});
}

// Ids are positions in entries_, given out in order; nothing removes an entry, so an id keeps
// naming its object.
int DocumentBuilder::Add(Kind kind, void* object) {
    entries_.push_back({kind, object});
    return static_cast<int>(entries_.size()) - 1;
}

// Range is checked before kind; what names the expected kinds in the message, as in "object 7 is
// not a layer".
DocumentBuilder::Entry& DocumentBuilder::At(int id, std::initializer_list<Kind> kinds, const char* what) {
    if (id < 0 || id >= static_cast<int>(entries_.size())) throw Bad("no object with id " + std::to_string(id));
    Entry& e = entries_[static_cast<std::size_t>(id)];
    if (std::find(kinds.begin(), kinds.end(), e.kind) == kinds.end())
        throw Bad("object " + std::to_string(id) + " is not " + what);
    return e;
}

// The model's entry points straight at an entity list, while a definition or group holds its list
// inside, so the pointer is cast by kind.
MemEntities& DocumentBuilder::Container(int id) {
    Entry& e = At(id, {Kind::Model, Kind::Definition, Kind::Group}, "a container");
    switch (e.kind) {
    case Kind::Definition: return static_cast<MemDefinition*>(e.object)->entities;
    case Kind::Group: return static_cast<MemGroup*>(e.object)->entities;
    default: return *static_cast<MemEntities*>(e.object);
    }
}

// Each of the three kinds holds a drawing element, so one lookup serves every element setter.
MemDrawingElement& DocumentBuilder::Element(int entity) {
    Entry& e = At(entity, {Kind::Instance, Kind::Group, Kind::Face}, "an instance, a group or a face");
    switch (e.kind) {
    case Kind::Instance: return static_cast<MemInstance*>(e.object)->element;
    case Kind::Group: return static_cast<MemGroup*>(e.object)->element;
    default: return static_cast<MemFace*>(e.object)->element;
    }
}

// Id 0 is always the model's entry, so it can never name a material and is free to mean none.
const MemMaterial* DocumentBuilder::MaterialOrNull(int id) {
    if (id == 0) return nullptr;
    return static_cast<MemMaterial*>(At(id, {Kind::Material}, "a material").object);
}

void DocumentBuilder::SetFaceColours(std::int32_t front, std::int32_t back) {
    document_->options.values["FaceFrontColor"] = HostValue(front);
    document_->options.values["FaceBackColor"] = HostValue(back);
}

// The document owns the layer and its layer list holds the raw pointer, which stays valid because
// growing ownedLayers moves the unique_ptrs, not the layers.
int DocumentBuilder::AddLayer(const std::string& name, bool visible) {
    auto layer = std::make_unique<MemLayer>();
    layer->name = name;
    layer->visible = visible;
    MemLayer* raw = layer.get();
    document_->ownedLayers.push_back(std::move(layer));
    document_->layers.items.push_back(raw);
    return Add(Kind::Layer, raw);
}

void DocumentBuilder::SetLayerVisible(int layer, bool visible) {
    static_cast<MemLayer*>(At(layer, {Kind::Layer}, "a layer").object)->visible = visible;
}

int DocumentBuilder::AddMaterial(const std::string& name) {
    auto material = std::make_unique<MemMaterial>();
    material->name = name;
    MemMaterial* raw = material.get();
    document_->materials.push_back(std::move(material));
    return Add(Kind::Material, raw);
}

void DocumentBuilder::SetMaterialColour(int material, std::int32_t packed) {
    static_cast<MemMaterial*>(At(material, {Kind::Material}, "a material").object)->colour = packed;
}

void DocumentBuilder::SetMaterialOpacity(int material, double opacity) {
    static_cast<MemMaterial*>(At(material, {Kind::Material}, "a material").object)->opacity = opacity;
}

void DocumentBuilder::SetMaterialTexture(int material, const std::string& fileName) {
    auto* m = static_cast<MemMaterial*>(At(material, {Kind::Material}, "a material").object);
    m->texture = std::make_unique<MemTexture>();
    m->texture->fileName = fileName;
}

int DocumentBuilder::AddDefinition(const std::string& name) {
    auto definition = std::make_unique<MemDefinition>();
    definition->name = name;
    MemDefinition* raw = definition.get();
    document_->definitions.push_back(std::move(definition));
    return Add(Kind::Definition, raw);
}

// Behaviours are name and value pairs: a known name gets the new value in place, a new one is
// appended, so names stay unique and keep their first position.
void DocumentBuilder::SetBehaviour(int definition, const std::string& name, HostValue value) {
    auto* d = static_cast<MemDefinition*>(At(definition, {Kind::Definition}, "a definition").object);
    for (auto& [n, v] : d->behaviours) {
        if (n == name) {
            v = std::move(value);
            return;
        }
    }
    d->behaviours.emplace_back(name, std::move(value));
}

// Refuses only putting an instance into the entity list of the very definition it places.
int DocumentBuilder::AddInstance(int container, int definition, const std::vector<double>& transform) {
    MemEntities& into = Container(container);
    auto* d = static_cast<MemDefinition*>(At(definition, {Kind::Definition}, "a definition").object);
    if (&d->entities == &into) throw Bad("a definition cannot hold an instance of itself");
    auto instance = std::make_unique<MemInstance>();
    instance->definition = d;
    instance->transform = ToTransform(transform);
    instance->element.layer = document_->ownedLayers.front().get();
    // The element places the definition's own entities, shared by every instance of it.
    instance->element.placed = &d->entities;
    MemInstance* raw = instance.get();
    document_->instances.push_back(std::move(instance));
    into.instances.items.push_back(raw);
    return Add(Kind::Instance, raw);
}

// A group owns its entities, so its element places that list.
int DocumentBuilder::AddGroup(int container, const std::vector<double>& transform) {
    MemEntities& into = Container(container);
    auto group = std::make_unique<MemGroup>();
    group->transform = ToTransform(transform);
    group->element.layer = document_->ownedLayers.front().get();
    group->element.placed = &group->entities;
    MemGroup* raw = group.get();
    document_->groups.push_back(std::move(group));
    into.groups.items.push_back(raw);
    return Add(Kind::Group, raw);
}

// Points must be x, y, z triples; normals and both UV lists may be empty and are then filled:
// normals with one plane normal, front UVs with zeros, back UVs with the front's.
int DocumentBuilder::AddFace(int container, const std::vector<double>& points, const std::vector<int>& triangles,
                             const std::vector<double>& normals, const std::vector<double>& frontUVs,
                             const std::vector<double>& backUVs) {
    MemEntities& into = Container(container);
    if (points.size() % 3 != 0 || points.empty()) throw Bad("a face's points are x, y, z triples");
    if (triangles.size() % 3 != 0) throw Bad("a face's triangles are index triples");
    const std::size_t count = points.size() / 3;
    auto face = std::make_unique<MemFace>();
    face->mesh.points = Triples(points, count, 3, "points");
    face->mesh.normals = Triples(normals, count, 3, "normals");
    face->mesh.frontUVs = Triples(frontUVs, count, 2, "front texture coordinates");
    face->mesh.backUVs = Triples(backUVs, count, 2, "back texture coordinates");
    face->mesh.corners = triangles;
    if (face->mesh.normals.empty()) {
        // The plane's normal from the first triangle that has one.
        Point3 n{};
        const auto& p = face->mesh.points;
        // Corners are 1-based and the sign is dropped by abs; a triangle naming 0 or a point past
        // count is skipped. Example: corners 1, 2, 3 over (0,0,0), (1,0,0), (0,1,0) give
        // u=(1,0,0), v=(0,1,0) and n=(0,0,1), length 1.
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
            const auto at = [&](int i) { return p.at(static_cast<std::size_t>(std::abs(i) - 1)); };
            if (std::abs(triangles[t]) < 1 || std::abs(triangles[t + 1]) < 1 || std::abs(triangles[t + 2]) < 1 ||
                static_cast<std::size_t>(std::max({std::abs(triangles[t]), std::abs(triangles[t + 1]),
                                                    std::abs(triangles[t + 2])})) > count)
                continue;
            const Point3 a = at(triangles[t]), b = at(triangles[t + 1]), c = at(triangles[t + 2]);
            const Point3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
            n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            const double l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // A triangle without area has length 0 and the next is tried; if none has area, n ends
            // zero and so does every normal.
            if (l > 0) {
                n = {n.x / l, n.y / l, n.z / l};
                break;
            }
        }
        face->mesh.normals.assign(count, n);
    }
    if (face->mesh.frontUVs.empty()) face->mesh.frontUVs.assign(count, Point3{});
    // Runs after the front's defaults, so an empty back list copies a filled front list.
    if (face->mesh.backUVs.empty()) face->mesh.backUVs = face->mesh.frontUVs;
    face->element.layer = document_->ownedLayers.front().get();
    MemFace* raw = face.get();
    document_->faces.push_back(std::move(face));
    into.faces.items.push_back(raw);
    return Add(Kind::Face, raw);
}

// Both ids are resolved before either side is set, so a bad back id throws with the face
// unchanged; 0 clears a side.
void DocumentBuilder::SetFaceMaterials(int face, int front, int back) {
    auto* f = static_cast<MemFace*>(At(face, {Kind::Face}, "a face").object);
    const MemMaterial* frontMaterial = MaterialOrNull(front);
    const MemMaterial* backMaterial = MaterialOrNull(back);
    f->front = frontMaterial;
    f->back = backMaterial;
}

void DocumentBuilder::SetOwnTextureMapping(int face) {
    static_cast<MemFace*>(At(face, {Kind::Face}, "a face").object)->ownTextureMapping = true;
}

// Material id 0 clears the material; the material id is checked before the entity's.
void DocumentBuilder::SetMaterial(int entity, int material) {
    const MemMaterial* m = MaterialOrNull(material);
    Element(entity).material = m;
}

void DocumentBuilder::SetLayer(int entity, int layer) {
    const auto* l = static_cast<MemLayer*>(At(layer, {Kind::Layer}, "a layer").object);
    Element(entity).layer = l;
}

void DocumentBuilder::SetVisible(int entity, bool visible) { Element(entity).visible = visible; }

// Materials and definitions carry attributes but no drawing element, so the kinds are checked here
// rather than through Element.
void DocumentBuilder::SetAttribute(int entity, const std::string& dictionary, const std::string& key, HostValue value) {
    Entry& e = At(entity, {Kind::Material, Kind::Definition, Kind::Instance, Kind::Group, Kind::Face},
                  "an entity with attributes");
    MemAttributes* attributes = nullptr;
    switch (e.kind) {
    case Kind::Material: attributes = &static_cast<MemMaterial*>(e.object)->attributes; break;
    case Kind::Definition: attributes = &static_cast<MemDefinition*>(e.object)->attributes; break;
    case Kind::Instance: attributes = &static_cast<MemInstance*>(e.object)->attributes; break;
    case Kind::Group: attributes = &static_cast<MemGroup*>(e.object)->attributes; break;
    default: attributes = &static_cast<MemFace*>(e.object)->attributes; break;
    }
    attributes->Dictionary(dictionary).Set(key, std::move(value));
}

// Each name sets one flag on one kind of object. texture-writer counts only with the model's id;
// with another id it falls through every later test to the unknown-failure throw.
void DocumentBuilder::MakeFail(int entity, const std::string& what) {
    if (what == "texture-writer" && entity == kModel) {
        document_->failingTextureWriter = true;
    } else if (what == "element") {
        Element(entity).failing = true;
    } else if (what == "mesh") {
        static_cast<MemFace*>(At(entity, {Kind::Face}, "a face").object)->failingMesh = true;
    } else if (what == "materials") {
        static_cast<MemFace*>(At(entity, {Kind::Face}, "a face").object)->failingMaterials = true;
    } else if (what == "definition") {
        static_cast<MemInstance*>(At(entity, {Kind::Instance}, "an instance").object)->failingDefinition = true;
    } else if (what == "transform") {
        Entry& e = At(entity, {Kind::Instance, Kind::Group}, "an instance or a group");
        if (e.kind == Kind::Instance)
            static_cast<MemInstance*>(e.object)->transform.reset();
        else
            static_cast<MemGroup*>(e.object)->transform.reset();
    } else {
        throw Bad("unknown failure " + what);
    }
}

}  // namespace vl::hostdoc
