// The scene model's byte format: primitives, numbering, field order, a full round
// trip, and streams the reader must refuse without crashing or over-allocating.

#include "common/ByteRecord.h"
#include "common/TextConversion.h"
#include "lightmap/kvz/Camera.h"
#include "lightmap/kvz/DefaultMaterial.h"
#include "lightmap/kvz/LEMLight.h"
#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/Preset.h"
#include "lightmap/kvz/Scene.h"
#include "lightmap/kvz/SceneStream.h"
#include "lightmap/kvz/SerialError.h"
#include "lightmap/kvz/SerialReader.h"
#include "lightmap/kvz/SerialWriter.h"
#include "lightmap/kvz/Texture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace vl::kvz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// These read one stored value at a byte offset of a finished buffer, so the tests can check single
// fields of the written layout without the reader.
std::int32_t Int32At(const Bytes& bytes, std::size_t offset) { return GetField<std::int32_t>(bytes.data(), offset); }
float FloatAt(const Bytes& bytes, std::size_t offset) { return GetField<float>(bytes.data(), offset); }

// Text is held as UTF-16 and written as a 4-byte count of UTF-8 bytes, low byte first, then those
// bytes with no terminator. "abc" gives 3 and then 61 62 63. The single UTF-16 unit of é becomes
// two UTF-8 bytes, so its count is 2 and not 1.
TEST(KvzSerialWriter, TextIsItsByteCountThenUtf8) {
    SerialWriter writer;
    writer.writeString(u"abc");
    EXPECT_EQ(writer.bytes(), (Bytes{0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63}));

    SerialWriter wide;
    wide.writeString(u"\u00e9");
    EXPECT_EQ(wide.bytes(), (Bytes{0x02, 0x00, 0x00, 0x00, 0xc3, 0xa9}));
}

TEST(KvzSerialWriter, CameraOrientationIsWrittenWFirst) {
    Camera camera;
    camera.SetPosition(Eigen::Vector3f(1, 2, 3));
    camera.SetOrientation(Eigen::Quaternionf(1, 0, 0, 0));  // (x, y, z, w) = (0, 0, 0, 1)
    camera.SetFieldOfView(0.5f);
    camera.SetNear(0.01f);
    camera.SetFar(100.0f);
    SerialWriter writer;
    camera.write(writer);
    const Bytes& b = writer.bytes();
    // Layout: the empty name's count takes 4 bytes, the position 3 floats (offsets 4 to 15) and
    // the orientation 4 floats (16 to 31). Field of view, near and far follow at 32, 36 and 40,
    // for 44 bytes in all. Eigen stores the quaternion's coefficients as x, y, z, w, yet offset 16
    // holds the 1 of w.
    ASSERT_EQ(b.size(), 4u + 12u + 16u + 12u);
    EXPECT_EQ(Int32At(b, 0), 0);  // empty name
    EXPECT_EQ(FloatAt(b, 4), 1.0f);
    EXPECT_EQ(FloatAt(b, 16), 1.0f);
    EXPECT_EQ(FloatAt(b, 20), 0.0f);
    EXPECT_EQ(FloatAt(b, 24), 0.0f);
    EXPECT_EQ(FloatAt(b, 28), 0.0f);
    EXPECT_EQ(FloatAt(b, 32), 0.5f);
    EXPECT_EQ(FloatAt(b, 40), 100.0f);
}

TEST(KvzSerialWriter, NodeWithoutObjectAndLightMapWritesTwoNullReferences) {
    Node node;
    SerialWriter writer;
    node.write(writer);
    const Bytes& b = writer.bytes();
    // Layout: name count (4 bytes), then 16 matrix floats (4 to 67). The object reference follows
    // at 68 and 72 and the light-map reference at 76 and 80, each a type id and an index. Two
    // int32 close the node: the UV list count and the flags. A null reference is type 0, index 0.
    ASSERT_EQ(b.size(), 4u + 64u + 16u + 4u + 4u);
    for (std::size_t offset = 68; offset < 84; offset += 4) EXPECT_EQ(Int32At(b, offset), 0) << offset;
}

