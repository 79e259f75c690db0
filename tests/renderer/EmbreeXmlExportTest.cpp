// The Embree XML export of the render scene: the element tree, the side file's
// arrays, the material rules, the lights, the texture files, and that a failed
// export leaves what was there before.

#include "renderer/EmbreeXmlFormat.h"
#include "renderer/RenderScene.h"
#include "SceneTestUtil.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace vl;
using namespace vl::test;
namespace pt = boost::property_tree;

namespace {

// Reads the whole file in binary mode, so the side file's bytes and the PPM pixel bytes arrive
// unchanged. A file that cannot be opened gives an empty string, which the failure test relies on
// when it checks that the first export wrote something.
std::string ReadText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// boost's read_xml throws on a missing or malformed file, so a broken export fails the test with
// an exception rather than yielding an empty tree.
pt::ptree ReadXml(const std::string& file) {
    pt::ptree tree;
    pt::read_xml(file, tree);
    return tree;
}

// A ptree can hold many children under the same key, and get_child returns only the first. Walking
// the direct children keeps every TriangleMesh or light in document order. The pointers point into
// `parent` and stay valid only while it lives.
std::vector<const pt::ptree*> Children(const pt::ptree& parent, const std::string& name) {
    std::vector<const pt::ptree*> found;
    for (const auto& [key, child] : parent)
        if (key == name) found.push_back(&child);
    return found;
}

// Parameter name -> (type, text).
std::map<std::string, std::pair<std::string, std::string>> Parameters(const pt::ptree& mesh) {
    // Each child of material.parameters has its element name (float, float3 or texture) as key and
    // a name attribute. The map is keyed by that attribute, so a repeated name keeps only the last
    // value.
    std::map<std::string, std::pair<std::string, std::string>> found;
    for (const auto& [type, parameter] : mesh.get_child("material.parameters"))
        found[parameter.get<std::string>("<xmlattr>.name")] = {type, parameter.data()};
    return found;
}

// The size attribute counts elements, not scalars, so it is multiplied by perElement. For example,
// size 4 positions at 3 floats each gives 12 floats, or 48 bytes read from `ofs`.
template <typename T>
std::vector<T> SideArray(const std::string& bytes, const pt::ptree& mesh, const std::string& name, int perElement) {
    const auto offset = mesh.get<std::size_t>(name + ".<xmlattr>.ofs");
    const auto size = mesh.get<std::size_t>(name + ".<xmlattr>.size");
    std::vector<T> values(size * perElement);
    // The EXPECT records an out-of-range array, and the `if` below stops memcpy from reading past
    // the end. In that case the values stay zero.
    EXPECT_LE(offset + values.size() * sizeof(T), bytes.size()) << name;
    if (offset + values.size() * sizeof(T) <= bytes.size())
        std::memcpy(values.data(), bytes.data() + offset, values.size() * sizeof(T));
    return values;
}

// The specular triple and the 20 passed below reappear in the export as Ks and Ns. The texture
// flag is 1 only when a path is given. The returned id is what the tests pack into Word() for
// faces.
int AddMaterial(RenderScene& scene, Float3 diffuse, float opacity, float reflectance, float refraction = 1.0f,
                const std::string& texture = "", float bump = 0.0f) {
    const float specular[3] = {0.1f, 0.2f, 0.3f};
    return scene.AppendMaterial(diffuse.data(), diffuse.data(), specular, 1.0f, 20.0f, reflectance, 0, refraction, 0,
                                opacity, texture.empty() ? 0 : 1, texture.c_str(), bump);
}

// Six vertices at x = 0..5 (y = 10 x x, z = 100 (x mod 3)), front uv (x, -x).
std::vector<float> SixVertices() {
    // From x alone, the checks can rebuild y, z and the front uv pair of every vertex. The
    // trailing 9, 9 never match those expected texcoords, so finding (x, -x) shows which uv pair
    // is written.
    std::vector<Vertex> vertices;
    for (int i = 0; i < 6; ++i) {
        const auto f = static_cast<float>(i);
        vertices.push_back({f, 10 * f * f, 100.0f * static_cast<float>(i % 3), 0, 0, 1, f, -f, 9, 9});
    }
    return Flatten(vertices);
}

// Each triangle takes four ints: three vertex indices and a Word of material ids, hence size / 4
// triangles. Every call makes a separate static mesh over the same six vertices.
void AddMesh(RenderScene& scene, const std::vector<std::int32_t>& triangles) {
    const std::vector<float> vertices = SixVertices();
    scene.StartStaticMesh();
    scene.AppendFaces(6, vertices.data(), static_cast<int>(triangles.size() / 4), triangles.data());
    scene.EndStaticMesh();
}

// gtest builds a fresh fixture for each TEST_F, so every test starts with an empty scene and an
// empty folder.
class EmbreeXmlExport : public ::testing::Test {
protected:
    // File("") is the folder itself, so texture files land beside scene.xml and scene.bin.
    bool Export(std::string& error) {
        return scene.ExportEmbreeXml(folder.File("scene.xml"), folder.File("scene.bin"), folder.File(""), error);
    }
    // A fatal ASSERT inside a helper returns only from the helper, not from the calling test.
    void ExportOk() {
        std::string error;
        ASSERT_TRUE(Export(error)) << error;
    }

