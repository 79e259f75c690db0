/*
 * Saves a scene by numbering everything it reaches, checking that each numbered type has a
 * section, then writing the header, six sections in fixed order and finally the scene; loading
 * walks the same layout back. Each section holds the objects of one type in registration order, so
 * an object's index in the writer equals its position in the reader's table. Loading creates each
 * object, reads it and only then adds it, so references can only name objects already read. Any
 * bytes left unread after the scene make the load fail.
 */
#include "lightmap/kvz/SceneStream.h"

#include "lightmap/kvz/Camera.h"
#include "lightmap/kvz/DefaultMaterial.h"
#include "lightmap/kvz/LEMLight.h"
#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/Scene.h"
#include "lightmap/kvz/SerialError.h"
#include "lightmap/kvz/SerialReader.h"
#include "lightmap/kvz/SerialWriter.h"
#include "lightmap/kvz/Texture.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vl::kvz {

namespace {

// Every class refers only to classes of earlier sections.
constexpr std::array<int, 6> kSectionOrder = {kTextureTypeId, kDefaultMaterialTypeId, kObjectTypeId,
                                              kNodeTypeId,    kCameraTypeId,          kLEMLightTypeId};

// No object of any section is written in fewer bytes.
constexpr std::size_t kMinimumObjectBytes = 4;

// Called only with ids from kSectionOrder, so the default case stands for the light type.
std::shared_ptr<Serializable> NewObject(int typeId) {
    switch (typeId) {
        case kTextureTypeId: return std::make_shared<Texture>();
        case kDefaultMaterialTypeId: return std::make_shared<DefaultMaterial>();
        case kObjectTypeId: return std::make_shared<Object>();
        case kNodeTypeId: return std::make_shared<Node>();
        case kCameraTypeId: return std::make_shared<Camera>();
        default: return std::make_shared<LEMLight>();
    }
}

}  // namespace

std::vector<std::uint8_t> SaveScene(const Scene& scene) {
    SerialWriter writer;
    scene.registerRefs(writer);
    for (const int typeId : writer.registeredTypeIds()) {
        // Checking before any byte is written means an unsupported type yields an exception, not a
        // stream with its objects silently left out.
        if (std::find(kSectionOrder.begin(), kSectionOrder.end(), typeId) == kSectionOrder.end()) {
            throw SerialError("Scene stream: objects of type " + std::to_string(typeId) + " cannot be written.");
        }
    }
    writer.writeBytes(reinterpret_cast<const std::uint8_t*>(kSceneStreamMagic), sizeof kSceneStreamMagic);
    writer.writeInt32(kSceneStreamVersion);
    for (const int typeId : kSectionOrder) {
        const auto& objects = writer.registered(typeId);
        writer.writeInt32(typeId);
        // A type that nothing refers to still gets its section, with a count of 0, since the
        // reader expects all six sections in order.
        writer.writeCount(objects.size());
        for (const Serializable* object : objects) object->write(writer);
    }
    scene.write(writer);
    return writer.bytes();
}

std::shared_ptr<Scene> LoadScene(const std::uint8_t* data, std::size_t size) {
    SerialReader reader(data, size);
    std::uint8_t magic[sizeof kSceneStreamMagic] = {};
    if (size < sizeof magic) reader.fail("not a scene stream (too short for its header).");
    reader.readBytes(magic, sizeof magic);
    if (std::memcmp(magic, kSceneStreamMagic, sizeof magic) != 0) reader.fail("not a scene stream.");
    const std::int32_t version = reader.readInt32();
    if (version != kSceneStreamVersion) reader.fail("unsupported version " + std::to_string(version) + ".");
    for (const int typeId : kSectionOrder) {
        const std::int32_t sectionType = reader.readInt32();
        if (sectionType != typeId) {
            reader.fail("section of type " + std::to_string(sectionType) + " where type " + std::to_string(typeId) +
                        " belongs.");
        }
        // Every object takes at least 4 bytes, so with 40 bytes left a count of 11 fails before
        // any object is made.
        const std::size_t count = reader.readCount(kMinimumObjectBytes, "objects");
        for (std::size_t i = 0; i < count; ++i) {
            std::shared_ptr<Serializable> object = NewObject(typeId);
            object->read(reader);
            reader.add(std::move(object));
        }
    }
    auto scene = std::make_shared<Scene>();
    scene->read(reader);
    if (reader.remaining() != 0) reader.fail(std::to_string(reader.remaining()) + " bytes after the scene.");
    return scene;
}

}  // namespace vl::kvz