TEST(KvzSerialWriter, SharedObjectIsNumberedOnceAndWrittenAsTheSameReference) {
    Scene scene;
    auto object = std::make_shared<Object>();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 2; ++i) {
        auto node = std::make_shared<Node>();
        node->SetObject(object, identity);
        scene.AddNode(node);
    }
    SerialWriter writer;
    // registerRefs walks the scene and numbers each object within its own type. The object is
    // reached through both nodes but is numbered only once, as object 0, while the second node is
    // node 1.
    scene.registerRefs(writer);
    EXPECT_EQ(writer.indexOf(*object), 0);
    EXPECT_EQ(writer.registered(kObjectTypeId).size(), 1u);
    EXPECT_EQ(writer.indexOf(*scene.GetNodes()[1]), 1);
    for (const auto& node : scene.GetNodes()) {
        // Writing each node into a copy of the writer keeps the registrations and offsets every
        // check from that copy's starting length. The first node's bytes do not shift the
        // second's.
        SerialWriter nodeWriter = writer;
        const std::size_t start = nodeWriter.bytes().size();
        node->write(nodeWriter);
        // Both nodes refer to type 6, index 0, which is the one shared object.
        EXPECT_EQ(Int32At(nodeWriter.bytes(), start + 68), 6);
        EXPECT_EQ(Int32At(nodeWriter.bytes(), start + 72), 0);
    }
}

TEST(KvzSerialWriter, NumbersPerTypeInOrderOfFirstRegistrationDepthFirst) {
    auto texA = std::make_shared<Texture>();
    auto texB = std::make_shared<Texture>();
    auto matA = std::make_shared<DefaultMaterial>();
    matA->SetTexture(texB);
    auto object = std::make_shared<Object>();
    object->AddPart(0, {}, {}, matA);
    const float m[16] = {};
    auto node = std::make_shared<Node>();
    node->SetObject(object, m);
    node->SetLightMap(texA);
    Scene scene;
    scene.AddNode(node);
    SerialWriter writer;
    // Numbering follows registration depth first. Node, then object, then part material, then that
    // material's texture happen before the node's light map, so texB gets 0 and texA gets 1.
    scene.registerRefs(writer);
    // The object's material texture comes before the node's light map.
    EXPECT_EQ(writer.indexOf(*texB), 0);
    EXPECT_EQ(writer.indexOf(*texA), 1);
    // indexOf throws SerialError for anything never registered, and the scene does not register
    // itself.
    EXPECT_THROW(writer.indexOf(scene), SerialError);  // an object never registers itself
}

TEST(KvzSerialWriter, AReferenceToAnUnregisteredObjectIsAnError) {
    auto texture = std::make_shared<Texture>();
    DefaultMaterial material;
    material.SetTexture(texture);
    SerialWriter writer;
    // A default texture has the same contents as the material's texture, yet the write still
    // fails. The lookup therefore goes by the object itself, not by equal contents.
    writer.registerRef(Texture());  // another texture has index 0
    EXPECT_THROW(material.write(writer), SerialError);
}

class TestPreset final : public Preset {
public:
    // The stream has no section for type id 30, since kSections does not list it, so SaveScene
    // must refuse the scene instead of writing it.
    int typeId() const override { return 30; }
    void registerRefs(SerialWriter&) const override {}
    void write(SerialWriter&) const override {}
    void read(SerialReader&) override {}
};

TEST(KvzSceneStream, AKindOfObjectWithoutASectionCannotBeWritten) {
    Scene scene;
    scene.AddPreset(std::make_shared<TestPreset>());
    EXPECT_THROW(SaveScene(scene), SerialError);
}