    TempFolder folder;
    RenderScene scene;
};

}  // namespace

// FormatAffineSpace takes four column vectors and writes the 3x4 matrix row by row: row i is
// (c0[i], c1[i], c2[i], c3[i]). So {1,2,3},{4,5,6},{7,8,9},{10,11,12} becomes 1 4 7 10 2 5 8 11 3
// 6 9 12. FormatFloat prints 1.0f as "1" but 0.1f as 0.100000001, showing the float's exact stored
// value.
TEST(EmbreeXmlFormat, AffineSpaceAndNumbersInFixedText) {
    EXPECT_EQ(FormatAffineSpace({-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0}),
              "-1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 -1.000000 "
              "0.000000 0.000000");
    EXPECT_EQ(FormatAffineSpace({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}),
              "1.000000 4.000000 7.000000 10.000000 2.000000 5.000000 8.000000 11.000000 3.000000 6.000000 "
              "9.000000 12.000000");
    EXPECT_EQ(FormatFloat3({0.5f, -2.0f, 1000.0f}), "0.500000 -2.000000 1000.000000");
    EXPECT_EQ(FormatFloat(1.0f), "1");
    EXPECT_EQ(FormatFloat(0.1f), "0.100000001");
}

TEST_F(EmbreeXmlExport, MeshesSplitByFrontMaterialWithTheirOwnVertices) {
    const int plain = AddMaterial(scene, {0.5f, 0.5f, 0.5f}, 1.0f, 0.0f);
    const int red = AddMaterial(scene, {1.0f, 0.0f, 0.0f}, 1.0f, 0.0f);
    // The red triangle comes first, yet the plain one (lower id) is written first.
    AddMesh(scene, {3, 4, 5, Word(red, plain), 0, 1, 2, Word(plain, red), 2, 1, 5, Word(plain, plain)});
    AddMesh(scene, {5, 4, 0, Word(plain, plain)});
    scene.Rebuild();
    ExportOk();

    const pt::ptree tree = ReadXml(folder.File("scene.xml"));
    // get_child throws if any step of the path is missing, so the layout scene > Group > Transform
    // is checked as well.
    const pt::ptree& transform = tree.get_child("scene.Group.Transform");
    const auto meshes = Children(transform, "TriangleMesh");
    ASSERT_EQ(meshes.size(), 3u);
    const std::string side = ReadText(folder.File("scene.bin"));

    struct Expected {
        std::vector<float> xs;  // positions' x: the original vertex numbers
        std::vector<std::int32_t> triangles;
    };
    // Each output mesh keeps only the vertices it uses, in ascending original order, and renumbers
    // triangles to match. In mesh 0, vertices 0,1,2,5 become 0..3, so 2,1,5 becomes 2,1,3. In mesh
    // 2, vertices 0,4,5 become 0,1,2, so 5,4,0 becomes 2,1,0.
    const Expected expected[] = {
        {{0, 1, 2, 5}, {0, 1, 2, 2, 1, 3}},
        {{3, 4, 5}, {0, 1, 2}},
        {{0, 4, 5}, {2, 1, 0}},
    };
    // Runs across all meshes because the side file is one stream shared by every mesh.
    std::size_t offset = 0;
    for (int i = 0; i < 3; ++i) {
        const pt::ptree& mesh = *meshes[i];
        SCOPED_TRACE("mesh " + std::to_string(i));
        // Ids and names count output meshes across the whole export, not source meshes.
        EXPECT_EQ(mesh.get<int>("<xmlattr>.id"), i);
        EXPECT_EQ(mesh.get<std::string>("<xmlattr>.name"), "mesh" + std::to_string(i));
        const auto positions = SideArray<float>(side, mesh, "positions", 3);
        const auto normals = SideArray<float>(side, mesh, "normals", 3);
        const auto uvs = SideArray<float>(side, mesh, "texcoords", 2);
        const auto triangles = SideArray<std::int32_t>(side, mesh, "triangles", 3);
        const std::size_t n = expected[i].xs.size();
        ASSERT_EQ(positions.size(), 3 * n);
        for (std::size_t v = 0; v < n; ++v) {
            const float x = expected[i].xs[v];
            EXPECT_EQ(positions[3 * v], x);
            EXPECT_EQ(positions[3 * v + 1], 10 * x * x);
            EXPECT_EQ(positions[3 * v + 2], 100.0f * static_cast<float>(static_cast<int>(x) % 3));
            // Checked with a tolerance, not for exact equality like the other components.
            EXPECT_NEAR(normals[3 * v + 2], 1.0f, 1e-6f);
            EXPECT_EQ(uvs[2 * v], x) << "front coordinates";
            EXPECT_EQ(uvs[2 * v + 1], -x);
        }
        EXPECT_EQ(triangles, expected[i].triangles);
        // Arrays back to back: positions, normals, texcoords, triangles, mesh after mesh.
        for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::size_t>>{
                 {"positions", 12 * n}, {"normals", 12 * n}, {"texcoords", 8 * n},
                 {"triangles", 12 * expected[i].triangles.size() / 3}}) {
            // Byte counts assume 4-byte floats and ints: 12 per vertex for positions and normals,
            // 8 for texcoords, 12 per triangle. Mesh 0 (n = 4, 2 triangles) takes 48+48+32+24 =
            // 152 bytes. The two three-vertex meshes take 108 each, so offset ends at 368.
            EXPECT_EQ(mesh.get<std::size_t>(name + ".<xmlattr>.ofs"), offset) << name;
            offset += bytes;
        }
    }
    // The side file holds nothing beyond the arrays: no header, padding or trailer.
    EXPECT_EQ(side.size(), offset);
    // The matrix sends a scene point (x, y, z) to (-x, z, -y). It wraps every mesh and light in
    // the Transform.
    EXPECT_EQ(transform.get<std::string>("AffineSpace"),
              "-1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 -1.000000 "
              "0.000000 0.000000");
}

