// The importer's surface phase: batches, their cache, billboards, layers and
// what a failing host object leaves out.

#include "tests/extension/ImportFixture.h"

namespace vl::test {
namespace {

using host::HostValue;

std::vector<std::string> Without(std::vector<std::string> names, const std::string& dropped) {
    std::erase(names, dropped);
    return names;
}

TEST_F(ImportTest, ThreeInstancesOfOneDefinitionAreBuiltOnceAndSentThreeTimes) {
    const int box = doc.AddDefinition("box");
    Triangle(doc, box);
    for (double x : {0.0, 10.0, 20.0}) doc.AddInstance(0, box, Translation(x, 0, 0));
    Import();
    EXPECT_EQ(importer.BatchesBuilt(), 1);
    ASSERT_EQ(ipc.Named("AppendFaces").size(), 3u);
    EXPECT_EQ(ipc.Named("StartStaticMesh").size(), 3u);
    EXPECT_EQ(ipc.Named("EndStaticMesh").size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Faces(i).ints, Faces(0).ints);
        EXPECT_FLOAT_EQ(Faces(i).floats[0], 10.0f * static_cast<float>(i)) << "each with its own transform";
    }
    EXPECT_EQ(Faces(0).ints[3], (1 << 16) | 0) << "no material anywhere: the default ids";
}

TEST_F(ImportTest, DifferentlyPaintedCopiesKeepTheirOwnMaterials) {
    const int red = doc.AddMaterial("red"), blue = doc.AddMaterial("blue");
    const int box = doc.AddDefinition("box");
    Triangle(doc, box);
    const int a = doc.AddInstance(0, box, kIdentity), b = doc.AddInstance(0, box, kIdentity);
    const int c = doc.AddInstance(0, box, kIdentity), plain = doc.AddInstance(0, box, kIdentity);
    doc.SetMaterial(a, red);
    doc.SetMaterial(b, blue);
    doc.SetMaterial(c, red);
    doc.AddInstance(0, box, kIdentity);  // unpainted like plain: resent from the cache
    (void)plain;
    Import();
    ASSERT_EQ(ipc.Named("AppendFaces").size(), 5u);
    EXPECT_EQ(importer.BatchesBuilt(), 3) << "red, blue and unpainted; the second red copy is resent";
    std::set<std::int32_t> words;
    for (std::size_t i = 0; i < 5; ++i) words.insert(Faces(i).ints[3]);
    EXPECT_EQ(words.size(), 3u) << "red, blue, and the defaults";
    const std::int32_t w = Faces(0).ints[3];
    EXPECT_EQ(w >> 16, w & 0xFFFF) << "an unpainted face takes its instance's material on both sides";
}

TEST_F(ImportTest, LayersAndVisibilityDecideWhatIsSent) {
    struct Case {
        const char* what;
        bool inGroup;
        bool hiddenLayer;        // the face's layer is a hidden layer of its own
        bool hideDefaultLayer;   // the default layer (every entity's own unless set) is hidden
        bool groupOnHiddenLayer;
        bool faceHidden;
        int sent;
    };
    const Case cases[] = {
        {"top-level face on a hidden layer", false, true, false, false, false, 0},
        {"top-level face on the hidden default layer", false, false, true, false, false, 0},
        {"face in a group on the hidden default layer", true, false, true, false, false, 1},
        {"face in a group on a hidden layer", true, true, false, false, false, 0},
        {"group on a hidden layer", true, false, false, true, false, 0},
        {"hidden face", false, false, false, false, true, 0},
        {"plain face", false, false, false, false, false, 1},
    };
    for (const Case& c : cases) {
        DocumentBuilder d;
        const int hidden = d.AddLayer("hidden", false);
        int container = 0;
        if (c.inGroup) {
            container = d.AddGroup(0, kIdentity);
            if (c.groupOnHiddenLayer) d.SetLayer(container, hidden);
            else d.SetLayer(container, d.AddLayer("visible", true));
        }
        const int face = Triangle(d, container);
        if (c.hiddenLayer) d.SetLayer(face, hidden);
        if (c.faceHidden) d.SetVisible(face, false);
        if (c.hideDefaultLayer) d.SetLayerVisible(DocumentBuilder::kDefaultLayer, false);
        RecordingIpc r;
        SkpImporter i;
        i.Import(*d.Document(), &r, Root(), "layers");
        EXPECT_EQ(static_cast<int>(r.Named("AppendFaces").size()), c.sent) << c.what;
    }
}

TEST_F(ImportTest, DegenerateTrianglesAreDroppedAndABatchWithoutTrianglesIsNeitherSentNorKept) {
    const int face = doc.AddFace(0, {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0}, {1, 2, 3, 1, 2, 4}, {}, {}, {});
    (void)face;
    const int flat = doc.AddDefinition("flat");
    doc.AddFace(flat, {0, 0, 0, 1, 0, 0, 2, 0, 0}, {1, 2, 3}, {}, {}, {});
    doc.AddInstance(0, flat, kIdentity);
    doc.AddInstance(0, flat, kIdentity);
    Import();
    ASSERT_EQ(ipc.Named("AppendFaces").size(), 1u) << "only the loose faces";
    EXPECT_EQ(Faces(0).floats.size(), 40u) << "the collinear triangle's points stay";
    EXPECT_EQ(Faces(0).ints.size(), 4u);
    EXPECT_EQ(importer.BatchesBuilt(), 2) << "an empty batch is not cached: each instance builds it";
}

TEST_F(ImportTest, AnAlwaysFacingDefinitionBecomesABillboardPivotingAtItsInstance) {
    const int tree = doc.AddDefinition("tree");
    doc.SetBehaviour(tree, "AlwaysFaceCamera", true);
    Triangle(doc, tree);
    doc.AddInstance(0, tree, QuarterTurn(5, 6, 0));
    // One more inside a plain definition: sent as a billboard of its own, not in the bench's mesh.
    const int bench = doc.AddDefinition("bench");
    Triangle(doc, bench, 1);
    doc.AddInstance(bench, tree, Translation(1, 0, 0));
    doc.AddInstance(0, bench, Translation(100, 0, 0));
    Import();
    EXPECT_EQ(Without(ipc.Names(), "SetProgress"),
              (std::vector<std::string>{"SetModelName", "ShowMessage", "AppendMaterial", "AppendMaterial",
                                        "ShowMessage", "StartStaticMesh", "AppendFaces", "EndStaticMesh",
                                        "StartBillboard", "AppendFaces", "EndBillboard", "StartBillboard",
                                        "AppendFaces", "EndBillboard", "ShowMessage", "ShowMessage", "ShowMessage"}));
    EXPECT_EQ(Faces(0).ints.size(), 4u) << "the bench alone";
    const auto ends = ipc.Named("EndBillboard");
    EXPECT_EQ(ends[0]->floats, (std::vector<float>{5, 6, 0, 1, 0, 0})) << "pivot at the origin, facing -y turned";
    EXPECT_EQ(ends[1]->floats, (std::vector<float>{101, 0, 0, 0, -1, 0}));
}

TEST_F(ImportTest, PositionsDivideByWAndNormalsUseTheInverseTranspose) {
    const int slope = doc.AddDefinition("slope");
    const double n = 1 / std::sqrt(2.0);
    doc.AddFace(slope, {0, 0, 0, 1, -1, 0, 0, 0, 1}, {1, 2, 3}, {n, n, 0, n, n, 0, n, n, 0}, {}, {});
    doc.AddInstance(0, slope, Transform(2, 1, 1));
    std::vector<double> projective = kIdentity;
    projective[15] = 2;  // w = 2 for every point
    doc.AddInstance(0, slope, projective);
    Import();
    const auto& stretched = Faces(0).floats;
    EXPECT_FLOAT_EQ(stretched[10], 2.0f);
    EXPECT_NEAR(stretched[3], 1 / std::sqrt(5.0f), 1e-6);
    EXPECT_NEAR(stretched[4], 2 / std::sqrt(5.0f), 1e-6) << "perpendicular to the stretched face, unit length";
    const auto& halved = Faces(1).floats;
    EXPECT_FLOAT_EQ(halved[10], 0.5f);
    EXPECT_FLOAT_EQ(halved[11], -0.5f);
    EXPECT_FLOAT_EQ(halved[22], 0.5f);
}

// A mirroring placement, or a mirrored group inside a definition, turns the winding
// of what it places around; the viewer takes the winding for the front, so the
// corners go in the other order: every triangle arrives wound as its normal faces,
// a placement mirrored twice as it was built. Emitting faces likewise.
TEST_F(ImportTest, MirroredPlacementsSendTrianglesWoundAsTheirNormalsFace) {
    const int box = doc.AddDefinition("box");
    Triangle(doc, box);
    const int inside = doc.AddDefinition("mirrored inside");
    Triangle(doc, doc.AddGroup(inside, Transform(1, -1, 1)));
    for (const auto& placing : {kIdentity, Transform(-1, 1, 1), Transform(1, 1, -1, 0, 0, 5), Transform(-1, -1, 1)})
        doc.AddInstance(0, box, placing);
    doc.AddInstance(0, inside, kIdentity);
    doc.AddInstance(0, inside, Transform(-1, 1, 1, 10));
    const int glow = doc.AddMaterial("glow");
    doc.SetAttribute(glow, kAttributeDictionary, "light_power", std::int32_t{10});
    const int lamp = doc.AddDefinition("lamp");
    doc.SetFaceMaterials(Triangle(doc, lamp), glow, 0);
    doc.AddInstance(0, lamp, Transform(-1, 1, 1, 0, 0, 20));
    Import();
    // (b - a) x (c - a) . n of points and a normal given as floats.
    const auto facing = [](const float* a, const float* b, const float* c, const float* n) {
        const float e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, f[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        return (e[1] * f[2] - e[2] * f[1]) * n[0] + (e[2] * f[0] - e[0] * f[2]) * n[1] + (e[0] * f[1] - e[1] * f[0]) * n[2];
    };
    const auto faces = ipc.Named("AppendFaces");
    ASSERT_EQ(faces.size(), 7u) << "six placements and the lamp's surface";
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const RecordedCall& call = *faces[i];
        ASSERT_EQ(call.ints.size(), 4u) << i;
        const float* v = call.floats.data();
        const auto at = [&](int k) { return v + 10 * call.ints[static_cast<std::size_t>(k)]; };
        EXPECT_GT(facing(at(0), at(1), at(2), at(0) + 3), 0.0f) << "placement " << i;
    }
    const auto lem = ipc.Named("AppendLEMLight");
    ASSERT_EQ(lem.size(), 1u);
    const float* corners = lem[0]->floats.data() + 3;  // after the colour
    const float up[3] = {0, 0, 1};
    EXPECT_GT(facing(corners, corners + 3, corners + 6, up), 0.0f) << "the emitter's front still faces +z";
}

TEST_F(ImportTest, AFailingOrMalformedHostObjectSkipsItsEntityAndNothingOfItIsSent) {
    const int good = doc.AddDefinition("good");
    Triangle(doc, good);
    const std::vector<std::pair<std::string, std::function<void()>>> breakers = {
        {"corner 0", [&] { Triangle(doc, 0, 1, {1, 0, 2}); }},
        {"corner past the points", [&] { Triangle(doc, 0, 2, {1, 2, 4}); }},
        {"face mesh", [&] { doc.MakeFail(Triangle(doc, 0, 3), "mesh"); }},
        {"face element", [&] { doc.MakeFail(Triangle(doc, 0, 4), "element"); }},
        {"instance element", [&] { doc.MakeFail(doc.AddInstance(0, good, kIdentity), "element"); }},
        {"instance transform", [&] { doc.MakeFail(doc.AddInstance(0, good, kIdentity), "transform"); }},
        {"instance definition", [&] { doc.MakeFail(doc.AddInstance(0, good, kIdentity), "definition"); }},
        {"group transform", [&] {
             const int g = doc.AddGroup(0, kIdentity);
             Triangle(doc, g);
             doc.MakeFail(g, "transform");
         }},
    };
    for (const auto& [what, make] : breakers) make();
    Triangle(doc, 0, 9, {-1, 2, -3});  // hidden edges are marked by sign only
    const int face = Triangle(doc, 0, 10);
    doc.MakeFail(face, "materials");  // a failing material request reads as no material
    Import();
    ASSERT_EQ(ipc.Named("AppendFaces").size(), 1u) << "only the loose faces";
    const auto& sent = Faces(0);
    EXPECT_EQ(sent.ints.size(), 8u) << "the signed-corner face and the face without materials";
    EXPECT_FLOAT_EQ(sent.floats[2], 9.0f);
    EXPECT_FLOAT_EQ(sent.floats[32], 10.0f);
}

TEST_F(ImportTest, WithoutATextureWriterOnlyTheNameIsSent) {
    Triangle(doc, 0);
    doc.MakeFail(DocumentBuilder::kModel, "texture-writer");
    Import();
    EXPECT_EQ(ipc.Names(), std::vector<std::string>{"SetModelName"});
}

TEST_F(ImportTest, MaterialIdsThatDoNotFitSixteenBitsFallBackToTheDefaults) {
    ipc.answerId = [](int n) { return n < 2 ? n : 70000 + n; };
    const int big = doc.AddMaterial("big");
    doc.SetFaceMaterials(Triangle(doc, 0), big, big);
    Import();
    EXPECT_EQ(Faces(0).ints[3], (1 << 16) | 0);

    RecordingIpc gone;  // a viewer that answers -1 for every material
    gone.answerId = [](int) { return -1; };
    SkpImporter again;
    again.Import(*doc.Document(), &gone, Root(), "gone");
    EXPECT_EQ(gone.Named("AppendFaces").at(0)->ints[3], 0) << "never -1 in the material word";
}

// A triangle as the viewer got it: its corners' ten floats each, and its material word.
struct SentTriangle {
    std::vector<float> corners;
    std::int32_t word;
    bool operator==(const SentTriangle&) const = default;
};

std::vector<SentTriangle> SentTriangles(const RecordingIpc& ipc) {
    std::vector<SentTriangle> out;
    for (const RecordedCall* faces : ipc.Named("AppendFaces"))
        for (std::size_t t = 0; t < faces->ints.size(); t += 4) {
            SentTriangle triangle{{}, faces->ints[t + 3]};
            for (std::size_t k = 0; k < 3; ++k) {
                const auto v = faces->floats.begin() + static_cast<std::ptrdiff_t>(faces->ints[t + k]) * 10;
                triangle.corners.insert(triangle.corners.end(), v, v + 10);
            }
            out.push_back(std::move(triangle));
        }
    return out;
}

// Low x, y, z and high x, y, z of every vertex sent, used or not.
std::vector<float> SentBounds(const RecordingIpc& ipc) {
    std::vector<float> b = {INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
    for (const RecordedCall* faces : ipc.Named("AppendFaces"))
        for (std::size_t v = 0; v < faces->floats.size(); v += 10)
            for (std::size_t k = 0; k < 3; ++k) {
                b[k] = std::min(b[k], faces->floats[v + k]);
                b[3 + k] = std::max(b[3 + k], faces->floats[v + k]);
            }
    return b;
}

// Each mesh's commands but its faces, and the vertices it took.
std::vector<std::pair<std::string, std::vector<float>>> MeshCommands(const RecordingIpc& ipc,
                                                                     std::vector<std::size_t>& meshVertices) {
    std::vector<std::pair<std::string, std::vector<float>>> out;
    for (const RecordedCall& c : ipc.calls) {
        if (c.name == "StartStaticMesh" || c.name == "StartBillboard") meshVertices.push_back(0);
        if (c.name == "AppendFaces") meshVertices.back() += c.floats.size() / 10;
        if (c.name.find("Mesh") != std::string::npos || c.name.find("Billboard") != std::string::npos)
            out.emplace_back(c.name, c.floats);
    }
    return out;
}

// What two placements sent in parts (parts) and whole (whole) gave the viewer: the
// same triangles in the same order (with their normals, coordinates and material
// words), the same bounds, every part and mesh within its bound, and while meshes
// are not bounded below a placement, the same meshes begun and ended alike.
void ExpectTheSameModelWithinBounds(const RecordingIpc& whole, const RecordingIpc& parts, std::size_t partBytes,
                                    std::int64_t meshVertices, std::size_t largestPart) {
    EXPECT_EQ(SentTriangles(parts), SentTriangles(whole)) << "the same triangles in the same order";
    EXPECT_EQ(SentBounds(parts), SentBounds(whole)) << "and the same bounds, unused vertices included";
    EXPECT_LE(largestPart, partBytes);
    for (const RecordedCall* faces : parts.Named("AppendFaces"))
        EXPECT_LE(FaceBatch::CommandBytes(faces->floats.size() / 10, faces->ints.size() / 4), partBytes);
    std::vector<std::size_t> wholeMeshes, partMeshes;
    const auto wholeCommands = MeshCommands(whole, wholeMeshes);
    const auto partCommands = MeshCommands(parts, partMeshes);
    ASSERT_EQ(wholeMeshes.size(), 2u);
    if (meshVertices == kMaxMeshVertices) {
        EXPECT_EQ(partCommands, wholeCommands) << "one mesh per placement, begun and ended alike";
    } else {
        EXPECT_GT(partMeshes.size(), 2 * (wholeMeshes[0] / static_cast<std::size_t>(meshVertices)));
        for (std::size_t n : partMeshes) EXPECT_LE(n, static_cast<std::size_t>(meshVertices));
        EXPECT_EQ(parts.Named("StartStaticMesh").size(), parts.Named("EndStaticMesh").size());
    }
}

TEST_F(ImportTest, APlacementLargerThanABatchArrivesWholeInPartsOfBoundedSize) {
    struct Case {
        const char* what;
        bool billboard;
        bool collinearFirst;  // a definition of collinear faces alone is walked before the rest
        std::int64_t meshVertices;
        int built;  // batches built for the two placements
    };
    const Case cases[] = {
        {"static meshes, the second resent from the cache", false, false, kMaxMeshVertices, 1},
        {"billboards, each built anew", true, false, kMaxMeshVertices, 2},
        {"parts of collinear faces alone: their bounds go with the next part", false, true, kMaxMeshVertices, 2},
        {"meshes of at most 100 vertices", false, false, 100, 1},
    };
    constexpr std::size_t kPart = 4096;
    // Seven levels of two instances each, every leaf a red triangle at its own height,
    // in a definition placed twice.
    const auto import = [&](const Case& c, std::size_t partBytes, std::int64_t meshVertices, RecordingIpc& r,
                            SkpImporter& i) {
        DocumentBuilder d;
        const int red = d.AddMaterial("red");
        std::vector<int> level;
        for (int k = 0; k < 7; ++k) level.push_back(d.AddDefinition("L" + std::to_string(k)));
        for (std::size_t k = 0; k + 1 < level.size(); ++k) {
            d.AddInstance(level[k], level[k + 1], kIdentity);
            d.AddInstance(level[k], level[k + 1], Translation(0, 0, 1 << k));
        }
        d.SetFaceMaterials(Triangle(d, level.back()), red, 0);
        const int placed = d.AddDefinition("placed");
        if (c.billboard) d.SetBehaviour(placed, "AlwaysFaceCamera", true);
        if (c.collinearFirst) {
            const int line = d.AddDefinition("line");
            // The lowest first: only the bounds of the first part, which has no triangle, reach down to it.
            for (int k = 0; k < 60; ++k) {
                const double z = k - 100.0;
                d.AddFace(line, {0, 0, z, 1, 0, z, 2, 0, z}, {1, 2, 3}, {}, {}, {});
            }
            d.AddInstance(placed, line, kIdentity);
        }
        d.AddInstance(placed, level.front(), kIdentity);
        d.AddInstance(0, placed, kIdentity);
        d.AddInstance(0, placed, Translation(100, 0, 0));
        i.SetBatchLimits(partBytes, meshVertices);
        i.Import(*d.Document(), &r, Root(), "tree");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingIpc whole, parts;
        SkpImporter wholeImporter, partsImporter;
        import(c, std::size_t{1} << 30, kMaxMeshVertices, whole, wholeImporter);
        import(c, kPart, c.meshVertices, parts, partsImporter);
        ASSERT_EQ(SentTriangles(whole).size(), 128u);
        ExpectTheSameModelWithinBounds(whole, parts, kPart, c.meshVertices, partsImporter.LargestPartBytes());
        EXPECT_GT(parts.Named("AppendFaces").size(), 2 * whole.Named("AppendFaces").size());
        EXPECT_EQ(partsImporter.BatchesBuilt(), c.built);
    }
}

// A side x side grid of two triangles a cell on z = height, as a terrain or a scan
// is one face: every point has a normal and front and back coordinates of its own.
// extraPoint adds a point far off that no triangle uses; collinear makes the first
// row of cells flat (its triangles degenerate).
int GridFace(DocumentBuilder& doc, int container, int side, double height, bool extraPoint = false,
             bool collinear = false) {
    std::vector<double> points, normals, front, back;
    const int row = side + 1;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            points.insert(points.end(), {double(x), collinear && y == 1 ? 0.0 : double(y), height + 0.01 * x});
            normals.insert(normals.end(), {0.001 * x, 0.001 * y, 1});
            front.insert(front.end(), {0.1 * x, 0.1 * y});
            back.insert(back.end(), {-0.1 * x, 0.2 * y});
        }
    if (extraPoint) {
        points.insert(points.end(), {-50, 70, height - 30});
        normals.insert(normals.end(), {0, 0, 1});
        front.insert(front.end(), {0, 0});
        back.insert(back.end(), {0, 0});
    }
    std::vector<int> corners;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int p = y * row + x + 1;
            // Signs mark hidden edges only.
            corners.insert(corners.end(), {p, p + 1, -(p + row + 1), p, p + row + 1, p + row});
        }
    return doc.AddFace(container, points, corners, normals, front, back);
}