// A scene holding every class, sharing, null references and non-ASCII names.
std::shared_ptr<Scene> FullScene() {
    // The name mixes ASCII, a Latin letter outside ASCII and a code point above U+FFFF, which
    // takes a surrogate pair in UTF-16. This exercises text conversion both ways.
    auto scene = std::make_shared<Scene>();
    scene->SetName(u"Haus \u00fcber dem See \U0001F3E0");
    scene->SetColour(Eigen::Vector3f(0.1f, 0.2f, 0.3f));

    auto picture = std::make_shared<Texture>();
    picture->SetName(u"wood.jpg");
    picture->SetSize(2, 2);
    picture->SetRowBytes(8);
    picture->SetFormat(kRgbaBytes);
    picture->SetHasAlpha(true);
    Eigen::Matrix3f uv;
    uv << 1, 2, 3, 4, 5, 6, 7, 8, 9;
    picture->SetUVTransform(uv);
    // The filter and wrap numbers are only stored and compared after reading back.
    picture->SetFilter(9987, 9729);
    picture->SetWrap(10497, 10497);
    const std::uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Two rows of 8 row bytes match the 16 data bytes.
    picture->SetData(16, pixels);

    // The light-map page is given no data, so its data pointer stays null. The round trip must
    // keep that null, since ExpectSameTexture compares null-ness.
    auto page = std::make_shared<Texture>();
    page->SetTextureUnit(1);
    page->SetSize(2048, 2048);
    page->SetFormat(kRgbaFloats);
    page->SetFilter(9729, 9729);
    page->SetWrap(33071, 33071);

    auto wood = std::make_shared<DefaultMaterial>();
    wood->SetName(u"wood");
    wood->SetAmbient(Eigen::Vector3f(0.1f, 0.1f, 0.1f));
    wood->SetDiffuse(Eigen::Vector4f(0.5f, 0.4f, 0.3f, 0.75f));
    wood->SetEmissive(Eigen::Vector3f(0, 0, 0.25f));
    wood->SetSpecular(Eigen::Vector3f(1, 1, 1));
    wood->SetShininess(32.0f);
    wood->SetTexture(picture);
    auto plain = std::make_shared<DefaultMaterial>();
    plain->SetName(u"plain");

    std::vector<Vertex> vertices(4);
    for (int i = 0; i < 4; ++i) {
        vertices[i].position = Eigen::Vector3f(float(i), float(i % 2), 0.5f);
        vertices[i].normal = Eigen::Vector3f(0, 0, 1);
        vertices[i].uv = Eigen::Vector2f(0.25f * float(i), 1.0f);
    }
    auto box = std::make_shared<Object>();
    box->SetName(u"box");
    // The box has three parts with flags 0, 1 and 0. The last part has a single vertex, three
    // indices of 0 and a null material, which is written as a null reference.
    box->AddPart(0, vertices, {0, 1, 2, 2, 1, 3}, wood);
    box->AddPart(1, vertices, {0, 2, 3}, plain);
    box->AddPart(0, {vertices[0]}, {0, 0, 0}, nullptr);
    auto other = std::make_shared<Object>();
    // Another object uses the same wood material, so the material and its texture are each reached
    // from two objects.
    other->AddPart(0, vertices, {3, 2, 1}, wood);

    float matrix[16];
    for (int i = 0; i < 16; ++i) matrix[i] = float(i) * 0.5f;
    auto first = std::make_shared<Node>();
    first->SetName(u"first");
    first->SetObject(box, matrix);
    first->SetLightMap(page);
    first->SetFlags(Node::kSkipBakeFlag);
    // Only the first of the three UV lists gets records. The two empty lists must still read back
    // as lists of size 0.
    first->UVRecords().resize(3);
    first->UVRecords()[0] = {{Eigen::Vector3f(0.5f, 0.25f, 0.125f), 0.1f, 0.9f}, {Eigen::Vector3f::Zero(), 0.2f, 0.8f}};
    auto second = std::make_shared<Node>();
    // The second node shares both the box and the light-map page with the first.
    second->SetObject(box, matrix);
    second->SetLightMap(page);
    // The root node is not in the node list and is reached only through the scene's root
    // reference. The bare node has neither an object nor a light map.
    auto root = std::make_shared<Node>();
    root->SetName(u"root");
    root->SetObject(other, matrix);
    auto bare = std::make_shared<Node>();
    scene->AddNode(first);
    scene->AddNode(second);
    scene->AddNode(bare);
    scene->SetRootNode(root);

    auto eye = std::make_shared<Camera>();
    eye->SetName(u"eye");
    eye->SetPosition(Eigen::Vector3f(10, 20, 30));
    eye->SetOrientation(Eigen::Quaternionf(0.5f, 0.5f, -0.5f, 0.5f));
    eye->SetFieldOfView(0.8f);
    eye->SetNear(0.01f);
    eye->SetFar(5000.0f);
    // The camera is both the current camera and the first list entry. Reading must give one
    // pointer for both.
    scene->SetCurrentCamera(eye);
    scene->AddCamera(eye);
    scene->AddCamera(std::make_shared<Camera>());

    scene->AddLight(std::make_shared<LEMLight>(Eigen::Vector3f(3, 2, 1),
                                               std::vector<Eigen::Vector3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                               std::vector<Eigen::Vector3f>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
    return scene;
}

void ExpectSameTexture(const Texture& a, const Texture& b) {
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetTextureUnit(), b.GetTextureUnit());
    EXPECT_EQ(a.GetWidth(), b.GetWidth());
    EXPECT_EQ(a.GetHeight(), b.GetHeight());
    EXPECT_EQ(a.GetRowBytes(), b.GetRowBytes());
    EXPECT_EQ(a.GetFormat(), b.GetFormat());
    EXPECT_EQ(a.HasAlpha(), b.HasAlpha());
    EXPECT_EQ(a.GetUVTransform(), b.GetUVTransform());
    EXPECT_EQ(a.GetMinFilter(), b.GetMinFilter());
    EXPECT_EQ(a.GetMagFilter(), b.GetMagFilter());
    EXPECT_EQ(a.GetWrapS(), b.GetWrapS());
    EXPECT_EQ(a.GetWrapT(), b.GetWrapT());
    ASSERT_EQ(a.GetDataLength(), b.GetDataLength());
    // Null-ness of the data is compared on its own, since a zero length can still leave an
    // allocation.
    EXPECT_EQ(a.GetData() == nullptr, b.GetData() == nullptr);
    for (int i = 0; i < a.GetDataLength(); ++i) EXPECT_EQ(a.GetData()[i], b.GetData()[i]);
}

void ExpectSameObject(const Object& a, const Object& b) {
    EXPECT_EQ(a.GetName(), b.GetName());
    ASSERT_EQ(a.GetParts().size(), b.GetParts().size());
    for (std::size_t p = 0; p < a.GetParts().size(); ++p) {
        const Renderable& x = a.GetParts()[p];
        const Renderable& y = b.GetParts()[p];
        EXPECT_EQ(x.GetFlag(), y.GetFlag());
        EXPECT_EQ(x.GetIndices(), y.GetIndices());
        ASSERT_EQ(x.GetVertexCount(), y.GetVertexCount());
        for (int v = 0; v < x.GetVertexCount(); ++v) {
            EXPECT_EQ(x.GetVertices()[v].position, y.GetVertices()[v].position);
            EXPECT_EQ(x.GetVertices()[v].normal, y.GetVertices()[v].normal);
            EXPECT_EQ(x.GetVertices()[v].uv, y.GetVertices()[v].uv);
        }
        ASSERT_EQ(x.GetMaterial() == nullptr, y.GetMaterial() == nullptr);
        if (!x.GetMaterial()) continue;
        // The static_cast relies on every material in these scenes being a DefaultMaterial.
        const auto& m = static_cast<const DefaultMaterial&>(*x.GetMaterial());
        const auto& n = static_cast<const DefaultMaterial&>(*y.GetMaterial());
        EXPECT_EQ(m.GetName(), n.GetName());
        EXPECT_EQ(m.GetAmbient(), n.GetAmbient());
        EXPECT_EQ(m.GetDiffuse(), n.GetDiffuse());
        EXPECT_EQ(m.GetEmissive(), n.GetEmissive());
        EXPECT_EQ(m.GetSpecular(), n.GetSpecular());
        EXPECT_EQ(m.GetShininess(), n.GetShininess());
        ASSERT_EQ(m.GetTexture() == nullptr, n.GetTexture() == nullptr);
        if (m.GetTexture()) ExpectSameTexture(*m.GetTexture(), *n.GetTexture());
    }
}

void ExpectSameNode(const Node& a, const Node& b) {
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetMatrix(), b.GetMatrix());
    EXPECT_EQ(a.GetFlags(), b.GetFlags());
    ASSERT_EQ(a.GetObject() == nullptr, b.GetObject() == nullptr);
    if (a.GetObject()) ExpectSameObject(*a.GetObject(), *b.GetObject());
    ASSERT_EQ(a.GetLightMap() == nullptr, b.GetLightMap() == nullptr);
    if (a.GetLightMap()) ExpectSameTexture(*a.GetLightMap(), *b.GetLightMap());
    ASSERT_EQ(a.GetUVRecords().size(), b.GetUVRecords().size());
    for (std::size_t l = 0; l < a.GetUVRecords().size(); ++l) {
        ASSERT_EQ(a.GetUVRecords()[l].size(), b.GetUVRecords()[l].size());
        for (std::size_t r = 0; r < a.GetUVRecords()[l].size(); ++r) {
            EXPECT_EQ(a.GetUVRecords()[l][r].colour, b.GetUVRecords()[l][r].colour);
            EXPECT_EQ(a.GetUVRecords()[l][r].u, b.GetUVRecords()[l][r].u);
            EXPECT_EQ(a.GetUVRecords()[l][r].v, b.GetUVRecords()[l][r].v);
        }
    }
    // A read node's origin is itself, not the node it was written from.
    EXPECT_EQ(b.GetOrigin(), &b);
}

