#pragma once
// The scene model's top: its nodes, cameras, lights, presets and overlays, the
// background colour and a bounding box kept outside the byte format. Built by the
// light-map run for one bake and dropped after it; nothing in the model is locked.
// List elements are never null (null additions are ignored).

#include "lightmap/kvz/BoundingBox.h"
#include "lightmap/kvz/Serializable.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vl::kvz {

class Camera;
class Light;
class Node;
class Overlay;
class Preset;

class Scene final : public Serializable {
public:
    Scene() = default;
    ~Scene() override;

    int typeId() const override { return kSceneTypeId; }
    void registerRefs(SerialWriter& writer) const override;
    void write(SerialWriter& writer) const override;
    void read(SerialReader& reader) override;

    // The root node, every node, then every overlay.
    void ReleaseGL();

    void AddNode(std::shared_ptr<Node> node);
    void SetCurrentCamera(std::shared_ptr<Camera> camera) { currentCamera_ = std::move(camera); }
    void AddCamera(std::shared_ptr<Camera> camera);
    void AddLight(std::shared_ptr<Light> light);
    void AddPreset(std::shared_ptr<Preset> preset);
    void SetRootNode(std::shared_ptr<Node> node) { rootNode_ = std::move(node); }
    void SetColour(const Eigen::Vector3f& colour) { colour_ = colour; }
    void SetName(const std::u16string& name) { name_ = name; }

    const std::vector<std::shared_ptr<Node>>& GetNodes() const { return nodes_; }
    // The light-map builder replaces a node it splits by the two halves.
    std::vector<std::shared_ptr<Node>>& Nodes() { return nodes_; }
    std::shared_ptr<Camera> GetCurrentCamera() const { return currentCamera_; }
    const std::vector<std::shared_ptr<Camera>>& GetCameras() const { return cameras_; }
    const std::vector<std::shared_ptr<Light>>& GetLights() const { return lights_; }
    const std::vector<std::shared_ptr<Preset>>& GetPresets() const { return presets_; }
    std::shared_ptr<Node> GetRootNode() const { return rootNode_; }
    const Eigen::Vector3f& GetColour() const { return colour_; }
    const BoundingBox& GetBounds() const { return bounds_; }
    const std::u16string& GetName() const { return name_; }

private:
    std::vector<std::shared_ptr<Node>> nodes_;
    std::vector<std::shared_ptr<Node>> secondNodes_;  // neither written nor numbered
    std::shared_ptr<Camera> currentCamera_;
    std::vector<std::shared_ptr<Camera>> cameras_;
    std::vector<std::shared_ptr<Light>> lights_;
    std::vector<std::shared_ptr<Preset>> presets_;
    Eigen::Vector3f colour_{214.0f / 255.0f, 251.0f / 255.0f, 1.0f};
    BoundingBox bounds_;
    std::shared_ptr<Node> rootNode_;
    std::int32_t unusedValues_[2] = {0, 0};  // carried through the byte format only
    std::vector<std::shared_ptr<Overlay>> overlays_;
    std::u16string name_;
};

}  // namespace vl::kvz
