// What inner entities inherit: transforms compose inner first, materials and
// layers come from the innermost entity that has one.

#include "extension/InheritanceManager.h"
#include "tests/extension/ImportFixture.h"

namespace vl::test {
namespace {

// Scales x, y and z by s; every other entry is left as a default Matrix4 has it.
Matrix4 Scale(float s) {
    Matrix4 m;
    m(0, 0) = m(1, 1) = m(2, 2) = s;
    return m;
}

// The offset goes in row 3, which Point reads as the translation: the test below moves (1, 0, 0)
// to (2, 0, 0) with Move(1, 0, 0).
Matrix4 Move(float x, float y, float z) {
    Matrix4 m;
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

TEST(InheritanceManagerTest, AnInnerTransformAppliesBeforeTheOuterOne) {
    InheritanceManager m(nullptr);
    m.PushTransform(Move(1, 0, 0));
    // Pushed after the move, the scale is the inner transform and applies first: (1, 0, 0) scales
    // to (2, 0, 0), then moves to (3, 0, 0).
    m.PushTransform(Scale(2));
    EXPECT_EQ(m.CurrentTransform().Point({1, 0, 0, 1}), (std::array<float, 3>{3, 0, 0}));
    m.Pop();
    EXPECT_EQ(m.CurrentTransform().Point({1, 0, 0, 1}), (std::array<float, 3>{2, 0, 0}));

    // The copy starts with m's stack, which still holds the move. ResetTransform clears it, so
    // Scale(3) alone takes (1, 0, 0) to (3, 0, 0).
    InheritanceManager batch(m);
    batch.ResetTransform();
    batch.PushTransform(Scale(3));
    EXPECT_EQ(batch.CurrentTransform().Point({1, 0, 0, 1}), (std::array<float, 3>{3, 0, 0}))
        << "a batch starts in its own frame";
    batch.Pop();
    batch.Pop();  // one more than its transforms: tolerated
    batch.Pop();
    // Popping past the last transform leaves the identity.
    EXPECT_EQ(batch.CurrentTransform().m, Matrix4::Identity().m);
}

TEST(InheritanceManagerTest, AFaceWithoutMaterialTakesTheInnermostPaintedEnclosingEntityOnBothSides) {
    DocumentBuilder doc;
    const int red = doc.AddMaterial("red"), blue = doc.AddMaterial("blue");
    const int layer = doc.AddLayer("furniture", true);
    const int box = doc.AddDefinition("box");
    const int face = Triangle(doc, box);
    const int outer = doc.AddInstance(0, box, kIdentity);
    const int group = doc.AddGroup(0, kIdentity);
    doc.SetMaterial(outer, red);
    doc.SetMaterial(group, blue);
    doc.SetLayer(group, layer);
    (void)face;
    auto& d = *doc.Document();
    auto& writer = d.textureWriter;
    const auto* instance = d.instances.back().get();
    const auto* g = d.groups.back().get();
    const auto* f = d.faces.back().get();
    writer.RegisterInstance(instance);
    const host::TextureHandle groupHandle = writer.RegisterGroup(g);

    InheritanceManager m(&writer);
    const host::IMaterial* material = nullptr;
    host::TextureHandle handle = -5;
    // With nothing pushed, the call returns -1, a null material and handle 0, replacing the -5.
    EXPECT_EQ(m.CurrentMaterial(material, handle), -1);
    EXPECT_EQ(material, nullptr);
    EXPECT_EQ(handle, 0);
    EXPECT_TRUE(m.PushComponentInstance(*instance));
    EXPECT_TRUE(m.PushGroup(*g));
    EXPECT_TRUE(m.PushFace(*f));
    // The face has no material, and the blue group is the innermost painted entity, so the result
    // is index 1 with the handle registered for the group.
    EXPECT_EQ(m.CurrentMaterial(material, handle), 1);
    EXPECT_EQ(material, d.materials[1].get());
    EXPECT_EQ(handle, groupHandle);
    EXPECT_EQ(m.CurrentBackMaterial(material, handle), 1);
    EXPECT_EQ(material, d.materials[1].get());
    EXPECT_EQ(m.CurrentLayer(), d.layers.Item(0)) << "the face's own (default) layer is innermost";
    m.Pop();
    // With the face popped, the group's furniture layer is the innermost one.
    EXPECT_EQ(m.CurrentLayer(), d.layers.Item(1));
    m.Pop();
    // Only the red instance remains, so its material, index 0, is current.
    m.CurrentMaterial(material, handle);
    EXPECT_EQ(material, d.materials[0].get());
}

}  // namespace
}  // namespace vl::test