TEST(KvzSceneStream, ASceneWithEveryClassReadsBackAsWritten) {
    const auto scene = FullScene();
    const Bytes bytes = SaveScene(*scene);
    const auto read = LoadScene(bytes.data(), bytes.size());

    EXPECT_EQ(read->GetName(), scene->GetName());
    EXPECT_EQ(read->GetColour(), scene->GetColour());
    // Bounds are not part of the stream and read back empty.
    EXPECT_TRUE(read->GetBounds().IsEmpty());
    ASSERT_EQ(read->GetNodes().size(), 3u);
    // Nodes keep their order, so each read node is compared with the one at the same position.
    for (std::size_t i = 0; i < 3; ++i) ExpectSameNode(*scene->GetNodes()[i], *read->GetNodes()[i]);
    ASSERT_NE(read->GetRootNode(), nullptr);
    ExpectSameNode(*scene->GetRootNode(), *read->GetRootNode());

    // Sharing survives: one object, one page, one material and one texture.
    const auto& nodes = read->GetNodes();
    // Sharing survives reading: references to one index resolve to one pointer.
    EXPECT_EQ(nodes[0]->GetObject(), nodes[1]->GetObject());
    EXPECT_EQ(nodes[0]->GetLightMap(), nodes[1]->GetLightMap());
    EXPECT_EQ(nodes[0]->GetObject()->GetParts()[0].GetMaterial(),
              read->GetRootNode()->GetObject()->GetParts()[0].GetMaterial());
    EXPECT_EQ(nodes[2]->GetObject(), nullptr);

    ASSERT_EQ(read->GetCameras().size(), 2u);
    EXPECT_EQ(read->GetCurrentCamera(), read->GetCameras()[0]);
    const Camera& eye = *read->GetCurrentCamera();
    EXPECT_EQ(eye.GetName(), u"eye");
    EXPECT_EQ(eye.GetPosition(), Eigen::Vector3f(10, 20, 30));
    EXPECT_EQ(eye.GetOrientation().coeffs(), Eigen::Quaternionf(0.5f, 0.5f, -0.5f, 0.5f).coeffs());
    EXPECT_EQ(eye.GetFieldOfView(), 0.8f);
    EXPECT_EQ(eye.GetNear(), 0.01f);
    EXPECT_EQ(eye.GetFar(), 5000.0f);

    ASSERT_EQ(read->GetLights().size(), 1u);
    const auto* light = dynamic_cast<const LEMLight*>(read->GetLights()[0].get());
    ASSERT_NE(light, nullptr);
    const auto* original = static_cast<const LEMLight*>(scene->GetLights()[0].get());
    EXPECT_EQ(light->GetKind(), 3);
    EXPECT_EQ(light->GetColour(), original->GetColour());
    EXPECT_EQ(light->GetVertices(), original->GetVertices());
    EXPECT_EQ(light->GetNormals(), original->GetNormals());

    // Writing the read scene again gives identical bytes, so numbering and field order are
    // deterministic and nothing is lost.
    EXPECT_EQ(SaveScene(*read), bytes);
}