TEST_F(ImportTest, OneFaceLargerThanAPartArrivesWholeInPartsAndMeshesWithinTheirBounds) {
    struct Case {
        const char* what;
        bool textured;
        bool billboard;
        bool extraPoint;
        bool collinear;
        std::int64_t meshVertices;
    };
    const Case cases[] = {
        {"plain", false, false, false, false, kMaxMeshVertices},
        {"textured on both sides", true, false, false, false, kMaxMeshVertices},
        {"a billboard", false, true, false, false, kMaxMeshVertices},
        {"a point no triangle uses: its bounds still arrive", false, false, true, false, kMaxMeshVertices},
        {"degenerate triangles dropped", false, false, false, true, kMaxMeshVertices},
        {"meshes of at most 300 vertices", true, false, true, false, 300},
    };
    constexpr std::size_t kPart = 8192;
    // Small faces around one large face, in a definition placed twice (the second
    // placement resent from the cache where its batch was kept).
    const auto import = [&](const Case& c, std::size_t partBytes, std::int64_t meshVertices, RecordingIpc& r) {
        DocumentBuilder d;
        const int paint = d.AddMaterial("paint");
        if (c.textured) d.SetMaterialTexture(paint, Source("paint.png"));
        const int placed = d.AddDefinition("terrain");
        if (c.billboard) d.SetBehaviour(placed, "AlwaysFaceCamera", true);
        d.SetFaceMaterials(Triangle(d, placed, -1), paint, 0);
        d.SetFaceMaterials(GridFace(d, placed, 40, 0, c.extraPoint, c.collinear), paint, paint);
        d.SetFaceMaterials(Triangle(d, placed, 1), 0, paint);
        d.AddInstance(0, placed, kIdentity);
        d.AddInstance(0, placed, QuarterTurn(100, 0, 0));
        SkpImporter i;
        i.SetBatchLimits(partBytes, meshVertices);
        i.Import(*d.Document(), &r, Root(), "terrain");
        return i.LargestPartBytes();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingIpc whole, parts;
        import(c, std::size_t{1} << 30, kMaxMeshVertices, whole);
        const std::size_t largest = import(c, kPart, c.meshVertices, parts);
        const std::size_t triangles = 2 * (2 + 2 * 40 * (c.collinear ? 39 : 40));
        ASSERT_EQ(SentTriangles(whole).size(), triangles);
        ExpectTheSameModelWithinBounds(whole, parts, kPart, c.meshVertices, largest);
        EXPECT_GE(parts.Named("AppendFaces").size(), 2 * (FaceBatch::CommandBytes(41 * 41, 3200) / kPart));
    }
}

