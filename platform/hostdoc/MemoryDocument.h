/*
 * Declares the plain objects behind each host interface: public fields that DocumentBuilder fills,
 * overrides that answer straight from those fields, and failing flags that turn chosen requests
 * into null or empty answers. MemDocument holds every layer, material, definition, group, instance
 * and face through unique_ptr vectors, while MemCollection and MemEntities hold raw pointers into
 * that storage, valid only while the owning vector keeps the object. Faces, instances and groups
 * embed their drawing element and attributes; a drawing element points at its material, layer and
 * placed contents without owning them. The bounds point of an instance or group comes from
 * MemEntities::BoundsCentre through the element's placed pointer.
 */
#pragma once
// An in-memory host document: plain objects behind the host document
// interfaces, filled by DocumentBuilder. The document owns every object.
// Objects can be told to fail (answer null or an empty optional) so that tests
// show how the importer copes with a failing host. Not thread-safe: the host's
// thread alone builds and reads it.

#include "platform/hostdoc/HostDocument.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vl::hostdoc {

using namespace vl::host;

// Impl pointers convert to the interface type on return; any index outside 0 to Count-1 answers
// null rather than reading past the vector.
template <typename Interface, typename Impl>
class MemCollection final : public ICollection<Interface> {
public:
    int Count() const override { return static_cast<int>(items.size()); }
    const Interface* Item(int index) const override {
        return index >= 0 && index < Count() ? items[static_cast<std::size_t>(index)] : nullptr;
    }
    std::vector<Impl*> items;  // owned by the document
};

// Name and entries are public so the builder and tests read and write them directly; Set keeps
// keys unique.
class MemDictionary final : public IAttributeDictionary {
public:
    std::string Name() const override { return name; }
    int Count() const override { return static_cast<int>(entries.size()); }
    bool Entry(int index, std::string& key, HostValue& value) const override;
    void Set(const std::string& key, HostValue value);

    std::string name;
    std::vector<std::pair<std::string, HostValue>> entries;
    // How many entries were read (tests).
    mutable long long entriesRead = 0;
};

// Dictionaries of one entity.
class MemAttributes {
public:
    MemDictionary& Dictionary(const std::string& name);
    // An entity whose dictionaries were never asked for answers null, as IEntity allows for an
    // entity with none.
    const IAttributeDictionaries* Get() const { return dictionaries_.Count() ? &dictionaries_ : nullptr; }

private:
    // owned_ holds each dictionary; the collection lists the same objects in creation order for
    // the importer.
    std::vector<std::unique_ptr<MemDictionary>> owned_;
    MemCollection<IAttributeDictionary, MemDictionary> dictionaries_;
};

class MemLayer final : public ILayer {
public:
    // A layer's visibility has no failing flag and always answers.
    std::optional<int> Visibility() const override { return visible ? 1 : 0; }
    std::string name;
    bool visible = true;
};

// One object is both the options manager and its rendering options provider.
class MemOptions final : public IOptionsProvider, public IOptionsManager {
public:
    std::optional<HostValue> Value(const std::string& key) const override;
    const IOptionsProvider* Provider(const std::string& name) const override;
    // Option values by key; a missing key answers an empty optional, not an empty HostValue.
    std::map<std::string, HostValue> values;
};

class MemTexture final : public ITexture {
public:
    // The name is always given, even when empty.
    std::optional<std::string> FileName() const override { return fileName; }
    std::string fileName;
};

class MemMaterial final : public IMaterial {
public:
    const IAttributeDictionaries* AttributeDictionaries() const override { return attributes.Get(); }
    // Having a colour or an opacity means the optional is set, so HasColour and UsesOpacity can
    // never disagree with Colour and Opacity.
    bool HasColour() const override { return colour.has_value(); }
    bool HasTexture() const override { return texture != nullptr; }
    std::optional<std::int32_t> Colour() const override { return colour; }
    const ITexture* Texture() const override { return texture.get(); }
    std::optional<double> Opacity() const override { return opacity; }
    bool UsesOpacity() const override { return opacity.has_value(); }

    std::string name;
    std::optional<std::int32_t> colour;
    std::optional<double> opacity;
    // The material holds its texture; null means no texture.
    std::unique_ptr<MemTexture> texture;
    MemAttributes attributes;
};