// Hand-made streams: the header, then sections and the scene written field by field.
constexpr int kSections[] = {kTextureTypeId, kDefaultMaterialTypeId, kObjectTypeId,
                             kNodeTypeId,    kCameraTypeId,          kLEMLightTypeId};

// The stream opens with four magic bytes and then a 4-byte version. The bad-stream cases alter
// byte 3 and byte 4 of exactly these.
void Header(SerialWriter& w) {
    w.writeBytes(reinterpret_cast<const std::uint8_t*>("KVZS"), 4);
    w.writeInt32(1);
}

// A reference is the target's type id, then its index among objects of that type. The pair 0, 0
// stands for null.
void Ref(SerialWriter& w, int typeId, int index) {
    w.writeInt32(typeId);
    w.writeInt32(index);
}

// Empty sections from the one of typeId `from` up to, not including, `to` (0: all).
void EmptySections(SerialWriter& w, int from, int to) {
    // This walks kSections in stream order and writes each section's type id with a count of 0. A
    // `to` of 0 never matches, so writing runs to the end. For example, kTextureTypeId to
    // kObjectTypeId writes only the texture and material sections.
    bool on = false;
    for (const int id : kSections) {
        if (id == from) on = true;
        if (id == to) break;
        if (on) w.writeInt32(id), w.writeInt32(0);
    }
}

