// The importer's light phases: point and spot lights from light definitions,
// and light-emitting lights from faces painted with an emitting material.

#include "tests/extension/ImportFixture.h"

#include "common/IpcCommand.h"

namespace vl::test {
namespace {

using host::HostValue;

// Builds a light definition: the type string is used both as its name and as its "light-type"
// dictionary entry.
int LightDefinition(DocumentBuilder& doc, const char* type) {
    const int d = doc.AddDefinition(type);
    doc.SetAttribute(d, kAttributeDictionary, "light-type", type);
    return d;
}

// Colour, power and place are set on the instance, not the definition; the spot instance gets no
// dictionary, so its light shows the values used when none is there.
TEST_F(ImportTest, PointAndSpotLightsTakeColourPowerAndPlaceFromTheirInstance) {
    const int point = LightDefinition(doc, "point");
    const int lamp = doc.AddInstance(0, point, Translation(1, 2, 3));
    doc.SetAttribute(lamp, kAttributeDictionary, "light-color", std::int32_t{0x0000FF});
    doc.SetAttribute(lamp, kAttributeDictionary, "light-power", std::int32_t{2});
    // A spot turned a quarter about x: its local -z points along +y.
    const int spot = LightDefinition(doc, "softspot");
    // The matrix is laid out as in Transform, one axis's image per four values: local z maps to
    // (0,-1,0), so local -z maps to +y, the direction (0,1,0) in the expected floats, and the
    // translation (4,5,6) becomes the position.
    doc.AddInstance(0, spot, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 4, 5, 6, 1});
    Import();
    // A point light's floats are three colour values, then the position; colour 0x0000FF puts its
    // whole value in the first channel, the same byte order the material tests read as red.
    EXPECT_EQ(ipc.Named("AppendPointLight").at(0)->floats, (std::vector<float>{20, 0, 0, 1, 2, 3}));
    EXPECT_EQ(ipc.Named("AppendSpotLight").at(0)->floats,
              (std::vector<float>{100, 100, 100, 4, 5, 6, 0, 1, 0, 0.26179934f, 0.785398f}))
        << "no dictionary on the instance: white, power 1, the default beams";
    // Light definitions are not geometry: no faces are sent for them.
    EXPECT_TRUE(ipc.Named("AppendFaces").empty());
}

TEST_F(ImportTest, LightsAreFoundInsideComponentsAndOtherLightTypesAreNeitherLightNorGeometry) {
    const int bulb = LightDefinition(doc, "point");
    const int lamp = doc.AddDefinition("lamp");
    Triangle(doc, lamp);
    // The bulb sits at z 5 inside the lamp, and the lamp at x 10, so the point lands at (10,0,5),
    // the two translations added.
    doc.AddInstance(lamp, bulb, Translation(0, 0, 5));
    doc.AddInstance(0, lamp, Translation(10, 0, 0));
    // "Point" differs from "point" only in case and is not taken as a light type, yet the bulb
    // placed inside it is still found: (0,1,0) plus (0,0,100) gives (0,1,100).
    const int odd = LightDefinition(doc, "Point");
    Triangle(doc, odd);
    doc.AddInstance(odd, bulb, Translation(0, 1, 0));
    doc.AddInstance(0, odd, Translation(0, 0, 100));
    Import();
    const auto points = ipc.Named("AppendPointLight");
    ASSERT_EQ(points.size(), 2u);
    // Skips the three colour floats and compares only the position.
    EXPECT_EQ(std::vector<float>(points[0]->floats.begin() + 3, points[0]->floats.end()),
              (std::vector<float>{10, 0, 5}));
    EXPECT_EQ(std::vector<float>(points[1]->floats.begin() + 3, points[1]->floats.end()),
              (std::vector<float>{0, 1, 100}));
    ASSERT_EQ(ipc.Named("AppendFaces").size(), 1u) << "the lamp's shade; the odd light's face is not geometry";
    // The shade triangle's first x, 0, moved by the lamp's translation of 10.
    EXPECT_FLOAT_EQ(Faces(0).floats[0], 10.0f);
}

TEST_F(ImportTest, EmittingFacesBecomeOneLightPerMaterialAndVisitInWorldCoordinates) {
    struct Case {
        HostValue power;
        bool high;
        float expected;
    };
    // An integer and a double power of 25 both give 2.5 without the high-intensity flag, and 25
    // with it.
    const Case cases[] = {{std::int32_t{25}, true, 25.0f}, {std::int32_t{25}, false, 2.5f}, {25.0, false, 2.5f}};
    for (const Case& c : cases) {
        // Each case builds its own document, recorder and importer, so at(0) is always the light
        // of this case.
        DocumentBuilder d;
        const int glow = d.AddMaterial("glow");
        d.SetMaterialColour(glow, 0x0000FF);
        d.SetAttribute(glow, kAttributeDictionary, "light_power", c.power);
        d.SetAttribute(glow, kAttributeDictionary, "light_power_high_intensity", c.high);
        d.SetFaceMaterials(Triangle(d, 0), glow, 0);
        RecordingIpc r;
        SkpImporter i;
        i.Import(*d.Document(), &r, Root(), "power");
        EXPECT_EQ(r.Named("AppendLEMLight").at(0)->floats[0], c.expected);
    }

    const int glow = doc.AddMaterial("glow");
    doc.SetAttribute(glow, kAttributeDictionary, "light_power", std::int32_t{10});
    const int shade = doc.AddDefinition("shade");
    // Both sides use the emitting material, so each instance's light holds the front triangle and
    // its back: two triangles, as ints[0] shows.
    doc.SetFaceMaterials(Triangle(doc, shade), glow, glow);
    doc.AddInstance(0, shade, Translation(100, 0, 0));
    doc.AddInstance(0, shade, Translation(200, 0, 0));
    Import();
    const auto lem = ipc.Named("AppendLEMLight");
    ASSERT_EQ(lem.size(), 2u) << "one per instance";
    // The floats are the colour, then three corners per triangle: the front (100,0,0) (101,0,0)
    // (100,1,0), then the back with its last two corners swapped.
    EXPECT_EQ(lem[0]->floats, (std::vector<float>{1, 1, 1, 100, 0, 0, 101, 0, 0, 100, 1, 0,
                                                  100, 0, 0, 100, 1, 0, 101, 0, 0}))
        << "white without a colour; both sides, the back reversed";
    EXPECT_EQ(lem[0]->ints[0], 2);
    // The second instance's light starts at x 200, its own translation.
    EXPECT_FLOAT_EQ(lem[1]->floats[3], 200.0f);
}

TEST_F(ImportTest, AHiddenEmitterGivesLightButNoSurface) {
    const int glow = doc.AddMaterial("glow");
    doc.SetAttribute(glow, kAttributeDictionary, "light_power", std::int32_t{10});
    // hidden_lem keeps the light but drops the face from the surfaces sent.
    doc.SetAttribute(glow, kAttributeDictionary, "hidden_lem", true);
    doc.SetFaceMaterials(Triangle(doc, 0), glow, 0);
    Triangle(doc, 0, 1);
    Import();
    ASSERT_EQ(ipc.Named("AppendFaces").size(), 1u);
    // Four ints per triangle, so this is one triangle: the plain one at z 1.
    EXPECT_EQ(Faces(0).ints.size(), 4u) << "the plain face only";
    EXPECT_EQ(ipc.Named("AppendLEMLight").size(), 1u);
}

TEST_F(ImportTest, AnEmittersDictionaryIsReadOncePerMaterialHoweverManyFacesUseIt) {
    const int glow = doc.AddMaterial("glow");
    doc.SetAttribute(glow, kAttributeDictionary, "light_power", std::int32_t{10});
    // A thousand extra entries make any read of the dictionary per face show up in entriesRead.
    for (int k = 0; k < 1000; ++k) doc.SetAttribute(glow, kAttributeDictionary, "note" + std::to_string(k), k);
    for (int k = 0; k < 300; ++k) doc.SetFaceMaterials(Triangle(doc, 0, k), glow, glow);
    Import();
    EXPECT_EQ(ipc.Named("AppendLEMLight").at(0)->ints[0], 600) << "every face, both sides";
    const auto& dictionary = doc.Document()->materials.back()->attributes.Dictionary(kAttributeDictionary);
    // Equal to Count means each entry was read once for all 300 faces together.
    EXPECT_EQ(dictionary.entriesRead, dictionary.Count()) << "once, not once per face";
}

TEST_F(ImportTest, AnEmitterLargerThanOneCommandHoldsIsLeftOutAndReported) {
    // A block of 10 triangles' room: the viewer takes lights of 10 triangles at most.
    constexpr std::size_t kTenTriangles = AppendLEMLightCommand::kData + 10 * 9 * sizeof(float);
    struct Case {
        int triangles;  // of faces
        bool bothSides;  // the faces emit on both sides: each counts twice in the light
        std::size_t sent;
        const char* refusal;
    };
    const Case cases[] = {
        {10, false, 1, ""},
        {5, true, 1, ""},
        {11, false, 0, "1 light-emitting light was left out: at most 10 triangles fit in one light, the largest has 11"},
        {6, true, 0,
         "1 light-emitting light was left out: at most 10 triangles fit in one light, the largest has 6 (both sides "
         "of its faces emit: 12 in the light)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        DocumentBuilder d;
        const int glow = d.AddMaterial("glow");
        d.SetAttribute(glow, kAttributeDictionary, "light_power", std::int32_t{10});
        // The loose faces are stacked at z 0 up to triangles-1; their back is painted with glow
        // only when bothSides is set.
        for (int k = 0; k < c.triangles; ++k) d.SetFaceMaterials(Triangle(d, 0, k), glow, c.bothSides ? glow : 0);
        const int lamp = d.AddDefinition("lamp");
        // The lamp definition holds one emitting triangle and is walked before the loose faces, so
        // its one-triangle light comes first and fits the limit in every case.
        d.SetFaceMaterials(Triangle(d, lamp), glow, 0);
        d.AddInstance(0, lamp, kIdentity);
        RecordingIpc r;
        r.SetBlockLimit(kTenTriangles);
        SkpImporter i;
        testing::internal::CaptureStderr();
        i.Import(*d.Document(), &r, Root(), "lamps");
        const std::string err = testing::internal::GetCapturedStderr();
        const auto lem = r.Named("AppendLEMLight");
        ASSERT_EQ(lem.size(), 1 + c.sent) << "the lamp's light (walked first) is sent all the same";
        EXPECT_EQ(lem.front()->ints[0], 1);
        // When sent, the loose faces' light counts each face once, or twice with both sides: 5
        // both-sided faces give 10; when refused, the only light is the lamp's.
        EXPECT_EQ(lem.back()->ints[0], c.sent ? c.triangles * (c.bothSides ? 2 : 1) : 1);
        EXPECT_EQ(i.Refusal(), c.refusal);
        // The report reaches stderr only when a light was actually left out.
        EXPECT_EQ(err.find("left out") != std::string::npos, c.sent == 0) << err;
    }
}

}  // namespace
}  // namespace vl::test