class MemEntities;

class MemDrawingElement final : public IDrawingElement {
public:
    std::optional<int> Visibility() const override;
    bool HasMaterial() const override { return material != nullptr; }
    const IMaterial* Material() const override { return material; }
    const ILayer* Layer() const override { return layer; }
    std::optional<Point3> BoundsPoint() const override;

    bool visible = true;
    // Makes Visibility and BoundsPoint fail; material and layer still answer.
    bool failing = false;          // every request fails
    const MemMaterial* material = nullptr;
    const MemLayer* layer = nullptr;
    // Null for a face's element, whose bounds point is then the origin.
    const MemEntities* placed = nullptr;  // what the element places (bounds centre)
};

class MemMesh final : public IPolygonMesh {
public:
    // Corners past the last full group of three are not counted as a polygon.
    int PolygonCount() const override { return static_cast<int>(corners.size() / 3); }
    int PointCount() const override { return static_cast<int>(points.size()); }
    std::optional<Point3> Point(int i) const override { return At(points, i); }
    std::optional<Point3> Normal(int i) const override { return At(normals, i); }
    std::optional<Point3> FrontUV(int i) const override { return At(frontUVs, i); }
    std::optional<Point3> BackUV(int i) const override { return At(backUVs, i); }
    std::optional<int> Corner(int polygon, int corner) const override;

    // Point i is points[i - 1]; normals and UV vectors are either empty or read by the same index,
    // with UVs in x and y.
    std::vector<Point3> points, normals, frontUVs, backUVs;
    std::vector<int> corners;  // three signed 1-based indices per polygon

private:
    static std::optional<Point3> At(const std::vector<Point3>& v, int i);
};

// Carries no data: only its address is handed to PolygonMesh.
class MemTextureCoordinates final : public ITextureCoordinates {};

class MemFace final : public IFace {
public:
    const IAttributeDictionaries* AttributeDictionaries() const override { return attributes.Get(); }
    // The element is embedded, so the pointer lives as long as the face.
    const IDrawingElement* DrawingElement() const override { return &element; }
    bool FrontMaterial(const IMaterial*& material) const override;
    bool BackMaterial(const IMaterial*& material) const override;
    const ITextureCoordinates* TextureCoordinates(bool frontTextured, bool backTextured, const ITextureWriter2* writer,
                                                  TextureHandle frontHandle) const override;
    const IPolygonMesh* PolygonMesh(int flags, const ITextureCoordinates* uvs) const override;

    MemDrawingElement element;
    const MemMaterial* front = nullptr;
    const MemMaterial* back = nullptr;
    MemMesh mesh;
    MemTextureCoordinates uvs;
    // Fails the front and back material requests together.
    bool failingMaterials = false;
    // Fails both TextureCoordinates and PolygonMesh.
    bool failingMesh = false;
    // Its texture is distorted on it: its sides need images of their own.
    bool ownTextureMapping = false;
    MemAttributes attributes;
};

class MemGroup;
class MemInstance;

// Lists faces, groups and instances whose storage is in MemDocument; BoundsCentre reads only the
// faces list.
class MemEntities final : public IEntities {
public:
    const ICollection<IFace>* Faces() const override { return &faces; }
    const ICollection<IGroup>* Groups() const override { return &groups; }
    const ICollection<IComponentInstance>* ComponentInstances() const override { return &instances; }
    // Centre of the bounding box of every face point inside, in this frame.
    Point3 BoundsCentre() const;

    MemCollection<IFace, MemFace> faces;
    MemCollection<IGroup, MemGroup> groups;
    MemCollection<IComponentInstance, MemInstance> instances;
};

class MemDefinition final : public IComponentDefinition {
public:
    const IAttributeDictionaries* AttributeDictionaries() const override { return attributes.Get(); }
    std::string Name() const override { return name; }
    const IEntities* Entities() const override { return &entities; }
    int BehaviourCount() const override { return static_cast<int>(behaviours.size()); }
    bool Behaviour(int index, std::string& name, HostValue& value) const override;

