#pragma once
// A placement of one object in the scene: its 4 x 4 matrix, its baked light map
// and, per part of the object, one light-map record per vertex.

#include "lightmap/kvz/Serializable.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vl::kvz {

class Object;
class Texture;

struct NodeUVRecord {
    Eigen::Vector3f colour = Eigen::Vector3f::Zero();
    float u = 0.0f;
    float v = 0.0f;
};

class Node final : public Serializable {
public:
    // The bake leaves out nodes with this flag set.
    static constexpr std::int32_t kSkipBakeFlag = 4;

    // origin is the node itself until a split sets it.
    Node();
    ~Node() override;

    int typeId() const override { return kNodeTypeId; }
    void registerRefs(SerialWriter& writer) const override;
    void write(SerialWriter& writer) const override;
    void read(SerialReader& reader) override;

    // The buffer names, the object's parts and the light map.
    void ReleaseGL();

    void SetName(const std::u16string& name) { name_ = name; }
    // Sets the object and copies all 16 matrix elements.
    void SetObject(std::shared_ptr<Object> object, const float matrix[16]);
    void SetLightMap(std::shared_ptr<Texture> lightMap) { lightMap_ = std::move(lightMap); }
    void SetFlags(std::int32_t flags) { flags_ = flags; }
    void SetOrigin(Node* origin) { origin_ = origin; }

    const std::u16string& GetName() const { return name_; }
    const std::array<float, 16>& GetMatrix() const { return matrix_; }
    std::shared_ptr<Object> GetObject() const { return object_; }
    std::shared_ptr<Texture> GetLightMap() const { return lightMap_; }
    std::int32_t GetFlags() const { return flags_; }
    Node* GetOrigin() const { return origin_; }
    // One list per part of the object, written by the light-map builder.
    std::vector<std::vector<NodeUVRecord>>& UVRecords() { return uvRecords_; }
    const std::vector<std::vector<NodeUVRecord>>& GetUVRecords() const { return uvRecords_; }

private:
    std::u16string name_;
    std::array<float, 16> matrix_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::shared_ptr<Object> object_;
    std::int32_t flags_ = 0;
    std::shared_ptr<Texture> lightMap_;
    std::vector<std::vector<NodeUVRecord>> uvRecords_;
    std::vector<unsigned> buffers_;
    Node* origin_;
};

}  // namespace vl::kvz