void EmptyScene(SerialWriter& w) {
    // The scene record comes last, written field by field in the order the reader expects it. Its
    // name is the final field, so an empty scene ends with a 4-byte zero count.
    w.writeInt32(0);  // nodes
    Ref(w, 0, 0);     // current camera
    w.writeInt32(0);  // cameras
    w.writeInt32(0);  // lights
    w.writeInt32(0);  // presets
    w.writeVec3(Eigen::Vector3f(1, 1, 1));
    Ref(w, 0, 0);  // root node
    w.writeInt32(0);
    w.writeInt32(0);
    w.writeInt32(0);  // overlays
    w.writeString(u"");
}

void EmptyNodeAfterRefs(SerialWriter& w) {
    // These are the node's two trailing fields, after its object and light-map references.
    w.writeInt32(0);  // UV lists
    w.writeInt32(0);  // flags
}

// These are the node's fields before its references: the name and the 16 matrix floats.
void NodeHead(SerialWriter& w) {
    w.writeString(u"");
    for (int i = 0; i < 16; ++i) w.writeFloat(0.0f);
}

// One object whose single part is written by `part` after its flag and material.
Bytes OneObjectStream(const std::function<void(SerialWriter&)>& part) {
    // Only the part's body varies. Texture and material sections are empty, one object with one
    // part follows, and then come the remaining empty sections and an empty scene. A part body is
    // the vertex count, the index count, 8 floats per vertex and one uint16 per index.
    SerialWriter w;
    Header(w);
    EmptySections(w, kTextureTypeId, kObjectTypeId);
    w.writeInt32(kObjectTypeId);
    w.writeInt32(1);
    w.writeString(u"o");
    w.writeInt32(1);  // parts
    w.writeInt32(0);  // flag
    Ref(w, 0, 0);     // material
    part(w);
    EmptySections(w, kNodeTypeId, 0);
    EmptyScene(w);
    return w.bytes();
}

// A reference whose type id names a different class than the field holds reads as null instead of
// failing. Inside the scene's lists, such an entry is dropped.
TEST(KvzSceneStream, ReferencesToAnotherClassReadAsNull) {
    SerialWriter w;
    Header(w);
    w.writeInt32(kTextureTypeId);
    w.writeInt32(1);
    Texture().write(w);
    EmptySections(w, kDefaultMaterialTypeId, kObjectTypeId);
    w.writeInt32(kObjectTypeId);
    w.writeInt32(1);
    w.writeString(u"");
    w.writeInt32(1);
    w.writeInt32(0);
    Ref(w, kTextureTypeId, 0);  // material: a texture
    // The object's one part has 0 vertices and 0 indices.
    w.writeInt32(0);
    w.writeInt32(0);
    w.writeInt32(kNodeTypeId);
    w.writeInt32(1);
    NodeHead(w);
    Ref(w, kTextureTypeId, 0);  // object: a texture
    Ref(w, kObjectTypeId, 0);   // light map: an object
    EmptyNodeAfterRefs(w);
    EmptySections(w, kCameraTypeId, 0);
    // The node list has three references, and dropping the texture leaves two entries that are the
    // same node.
    w.writeInt32(3);
    Ref(w, kNodeTypeId, 0);
    Ref(w, kTextureTypeId, 0);  // left out of the list
    Ref(w, kNodeTypeId, 0);
    Ref(w, kNodeTypeId, 0);  // current camera: a node
    w.writeInt32(1);
    Ref(w, kObjectTypeId, 0);  // cameras: an object
    w.writeInt32(0);
    w.writeInt32(1);
    Ref(w, kTextureTypeId, 0);  // presets: a texture
    w.writeVec3(Eigen::Vector3f(0, 0, 0));
    Ref(w, kTextureTypeId, 0);  // root node: a texture
    w.writeInt32(0);
    w.writeInt32(0);
    w.writeInt32(0);
    w.writeString(u"");

    const auto scene = LoadScene(w.bytes().data(), w.bytes().size());
    ASSERT_EQ(scene->GetNodes().size(), 2u);
    EXPECT_EQ(scene->GetNodes()[0], scene->GetNodes()[1]);
    EXPECT_EQ(scene->GetNodes()[0]->GetObject(), nullptr);
    EXPECT_EQ(scene->GetNodes()[0]->GetLightMap(), nullptr);
    EXPECT_EQ(scene->GetCurrentCamera(), nullptr);
    EXPECT_TRUE(scene->GetCameras().empty());
    EXPECT_TRUE(scene->GetPresets().empty());
    EXPECT_EQ(scene->GetRootNode(), nullptr);
}