    std::string name;
    MemEntities entities;
    std::vector<std::pair<std::string, HostValue>> behaviours;
    MemAttributes attributes;
};

class MemInstance final : public IComponentInstance {
public:
    const IAttributeDictionaries* AttributeDictionaries() const override { return attributes.Get(); }
    // failingDefinition answers null even when a definition is set.
    const IComponentDefinition* Definition() const override { return failingDefinition ? nullptr : definition; }
    // An unset transform is the failure answer for the transform request; the same holds for
    // groups.
    std::optional<Transform> InstanceTransform() const override { return transform; }
    const IDrawingElement* DrawingElement() const override { return &element; }

    const MemDefinition* definition = nullptr;
    std::optional<Transform> transform;
    MemDrawingElement element;
    bool failingDefinition = false;
    MemAttributes attributes;
};

class MemGroup final : public IGroup {
public:
    const IAttributeDictionaries* AttributeDictionaries() const override { return attributes.Get(); }
    std::optional<Transform> GroupTransform() const override { return transform; }
    const IEntities* Entities() const override { return &entities; }
    const IDrawingElement* DrawingElement() const override { return &element; }

    std::optional<Transform> transform;
    MemEntities entities;
    MemDrawingElement element;
    MemAttributes attributes;
};

class MemTextureWriter2 final : public ITextureWriter2 {};

// Hands out one handle per texture image: per material, except on a face whose
// texture is distorted, whose sides get handles of their own. Writes the image
// of a handle by copying its material's texture file.
class MemTextureWriter final : public ITextureWriter {
public:
    TextureHandle RegisterFaceSide(const IFace* face, bool front) override;
    TextureHandle RegisterInstance(const IComponentInstance* instance) override;
    TextureHandle RegisterGroup(const IGroup* group) override;
    TextureHandle HandleOfFaceSide(const IFace* face, bool front) const override;
    TextureHandle HandleOfInstance(const IComponentInstance* instance) const override;
    TextureHandle HandleOfGroup(const IGroup* group) const override;
    // Copies the texture's file when it is a regular file of at most maxBytes, a
    // piece at a time; a target that exists already is not overwritten.
    bool WriteImage(TextureHandle handle, const std::string& path, std::uint64_t maxBytes,
                    const std::function<bool()>& stop) override;

    // How many images were written (tests).
    int writes = 0;

private:
    // Assigns or reuses a handle for key and remembers material at handle - 1 for WriteImage.
    TextureHandle Register(const void* key, const IMaterial* material);
    TextureHandle Find(const void* key) const;
    static const void* KeyOf(const IFace* face, bool front, const IMaterial* material);

    // Key to handle: a material's address, or a face address (offset for the back side) when the
    // face has its own mapping.
    std::map<const void*, TextureHandle> handles_;
    std::vector<const IMaterial*> materials_;  // by handle - 1
};

class MemDocument final : public IHostDocument {
public:
    MemDocument();
    // failingTextureWriter makes only TextureWriter fail; TextureWriter2 always answers.
    ITextureWriter* TextureWriter() override { return failingTextureWriter ? nullptr : &textureWriter; }
    const ITextureWriter2* TextureWriter2() override { return &textureWriter2; }
    const ICollection<ILayer>* Layers() const override { return &layers; }
    const IOptionsManager* OptionsManager() const override { return &options; }
    const IEntities* Entities() const override { return &entities; }

    // Items point into ownedLayers; the default layer is the first.
    MemCollection<ILayer, MemLayer> layers;
    MemOptions options;
    MemEntities entities;
    MemTextureWriter textureWriter;
    MemTextureWriter2 textureWriter2;
    bool failingTextureWriter = false;

    // Storage of every object.
    std::vector<std::unique_ptr<MemLayer>> ownedLayers;
    // Each vector holds its objects for the document's lifetime; collections and elements point
    // into them.
    std::vector<std::unique_ptr<MemMaterial>> materials;
    std::vector<std::unique_ptr<MemDefinition>> definitions;
    std::vector<std::unique_ptr<MemGroup>> groups;
    std::vector<std::unique_ptr<MemInstance>> instances;
    std::vector<std::unique_ptr<MemFace>> faces;
};

}  // namespace vl::hostdoc
