// The scene model's classes: defaults, type ids, the setters the light-map run
// uses, shared ownership and the node matrix inverse.

#include "lightmap/kvz/Camera.h"
#include "lightmap/kvz/DefaultMaterial.h"
#include "lightmap/kvz/InvertMatrix3.h"
#include "lightmap/kvz/LEMLight.h"
#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/Scene.h"
#include "lightmap/kvz/Texture.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace vl::kvz {
namespace {

TEST(KvzScene, NewSceneHasTheDefaultColourAndAnEmptyBox) {
    const Scene scene;
    // The colour is compared with exact float equality, so the default must come from the same
    // single-precision divisions of 214 and 251 by 255.
    EXPECT_EQ(scene.GetColour(), Eigen::Vector3f(214.0f / 255.0f, 251.0f / 255.0f, 1.0f));
    EXPECT_TRUE(scene.GetBounds().IsEmpty());
    // An empty box has min above max on every axis. Beyond IsEmpty, the test pins the exact
    // sentinels: FLT_MAX for min and its negation for max.
    EXPECT_EQ(scene.GetBounds().min, Eigen::Vector3f::Constant(FLT_MAX));
    EXPECT_EQ(scene.GetBounds().max, Eigen::Vector3f::Constant(-FLT_MAX));
    EXPECT_TRUE(Object().GetBounds().IsEmpty());
    EXPECT_TRUE(scene.GetNodes().empty());
    EXPECT_EQ(scene.GetCurrentCamera(), nullptr);
    EXPECT_EQ(scene.GetRootNode(), nullptr);
}

// The ids are pinned as plain numbers because each class writes its id into the byte format. A
// node's object reference carries 6 in the serial tests, so renumbering a class changes the stream
// layout.
TEST(KvzScene, TypeIdsFollowTheByteFormat) {
    EXPECT_EQ(Scene().typeId(), 1);
    EXPECT_EQ(Camera().typeId(), 2);
    EXPECT_EQ(Object().typeId(), 6);
    EXPECT_EQ(Texture().typeId(), 7);
    EXPECT_EQ(Node().typeId(), 8);
    EXPECT_EQ(DefaultMaterial().typeId(), 9);
    // LEMLight is built from a colour, vertices and normals. Its kind is a separate number from
    // its type id.
    const LEMLight light(Eigen::Vector3f(1, 2, 3), {}, {});
    EXPECT_EQ(light.typeId(), 16);
    EXPECT_EQ(light.GetKind(), 3);
}

// AddNode, AddCamera and AddLight drop a null pointer without storing it, so only the one real
// node is counted.
TEST(KvzScene, ListsNeverHoldNull) {
    Scene scene;
    scene.AddNode(nullptr);
    scene.AddCamera(nullptr);
    scene.AddLight(nullptr);
    scene.AddNode(std::make_shared<Node>());
    EXPECT_EQ(scene.GetNodes().size(), 1u);
    EXPECT_TRUE(scene.GetCameras().empty());
    EXPECT_TRUE(scene.GetLights().empty());
}

// The first argument of AddPart is the part's flag. Vertices and indices are copied into the part,
// while the material pointer is shared.
TEST(KvzObject, AddPartCopiesTheListsAndCountsThem) {
    std::vector<Vertex> vertices(6);
    for (int i = 0; i < 6; ++i) vertices[i].position = Eigen::Vector3f(float(i), 0, 0);
    std::vector<std::uint16_t> indices = {0, 1, 2, 3, 4, 5};
    auto material = std::make_shared<DefaultMaterial>();
    Object object;
    object.AddPart(0, vertices, indices, material);
    // The caller's lists change after AddPart; the part must still see 0 for both values.
    vertices[0].position.x() = 99.0f;
    indices[0] = 5;

    ASSERT_EQ(object.GetParts().size(), 1u);
    const Renderable& part = object.GetParts()[0];
    EXPECT_EQ(part.GetVertexCount(), 6);
    EXPECT_EQ(part.GetIndexCount(), 6);
    // Both buffer handles start at 0.
    EXPECT_EQ(part.GetVertexBuffer(), 0u);
    EXPECT_EQ(part.GetIndexBuffer(), 0u);
    EXPECT_EQ(part.GetVertices()[0].position.x(), 0.0f);
    EXPECT_EQ(part.GetIndices()[0], 0);
    EXPECT_EQ(part.GetMaterial(), material);
}

// Replacing or clearing the light map must drop the node's reference to the old texture. The weak
// pointer expires once nothing else holds the first texture.
TEST(KvzNode, SetLightMapReleasesTheOldTextureWhenNoOneElseHoldsIt) {
    Node node;
    auto first = std::make_shared<Texture>();
    std::weak_ptr<Texture> watch = first;
    node.SetLightMap(std::move(first));
    node.SetLightMap(std::make_shared<Texture>());
    EXPECT_TRUE(watch.expired());

    auto held = std::make_shared<Texture>();
    node.SetLightMap(held);
    node.SetLightMap(nullptr);
    // A count of 1 means only the test's own pointer is left after the node was given null.
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(node.GetLightMap(), nullptr);
}

TEST(KvzNode, SetObjectCopiesTheMatrixAndANewNodeIsItsOwnOrigin) {
    float matrix[16];
    for (int i = 0; i < 16; ++i) matrix[i] = float(i);
    Node node;
    // A new node's origin points at the node itself, and its flags start at 0.
    EXPECT_EQ(node.GetOrigin(), &node);
    EXPECT_EQ(node.GetFlags(), 0);
    auto object = std::make_shared<Object>();
    node.SetObject(object, matrix);
    // Written after SetObject, so the node must keep its own copy of all 16 floats, 0 to 15.
    matrix[5] = -1.0f;
    EXPECT_EQ(node.GetObject(), object);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(node.GetMatrix()[i], float(i));
}

// Before any SetData the data pointer is null. SetData copies the bytes, and a zero length with a
// null source still leaves a non-null allocation of length 0.
TEST(KvzTexture, SetDataCopiesAndZeroLengthLeavesAnEmptyAllocation) {
    Texture texture;
    EXPECT_EQ(texture.GetData(), nullptr);
    const std::uint8_t bytes[] = {1, 2, 3};
    texture.SetData(3, bytes);
    EXPECT_EQ(texture.GetDataLength(), 3);
    EXPECT_EQ(texture.GetData()[2], 3);
    texture.SetData(0, nullptr);
    EXPECT_EQ(texture.GetDataLength(), 0);
    EXPECT_NE(texture.GetData(), nullptr);
    EXPECT_TRUE(texture.GetUVTransform().isIdentity());
}

// InvertMatrix3 returns an empty optional instead of a matrix when no usable inverse exists. A
// valid inverse is checked from both sides within 1e-6.
TEST(KvzInvertMatrix3, InvertsAndRefusesASingularMatrix) {
    Eigen::Matrix3f m;
    m << 2, 0, 1, 1, 3, 0, 0, 1, 4;
    const auto inverse = InvertMatrix3(m);
    ASSERT_TRUE(inverse.has_value());
    EXPECT_TRUE((*inverse * m).isIdentity(1e-6f));
    EXPECT_TRUE((m * *inverse).isIdentity(1e-6f));

    Eigen::Matrix3f singular;
    singular << 1, 2, 3, 2, 4, 6, 0, 1, 1;  // second row twice the first
    EXPECT_FALSE(InvertMatrix3(singular).has_value());
    // The zero matrix is the simplest singular case and must also give an empty result.
    EXPECT_FALSE(InvertMatrix3(Eigen::Matrix3f::Zero()).has_value());
    EXPECT_FALSE(InvertMatrix3(Eigen::Matrix3f::Identity() * 1e-20f).has_value());  // inverse overflows
}

}  // namespace
}  // namespace vl::kvz
