/*
 * Keeps the scene's reference lists and turns them into the byte format and back. registerRefs
 * numbers every object the scene can reach, each before what it refers to. write then emits the
 * fields as references in a fixed order, and read takes them back in that same order. Adding null
 * is ignored, so the lists never hold null.
 */
#include "lightmap/kvz/Scene.h"

#include "lightmap/kvz/Camera.h"
#include "lightmap/kvz/Light.h"
#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Overlay.h"
#include "lightmap/kvz/Preset.h"
#include "lightmap/kvz/SerialReader.h"
#include "lightmap/kvz/SerialWriter.h"

namespace vl::kvz {

namespace {

template <typename T>
void Append(std::vector<std::shared_ptr<T>>& list, std::shared_ptr<T> element) {
    if (element) list.push_back(std::move(element));
}

// Numbers the object, then what it refers to.
void RegisterWithRefs(SerialWriter& writer, const Serializable& object) {
    // The writer numbers each object once per type id, so an object reached through several paths
    // keeps the index of its first registration.
    writer.registerRef(object);
    object.registerRefs(writer);
}

template <typename T>
void RegisterAll(SerialWriter& writer, const std::vector<std::shared_ptr<T>>& list) {
    for (const auto& element : list) RegisterWithRefs(writer, *element);
}

}  // namespace

Scene::~Scene() { ReleaseGL(); }

void Scene::AddNode(std::shared_ptr<Node> node) { Append(nodes_, std::move(node)); }
void Scene::AddCamera(std::shared_ptr<Camera> camera) { Append(cameras_, std::move(camera)); }
void Scene::AddLight(std::shared_ptr<Light> light) { Append(lights_, std::move(light)); }
void Scene::AddPreset(std::shared_ptr<Preset> preset) { Append(presets_, std::move(preset)); }

void Scene::ReleaseGL() {
    if (rootNode_) rootNode_->ReleaseGL();
    for (const auto& node : nodes_) node->ReleaseGL();
    for (const auto& overlay : overlays_) overlay->ReleaseGL();
}

void Scene::registerRefs(SerialWriter& writer) const {
    // Registration order sets each object's index within its type, and so the order of objects in
    // each section of the stream.
    RegisterAll(writer, nodes_);
    if (currentCamera_) RegisterWithRefs(writer, *currentCamera_);
    RegisterAll(writer, cameras_);
    RegisterAll(writer, lights_);
    RegisterAll(writer, presets_);
    if (rootNode_) RegisterWithRefs(writer, *rootNode_);
    RegisterAll(writer, overlays_);
}

void Scene::write(SerialWriter& writer) const {
    writer.writeRefList(nodes_);
    writer.writeRef(currentCamera_);
    writer.writeRefList(cameras_);
    writer.writeRefList(lights_);
    writer.writeRefList(presets_);
    writer.writeVec3(colour_);
    writer.writeRef(rootNode_);
    writer.writeInt32(unusedValues_[0]);
    writer.writeInt32(unusedValues_[1]);
    writer.writeRefList(overlays_);
    writer.writeString(name_);
}

void Scene::read(SerialReader& reader) {
    // Fields must be read in exactly the order write emits them. readRefList appends, so the lists
    // are expected to start empty, as they are on a new scene.
    reader.readRefList(nodes_);
    currentCamera_ = reader.readRef<Camera>();
    reader.readRefList(cameras_);
    reader.readRefList(lights_);
    reader.readRefList(presets_);
    colour_ = reader.readVec3();
    rootNode_ = reader.readRef<Node>();
    unusedValues_[0] = reader.readInt32();
    unusedValues_[1] = reader.readInt32();
    reader.readRefList(overlays_);
    name_ = reader.readString();
}

}  // namespace vl::kvz
