#pragma once
// Builds a MemoryDocument from plain numbers, naming each object it makes by an
// integer id (what the stand-in host's Ruby API hands around); all objects
// share one id space. Id 0 is the model itself (a container, as definitions and
// groups are); id kDefaultLayer is the default layer. A wrong id or a malformed argument throws
// std::invalid_argument and changes nothing.

#include "platform/hostdoc/MemoryDocument.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::hostdoc {

class DocumentBuilder {
public:
    static constexpr int kModel = 0;
    static constexpr int kDefaultLayer = 1;

    DocumentBuilder();

    const std::shared_ptr<MemDocument>& Document() const { return document_; }

    // Packed colours: red in the low byte.
    void SetFaceColours(std::int32_t front, std::int32_t back);
    int AddLayer(const std::string& name, bool visible);
    void SetLayerVisible(int layer, bool visible);

    int AddMaterial(const std::string& name);
    void SetMaterialColour(int material, std::int32_t packed);
    void SetMaterialOpacity(int material, double opacity);
    void SetMaterialTexture(int material, const std::string& fileName);

    int AddDefinition(const std::string& name);
    void SetBehaviour(int definition, const std::string& name, HostValue value);

    // transform: 16 numbers, rows of four, translation in the fourth row.
    int AddInstance(int container, int definition, const std::vector<double>& transform);
    int AddGroup(int container, const std::vector<double>& transform);

    // One face: points (x, y, z each), triangles (three 1-based point indices
    // each, a negative index marks a hidden edge), and per point optional
    // normals and front and back texture coordinates (u, v each; empty when
    // not given).
    int AddFace(int container, const std::vector<double>& points, const std::vector<int>& triangles,
                const std::vector<double>& normals, const std::vector<double>& frontUVs,
                const std::vector<double>& backUVs);
    // material 0 = none.
    void SetFaceMaterials(int face, int front, int back);
    // The face's texture is distorted: its sides get texture images of their own.
    void SetOwnTextureMapping(int face);

    // For instances, groups and faces.
    void SetMaterial(int entity, int material);
    void SetLayer(int entity, int layer);
    void SetVisible(int entity, bool visible);
    // For materials, definitions, instances, groups and faces.
    void SetAttribute(int entity, const std::string& dictionary, const std::string& key, HostValue value);

    // Makes an entity's host object fail its requests (tests): "element" (its
    // drawing element), "mesh" (a face's mesh), "materials" (a face's material
    // requests), "definition" (an instance's definition), "transform" (an
    // instance's or group's transform), "texture-writer" (entity 0: the document's).
    void MakeFail(int entity, const std::string& what);

private:
    enum class Kind { Model, Layer, Material, Definition, Group, Instance, Face };
    struct Entry {
        Kind kind;
        void* object;
    };

    int Add(Kind kind, void* object);
    Entry& At(int id, std::initializer_list<Kind> kinds, const char* what);
    MemEntities& Container(int id);
    MemDrawingElement& Element(int entity);
    const MemMaterial* MaterialOrNull(int id);

    std::shared_ptr<MemDocument> document_;
    std::vector<Entry> entries_;
};

}  // namespace vl::hostdoc