TEST(KvzSceneStream, InvalidUtf8IsRefused) {
    SerialWriter w;
    Header(w);
    EmptySections(w, kTextureTypeId, 0);
    EmptyScene(w);
    EXPECT_NO_THROW(LoadScene(w.bytes().data(), w.bytes().size()));
    // The scene's name, last in the stream: a lead byte without its continuation.
    Bytes bytes(w.bytes().begin(), w.bytes().end() - 4);
    for (const std::uint8_t b : {2, 0, 0, 0, 0xc3, 0x28}) bytes.push_back(b);
    EXPECT_THROW(LoadScene(bytes.data(), bytes.size()), utf8_conversion_error);
}

// Each case has a label for failure output, a builder for the stream and a substring the error
// message must contain.
struct BadStream {
    const char* name;
    std::function<Bytes()> make;
    const char* message;  // part of the error
};

std::vector<BadStream> BadStreams() {
    return {
        {"empty", [] { return Bytes{}; }, "not a scene stream"},
        {"another header",
         [] {
             // A stream that is valid apart from one changed byte.
             Bytes b = SaveScene(Scene());
             b[3] = 'X';
             return b;
         },
         "not a scene stream"},
        {"a later version",
         [] {
             Bytes b = SaveScene(Scene());
             b[4] = 2;
             return b;
         },
         "unsupported version 2"},
        {"sections out of order",
         [] {
             SerialWriter w;
             Header(w);
             EmptySections(w, kDefaultMaterialTypeId, 0);
             return w.bytes();
         },
         "section of type 9 where type 7 belongs"},
        {"a negative count",
         [] {
             SerialWriter w;
             Header(w);
             w.writeInt32(kTextureTypeId);
             // A count of -1 must be refused before it is used as a size.
             w.writeInt32(-1);
             return w.bytes();
         },
         "negative count of objects"},
        {"more vertices than bytes",
         [] { return OneObjectStream([](SerialWriter& w) { w.writeInt32(0x7fffffff), w.writeInt32(0); }); },
         "count of vertices (2147483647) exceeds"},
        {"vertices and indices together beyond the end",
         [] {
             return OneObjectStream([](SerialWriter& w) {
                 // Two vertices take 64 bytes and 70 indices take 140 bytes. The check has to add
                 // both sizes before comparing with the bytes left.
                 w.writeInt32(2), w.writeInt32(70);  // each count fits alone
                 for (int i = 0; i < 16; ++i) w.writeFloat(0);
             });
         },
         "exceed the"},
        {"an index beyond the vertices",
         [] {
             return OneObjectStream([](SerialWriter& w) {
                 w.writeInt32(3), w.writeInt32(3);
                 for (int i = 0; i < 24; ++i) w.writeFloat(0);
                 // With 3 vertices, valid indices are 0 to 2, so the 3 here must be refused.
                 w.writeUInt16(0), w.writeUInt16(3), w.writeUInt16(1);
             });
         },
         "index 3 of a part with 3 vertices"},
        {"a reference beyond the objects read",
         [] {
             SerialWriter w;
             Header(w);
             EmptySections(w, kTextureTypeId, kNodeTypeId);
             w.writeInt32(kNodeTypeId), w.writeInt32(1);
             NodeHead(w);
             // The object section was empty, so object 0 does not exist when the node is read.
             Ref(w, kObjectTypeId, 0);
             return w.bytes();
         },
         "reference to object 0 of type 6, but 0 of that type were read"},
        {"a reference to a type without objects",
         [] {
             SerialWriter w;
             Header(w);
             EmptySections(w, kTextureTypeId, 0);
             // The scene's node count is 1, and its one reference names type 5, which has no
             // section.
             w.writeInt32(1);
             Ref(w, 5, 0);
             return w.bytes();
         },
         "of type 5"},
        {"a negative reference index",
         [] {
             SerialWriter w;
             Header(w);
             w.writeInt32(kTextureTypeId), w.writeInt32(1);
             Texture().write(w);
             EmptySections(w, kDefaultMaterialTypeId, 0);
             w.writeInt32(1);
             Ref(w, kTextureTypeId, -1);
             return w.bytes();
         },
         "reference to object -1"},
        {"texture data beyond the end",
         [] {
             SerialWriter w;
             Texture().write(w);
             Bytes texture = w.bytes();
             // The last int32 of a written default texture is its data byte count, since empty
             // data adds no bytes after it. Only that count is raised here.
             PutField<std::int32_t>(texture.data(), texture.size() - 4, 1 << 30);
             SerialWriter s;
             Header(s);
             s.writeInt32(kTextureTypeId), s.writeInt32(1);
             s.writeBytes(texture.data(), texture.size());
             return s.bytes();
         },
         "count of texture data bytes (1073741824) exceeds"},
        {"a text longer than the stream",
         [] {
             SerialWriter w;
             Header(w);
             EmptySections(w, kTextureTypeId, kCameraTypeId);
             w.writeInt32(kCameraTypeId), w.writeInt32(1);
             // The camera's name claims 1000 bytes, but none follow.
             w.writeInt32(1000);
             return w.bytes();
         },
         "count of string bytes (1000) exceeds"},
        {"more light-map lists than bytes",
         [] {
             SerialWriter w;
             Header(w);
             EmptySections(w, kTextureTypeId, kNodeTypeId);
             w.writeInt32(kNodeTypeId), w.writeInt32(1);
             NodeHead(w);
             Ref(w, 0, 0), Ref(w, 0, 0);
             // The node's UV list count is far larger than the bytes left.
             w.writeInt32(100000000);
             return w.bytes();
         },
         "count of light-map record lists (100000000) exceeds"},
        {"more references than bytes",
         [] {
             SerialWriter w;
             Header(w);
             EmptySections(w, kTextureTypeId, 0);
             // The scene's node count claims 3 references, but only one follows.
             w.writeInt32(3);
             Ref(w, 0, 0);
             return w.bytes();
         },
         "count of references (3) exceeds"},
        {"bytes after the scene",
         [] {
             Bytes b = SaveScene(Scene());
             // A single extra byte after a complete scene must be refused.
             b.push_back(0);
             return b;
         },
         "1 bytes after the scene"},
    };
}

TEST(KvzSceneStream, BadStreamsAreRefusedWithAClearError) {
    for (const BadStream& bad : BadStreams()) {
        const Bytes bytes = bad.make();
        try {
            // Reaching the next line means the stream was accepted. Any exception other than
            // SerialError escapes and fails the test.
            LoadScene(bytes.data(), bytes.size());
            ADD_FAILURE() << bad.name << ": read";
        } catch (const SerialError& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(bad.message)) << bad.name;
            // Every message starts with this prefix, which is followed by a byte position in the
            // stream.
            EXPECT_THAT(e.what(), testing::StartsWith("Scene stream, byte ")) << bad.name;
        }
    }
}

TEST(KvzSceneStream, EveryTruncationIsRefused) {
    const Bytes bytes = SaveScene(*FullScene());
    // Every shorter prefix of a full stream, down to zero bytes, must raise SerialError, so every
    // read has to check the remaining length first.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_THROW(LoadScene(bytes.data(), size), SerialError) << size;
    }
}

}  // namespace
}  // namespace vl::kvz