TEST_F(EmbreeXmlExport, MaterialRulesTexturesAndPlainQuotes) {
    const std::string png = folder.File("texture.png");
    // 2 x 1: opaque red, half-transparent blue.
    WriteRgbaPng(png, 2, 1, {255, 0, 0, 255, 0, 0, 255, 128});
    struct Case {
        int id;
        std::string code;
        std::map<std::string, std::pair<std::string, std::string>> parameters;
    };
    // Diffuse 0.2/0.4/0.6 with refraction 1.5 comes out as Dielectric: etaInside 1.5, etaOutside
    // 1, and the diffuse colour as transmission.
    const int dielectric = AddMaterial(scene, {0.2f, 0.4f, 0.6f}, 0.3f, 0.9f, 1.5f);
    // Comes out as Mirror with reflectance = diffuse x 0.9: 0.5, 0.4, 0.2 become 0.45, 0.36, 0.18.
    const int mirror = AddMaterial(scene, {0.5f, 0.4f, 0.2f}, 0.5f, 0.9f);
    // Despite reflectance 0.8, this one stays Obj, with its opacity 0.75 written as d.
    const int plain = AddMaterial(scene, {0.25f, 0.5f, 0.75f}, 0.75f, 0.8f);
    // Textured materials write Kd as white and d as 1. The texel colours come from map_Kd and
    // map_d instead. Bump 0.5 adds map_Bump on the colour file.
    const int textured = AddMaterial(scene, {0.25f, 0.5f, 0.75f}, 1.0f, 0.0f, 1.0f, png, 0.5f);
    // With bump 0.001 no map_Bump is written; the rest matches the textured case.
    const int flat = AddMaterial(scene, {0.25f, 0.5f, 0.75f}, 1.0f, 0.0f, 1.0f, png, 0.001f);
    // `textured` is used by two meshes, mesh 3 and mesh 5; the latter is checked against
    // expected[3].
    for (const int id : {dielectric, mirror, plain, textured, flat, textured}) AddMesh(scene, {0, 1, 2, Word(id, 0)});
    scene.Rebuild();
    ExportOk();

    const std::string text = ReadText(folder.File("scene.xml"));
    // read_xml unescapes entities, so only the raw text shows that quotes are written as plain
    // characters.
    EXPECT_EQ(text.find("&quot;"), std::string::npos);
    EXPECT_NE(text.find("<code>\"Obj\"</code>"), std::string::npos);
    const pt::ptree tree = ReadXml(folder.File("scene.xml"));
    const auto meshes = Children(tree.get_child("scene.Group.Transform"), "TriangleMesh");
    ASSERT_EQ(meshes.size(), 6u);
    // Texture file names come from the material id, one colour/alpha pair per textured material.
    const std::string colour = std::to_string(textured) + "_color.ppm";
    const std::string alpha = std::to_string(textured) + "_alpha.ppm";
    const std::string flatColour = std::to_string(flat) + "_color.ppm";
    using P = std::map<std::string, std::pair<std::string, std::string>>;
    const P expected[] = {
        {{"etaInside", {"float", "1.5"}}, {"etaOutside", {"float", "1"}},
         {"transmission", {"float3", "0.200000 0.400000 0.600000"}}},
        {{"reflectance", {"float3", "0.450000 0.360000 0.180000"}}},
        {{"d", {"float", "0.75"}}, {"Kd", {"float3", "0.250000 0.500000 0.750000"}},
         {"Ks", {"float3", "0.100000 0.200000 0.300000"}}, {"Ns", {"float", "20"}}},
        {{"d", {"float", "1"}}, {"Kd", {"float3", "1.000000 1.000000 1.000000"}},
         {"Ks", {"float3", "0.100000 0.200000 0.300000"}}, {"Ns", {"float", "20"}},
         {"map_d", {"texture", alpha}}, {"map_Kd", {"texture", colour}}, {"map_Bump", {"texture", colour}}},
        {{"d", {"float", "1"}}, {"Kd", {"float3", "1.000000 1.000000 1.000000"}},
         {"Ks", {"float3", "0.100000 0.200000 0.300000"}}, {"Ns", {"float", "20"}},
         {"map_d", {"texture", std::to_string(flat) + "_alpha.ppm"}},
         {"map_Kd", {"texture", flatColour}}},
    };
    const char* codes[] = {"Dielectric", "Mirror", "Obj", "Obj", "Obj", "Obj"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("mesh " + std::to_string(i));
        // The code value carries its quote characters as part of the text.
        EXPECT_EQ(meshes[i]->get<std::string>("material.code"), std::string("\"") + codes[i] + "\"");
        P parameters = Parameters(*meshes[i]);
        for (auto& [name, value] : parameters)
            if (value.first == "texture") value.second = value.second.substr(1, value.second.size() - 2);
        EXPECT_EQ(parameters, expected[i == 5 ? 3 : i]);
    }

    // The colour file holds the texel colours, the alpha file the alpha three times.
    const std::string colourBytes = ReadText(folder.File(colour));
    const std::string alphaBytes = ReadText(folder.File(alpha));
    // Guards the substr(size - 6) calls below, which would throw on a shorter string.
    ASSERT_GE(colourBytes.size(), 6u);
    ASSERT_GE(alphaBytes.size(), 6u);
    // P6 is the binary PPM header; the pixel bytes end the file.
    EXPECT_EQ(colourBytes.substr(0, 2), "P6");
    // Last six bytes are the two texels' RGB: red, then blue.
    EXPECT_EQ(colourBytes.substr(colourBytes.size() - 6), std::string("\xFF\x00\x00\x00\x00\xFF", 6));
    // Alpha 255 and 128 (0x80), each repeated three times.
    EXPECT_EQ(alphaBytes.substr(alphaBytes.size() - 6), std::string("\xFF\xFF\xFF\x80\x80\x80", 6));
    // Written once, though two meshes use it: nothing else in the folder but these.
    int files = 0;
    // Seven entries: texture.png, scene.xml, scene.bin and the two PPM pairs. A second write of
    // the shared texture or a leftover temporary would raise the count.
    for (const auto& entry : std::filesystem::directory_iterator(folder.File(""))) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 7) << "texture.png, scene.xml, scene.bin and two pairs of PPM files";
}

