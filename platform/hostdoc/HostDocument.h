#pragma once
// The host document as the importer reads it: abstract interfaces, one per kind
// of host object, each with only the operations the importer uses. The host
// owns every object; pointers stay valid while the document lives. A null
// pointer or an empty optional is the host's failure answer, and the importer
// checks every one of them. Collection items count from 0, mesh points and
// polygons from 1. Texts are UTF-8.
//
// The host's API: the host provides it (here MemoryDocument, beside it), the
// extension's importer (extension/SkpImporter) reads it.
//
// A handle (TextureHandle) names one textured entity or face side for the
// texture writer; registering and asking give the same handle.

#include "platform/hostdoc/HostValue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vl::host {

using TextureHandle = std::int32_t;

struct Point3 {
    double x = 0, y = 0, z = 0;
};

// 16 doubles: rows of four, points as row vectors, translation in the fourth row.
using Transform = std::array<double, 16>;

template <typename T>
class ICollection {
public:
    virtual ~ICollection() = default;
    virtual int Count() const = 0;
    virtual const T* Item(int index) const = 0;
};

class IAttributeDictionary {
public:
    virtual ~IAttributeDictionary() = default;
    virtual std::string Name() const = 0;
    virtual int Count() const = 0;
    // Entry index (0-based): false when there is none.
    virtual bool Entry(int index, std::string& key, HostValue& value) const = 0;
};

using IAttributeDictionaries = ICollection<IAttributeDictionary>;

// What every entity that carries attribute dictionaries answers.
class IEntity {
public:
    virtual ~IEntity() = default;
    // Null when the entity has no dictionaries.
    virtual const IAttributeDictionaries* AttributeDictionaries() const = 0;
};

class ILayer {
public:
    virtual ~ILayer() = default;
    // 0 = hidden.
    virtual std::optional<int> Visibility() const = 0;
};

class IOptionsProvider {
public:
    virtual ~IOptionsProvider() = default;
    virtual std::optional<HostValue> Value(const std::string& key) const = 0;
};

class IOptionsManager {
public:
    virtual ~IOptionsManager() = default;
    virtual const IOptionsProvider* Provider(const std::string& name) const = 0;
};

class ITexture {
public:
    virtual ~ITexture() = default;
    virtual std::optional<std::string> FileName() const = 0;
};

class IMaterial : public IEntity {
public:
    virtual bool HasColour() const = 0;
    virtual bool HasTexture() const = 0;
    // Red in the low byte, then green, then blue.
    virtual std::optional<std::int32_t> Colour() const = 0;
    virtual const ITexture* Texture() const = 0;
    virtual std::optional<double> Opacity() const = 0;
    virtual bool UsesOpacity() const = 0;
};

class IDrawingElement {
public:
    virtual ~IDrawingElement() = default;
    // Greater than 0 = visible.
    virtual std::optional<int> Visibility() const = 0;
    virtual bool HasMaterial() const = 0;
    virtual const IMaterial* Material() const = 0;
    // Null when the element has no layer of its own.
    virtual const ILayer* Layer() const = 0;
    // The point of the element's bounds, in the coordinates of what it places
    // (a definition's own frame for an instance).
    virtual std::optional<Point3> BoundsPoint() const = 0;
};

class IPolygonMesh {
public:
    virtual ~IPolygonMesh() = default;
    virtual int PolygonCount() const = 0;
    virtual int PointCount() const = 0;
    // i = 1 .. PointCount.
    virtual std::optional<Point3> Point(int i) const = 0;
    virtual std::optional<Point3> Normal(int i) const = 0;
    virtual std::optional<Point3> FrontUV(int i) const = 0;
    virtual std::optional<Point3> BackUV(int i) const = 0;
    // polygon = 1 .. PolygonCount, corner = 1 .. 3; a 1-based point index whose
    // sign marks a hidden edge.
    virtual std::optional<int> Corner(int polygon, int corner) const = 0;
};

// Mesh request flags.
inline constexpr int kMeshFrontUV = 1;
inline constexpr int kMeshBackUV = 2;
inline constexpr int kMeshNormals = 4;

// Passed through to faces only.
class ITextureWriter2 {
public:
    virtual ~ITextureWriter2() = default;
};

class ITextureCoordinates {
public:
    virtual ~ITextureCoordinates() = default;
};

class IFace : public IEntity {
public:
    virtual const IDrawingElement* DrawingElement() const = 0;
    // false when the request fails; a face without a material on that side
    // succeeds with null.
    virtual bool FrontMaterial(const IMaterial*& material) const = 0;
    virtual bool BackMaterial(const IMaterial*& material) const = 0;
    virtual const ITextureCoordinates* TextureCoordinates(bool frontTextured, bool backTextured,
                                                          const ITextureWriter2* writer,
                                                          TextureHandle frontHandle) const = 0;
    // uvs null: no texture coordinates.
    virtual const IPolygonMesh* PolygonMesh(int flags, const ITextureCoordinates* uvs) const = 0;
};

class IComponentDefinition;
class IGroup;
class IComponentInstance;

class IEntities {
public:
    virtual ~IEntities() = default;
    virtual const ICollection<IFace>* Faces() const = 0;
    virtual const ICollection<IGroup>* Groups() const = 0;
    virtual const ICollection<IComponentInstance>* ComponentInstances() const = 0;
};

class IComponentDefinition : public IEntity {
public:
    // What the user calls it, for messages; may be empty.
    virtual std::string Name() const = 0;
    virtual const IEntities* Entities() const = 0;
    virtual int BehaviourCount() const = 0;
    // Behaviour property index (0-based): false when there is none.
    virtual bool Behaviour(int index, std::string& name, HostValue& value) const = 0;
};

class IComponentInstance : public IEntity {
public:
    virtual const IComponentDefinition* Definition() const = 0;
    virtual std::optional<Transform> InstanceTransform() const = 0;
    virtual const IDrawingElement* DrawingElement() const = 0;
};

class IGroup : public IEntity {
public:
    virtual std::optional<Transform> GroupTransform() const = 0;
    virtual const IEntities* Entities() const = 0;
    virtual const IDrawingElement* DrawingElement() const = 0;
};

class ITextureWriter {
public:
    virtual ~ITextureWriter() = default;
    // 0 when the entity or side cannot be registered.
    virtual TextureHandle RegisterFaceSide(const IFace* face, bool front) = 0;
    virtual TextureHandle RegisterInstance(const IComponentInstance* instance) = 0;
    virtual TextureHandle RegisterGroup(const IGroup* group) = 0;
    virtual TextureHandle HandleOfFaceSide(const IFace* face, bool front) const = 0;
    virtual TextureHandle HandleOfInstance(const IComponentInstance* instance) const = 0;
    virtual TextureHandle HandleOfGroup(const IGroup* group) const = 0;
    // Writes the image of handle's texture to path; false when nothing was written:
    // also when the file would be larger than maxBytes, or when stop, asked between
    // pieces of the file, says true (nothing is left at path then).
    virtual bool WriteImage(TextureHandle handle, const std::string& path, std::uint64_t maxBytes,
                            const std::function<bool()>& stop) = 0;
};

class IHostDocument {
public:
    virtual ~IHostDocument() = default;
    virtual ITextureWriter* TextureWriter() = 0;
    virtual const ITextureWriter2* TextureWriter2() = 0;
    virtual const ICollection<ILayer>* Layers() const = 0;
    virtual const IOptionsManager* OptionsManager() const = 0;
    virtual const IEntities* Entities() const = 0;
};

}  // namespace vl::host