TEST_F(ImportTest, AFaceThatFitsAPartIsSentAsBeforeWithAllItsPoints) {
    // Up to the part's bound a face joins a part whole, its points in the host's
    // order, unused ones included: such imports keep their bytes.
    GridFace(doc, 0, 3, 0, true);
    importer.SetBatchLimits(FaceBatch::CommandBytes(17 + 2, 18), kMaxMeshVertices);
    Import();
    ASSERT_EQ(ipc.Named("AppendFaces").size(), 1u);
    EXPECT_EQ(Faces(0).floats.size(), 17u * 10) << "sixteen grid points and the unused one";
    EXPECT_FLOAT_EQ(Faces(0).floats[16 * 10 + 2], -30.0f);
    EXPECT_EQ(Faces(0).ints.size(), 18u * 4);
    EXPECT_EQ(Faces(0).ints[0], 0);
    EXPECT_EQ(Faces(0).ints[2], 5) << "the host's own point numbers, less one";
}

TEST_F(ImportTest, TheStopCheckIsAskedInsideOneLargeFacePlainOrEmitting) {
    // One face of 80,000 triangles: the check comes at least every 4096 triangles read
    // while the import is inside it, in the surface phase and the light-emitting one.
    for (const bool emitting : {false, true}) {
        SCOPED_TRACE(emitting ? "emitting" : "plain");
        DocumentBuilder d;
        const int face = GridFace(d, 0, 200, 0);
        if (emitting) {
            // Light only: the face is read by the light-emitting phase alone.
            const int glow = d.AddMaterial("glow");
            d.SetAttribute(glow, kAttributeDictionary, "light_power", std::int32_t{10});
            d.SetAttribute(glow, kAttributeDictionary, "hidden_lem", true);
            d.SetFaceMaterials(face, glow, 0);
        }
        RecordingIpc r;
        SkpImporter i;
        int asked = 0;
        i.SetStopCheck([&] {
            ++asked;
            return false;
        });
        EXPECT_TRUE(i.Import(*d.Document(), &r, Root(), "terrain"));
        EXPECT_GE(asked, 80000 / 4096);
        EXPECT_EQ(r.Named("AppendLEMLight").size(), emitting ? 1u : 0u);

        // Stopped inside the face: nothing more of it is read or sent, and its mesh is ended.
        RecordingIpc stopped;
        SkpImporter stopping;
        asked = 0;
        stopping.SetStopCheck([&] { return ++asked > 3; });
        EXPECT_FALSE(stopping.Import(*d.Document(), &stopped, Root(), "terrain"));
        EXPECT_TRUE(stopping.WasStopped());
        EXPECT_EQ(asked, 4);
        EXPECT_LT(SentTriangles(stopped).size(), 4u * 4096);
        EXPECT_EQ(stopped.Named("StartStaticMesh").size(), stopped.Named("EndStaticMesh").size());
        EXPECT_TRUE(stopped.Named("AppendLEMLight").empty());
    }
}

TEST_F(ImportTest, ProgressIsTheFractionOfCountedTrianglesSent) {
    const int box = doc.AddDefinition("box");
    Triangle(doc, box);
    Triangle(doc, box, 1);
    doc.AddInstance(0, box, kIdentity);
    doc.AddInstance(0, box, kIdentity);
    const int hidden = doc.AddLayer("hidden", false);
    doc.SetLayer(doc.AddInstance(0, box, kIdentity), hidden);
    Import();
    std::vector<float> progress;
    for (const auto* c : ipc.Named("SetProgress")) progress.push_back(c->floats[0]);
    EXPECT_EQ(progress, (std::vector<float>{0.0f, 2.0f / 6, 4.0f / 6, 0.0f})) << "hidden geometry counts in the total";
}

}  // namespace
}  // namespace vl::test