TEST_F(EmbreeXmlExport, LightsInTheRenderersFrame) {
    const float colour[3] = {0.5f, 0.25f, 1.0f};
    const float position[3] = {1, 2, 3};
    const float down[3] = {0, 0, -2};
    // Record 0, the sun, is a directional light.
    const float sunColour[3] = {1.0f, 0.5f, 0.25f};
    const float sunDirection[3] = {0.0f, 0.6f, -0.8f};
    scene.AppendDirectionalLight(sunColour, sunDirection);
    scene.AppendPointLight(colour, position);
    scene.AppendSpotLight(colour, position, down, 0.5f, 1.0f);
    ExportOk();
    const pt::ptree tree = ReadXml(folder.File("scene.xml"));
    const pt::ptree& transform = tree.get_child("scene.Group.Transform");
    const auto suns = Children(transform, "DirectionalLight");
    ASSERT_EQ(suns.size(), 1u);
    // The sun's E is its colour times 3: 1, 0.5, 0.25 become 3, 1.5, 0.75.
    EXPECT_EQ(suns[0]->get<std::string>("E"), "3.000000 1.500000 0.750000");
    // A directional light puts its direction in the third column and zeros elsewhere.
    EXPECT_EQ(suns[0]->get<std::string>("AffineSpace"), FormatAffineSpace({0, 0, 0}, {0, 0, 0}, {0, 0.6f, -0.8f}, {0, 0, 0}));
    const auto points = Children(transform, "PointLight");
    ASSERT_EQ(points.size(), 1u);
    // Point and spot intensities are colour times 1000: 0.5 becomes 500.
    EXPECT_EQ(points[0]->get<std::string>("I"), "500.000000 250.000000 1000.000000");
    EXPECT_EQ(points[0]->get<std::string>("AffineSpace"), FormatAffineSpace({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 2, 3}));
    const auto spots = Children(transform, "SpotLight");
    ASSERT_EQ(spots.size(), 1u);
    // The spot's direction (0, 0, -2) is written normalised as (0, 0, -1), with the position in
    // the fourth column.
    EXPECT_EQ(spots[0]->get<std::string>("AffineSpace"), FormatAffineSpace({0, 0, 0}, {0, 0, 0}, {0, 0, -1}, {1, 2, 3}));
    EXPECT_EQ(spots[0]->get<std::string>("I"), "500.000000 250.000000 1000.000000");
    const RenderLight& spot = scene.lights.back();
    // Reads the stored angles back rather than 0.5 and 1.0, so the check holds whatever
    // AppendSpotLight stores. The export converts radians to degrees with pi as 3.141592.
    EXPECT_EQ(spots[0]->get<std::string>("angleMin"), FormatFloat(spot.innerAngle / 3.141592f * 180.0f));
    EXPECT_EQ(spots[0]->get<std::string>("angleMax"), FormatFloat(spot.outerAngle / 3.141592f * 180.0f));
}

