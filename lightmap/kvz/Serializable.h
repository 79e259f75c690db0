#pragma once
// The root of the scene model: every class writes itself to the byte format and
// reads itself back. References between objects go out as (type id, index) pairs;
// registerRefs numbers what an object refers to before anything is written.
//
// Class map of the model (lightmap/kvz/, one class per file):
//   Scene -> Node -> Object -> Renderable -> Material (DefaultMaterial) -> Texture
//   Scene -> Camera, Light (LEMLight), Overlay, Preset
//   SerialWriter / SerialReader: the primitives and the reference tables;
//   SceneStream: a whole scene as one stream.

namespace vl::kvz {

class SerialWriter;
class SerialReader;

// The type ids of the byte format; 0 stands for a null reference.
enum TypeId : int {
    kNullTypeId = 0,
    kSceneTypeId = 1,
    kCameraTypeId = 2,
    kObjectTypeId = 6,
    kTextureTypeId = 7,
    kNodeTypeId = 8,
    kDefaultMaterialTypeId = 9,
    kLEMLightTypeId = 16,
};

class Serializable {
public:
    virtual ~Serializable() = default;
    virtual int typeId() const = 0;
    // Registers every object this one refers to, depth first; never itself.
    virtual void registerRefs(SerialWriter& writer) const = 0;
    virtual void write(SerialWriter& writer) const = 0;
    virtual void read(SerialReader& reader) = 0;

protected:
    Serializable() = default;
    Serializable(const Serializable&) = delete;
    Serializable& operator=(const Serializable&) = delete;
};

}  // namespace vl::kvz