TEST_F(EmbreeXmlExport, BadMaterialIdGetsThePlainDefaults) {
    AddMaterial(scene, {0.5f, 0.5f, 0.5f}, 1.0f, 0.0f);
    AddMesh(scene, {0, 1, 2, Word(0, 0)});
    scene.Rebuild();
    // Set after Rebuild so the export sees an id that no material has.
    scene.meshes[0]->materialIds[0] = Word(0xFFFF, 0);
    ExportOk();
    const pt::ptree tree = ReadXml(folder.File("scene.xml"));
    const auto meshes = Children(tree.get_child("scene.Group.Transform"), "TriangleMesh");
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0]->get<std::string>("material.code"), "\"Obj\"");
}

TEST_F(EmbreeXmlExport, AFailedExportKeepsTheEarlierFilesAndSaysWhy) {
    AddMaterial(scene, {0.5f, 0.5f, 0.5f}, 1.0f, 0.0f);
    AddMesh(scene, {0, 1, 2, Word(0, 0)});
    scene.Rebuild();
    // The first export gives the baseline that later failures must leave untouched.
    ExportOk();
    const std::string before = ReadText(folder.File("scene.xml"));
    ASSERT_FALSE(before.empty());

    // The texture folder does not exist: the PPM files cannot be written.
    RenderScene textured;
    const std::string png = folder.File("texture.png");
    WriteRgbaPng(png, 1, 1, {1, 2, 3, 255});
    AddMaterial(textured, {1, 1, 1}, 1.0f, 0.0f, 1.0f, png);
    AddMesh(textured, {0, 1, 2, Word(0, 0)});
    textured.Rebuild();
    std::string error;
    // The texture folder does not exist, so the PPM files cannot be written. The error must name
    // that folder, and scene.xml must keep its earlier text.
    EXPECT_FALSE(textured.ExportEmbreeXml(folder.File("scene.xml"), folder.File("scene.bin"),
                                          folder.File("missing"), error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_EQ(ReadText(folder.File("scene.xml")), before);

    // A target in a folder that does not exist.
    error.clear();
    // The XML target's own folder is missing, so the export fails.
    EXPECT_FALSE(scene.ExportEmbreeXml(folder.File("missing/scene.xml"), folder.File("missing/scene.bin"),
                                       folder.File("missing"), error));
    EXPECT_FALSE(error.empty());

    // No temporary file stays behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("")))
        EXPECT_EQ(entry.path().filename().string().rfind('.', 0), std::string::npos) << entry.path();

    // An XML that cannot be replaced (a folder of that name): the earlier side file comes back.
    const std::string side = ReadText(folder.File("scene.bin"));
    // A directory named pair.xml makes the XML impossible to replace. pair.bin is first given the
    // known side-file bytes so that their return can be compared.
    std::filesystem::create_directory(folder.File("pair.xml"));
    std::filesystem::copy_file(folder.File("scene.bin"), folder.File("pair.bin"));
    error.clear();
    EXPECT_FALSE(textured.ExportEmbreeXml(folder.File("pair.xml"), folder.File("pair.bin"), folder.File(""), error));
    EXPECT_NE(error.find("pair.xml"), std::string::npos) << error;
    EXPECT_EQ(ReadText(folder.File("pair.bin")), side);
    // The directory and the side-file copy are removed once checked.
    std::filesystem::remove(folder.File("pair.xml"));
    std::filesystem::remove(folder.File("pair.bin"));
    std::filesystem::remove(folder.File("0_color.ppm"));

    // The name a fixed temporary file once had is an ordinary target.
    ASSERT_TRUE(scene.ExportEmbreeXml(folder.File("tmp_embree.xml"), folder.File("tmp_embree.bin"),
                                      folder.File(""), error))
        << error;
    // The XML text is byte-for-byte equal to the first export's, though the side file now has
    // another name.
    EXPECT_EQ(ReadText(folder.File("tmp_embree.xml")), before);
}
