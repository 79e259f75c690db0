// The importer's material phase, read off the commands it writes.

#include "tests/extension/ImportFixture.h"

#include "common/ImageLimits.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

namespace vl::test {
namespace {

using host::HostValue;

TEST_F(ImportTest, DefaultFaceColoursAreSentEvenForAnEmptyDocument) {
    // Colours read with red in the low byte: 0x0000FF is a red front, 0xFF0000 a blue back.
    doc.SetFaceColours(0x0000FF, 0xFF0000);
    Import();
    const auto materials = ipc.Named("AppendMaterial");
    ASSERT_EQ(materials.size(), 2u);
    // The first nine floats are 0.3 times the colour, the colour itself, then a fixed 0.5 grey.
    EXPECT_EQ(std::vector<float>(materials[0]->floats.begin(), materials[0]->floats.begin() + 9),
              (std::vector<float>{0.3f, 0, 0, 1, 0, 0, 0.5f, 0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(materials[1]->floats[5], 1.0f);  // blue back
    // The defaults keep refraction index 0, while a plain material below gets 1.
    EXPECT_FLOAT_EQ(materials[0]->floats[12], 0.0f) << "the defaults keep index of refraction 0";
}

TEST_F(ImportTest, DictionaryValuesBecomeMaterialParameters) {
    struct Case {
        const char* key;
        HostValue value;
        int field;  // index into the recorded floats
        float expected;
    };
    // Fields: 9 diffuse factor, 10 specular exponent, 11 reflectance, 12 refraction index, 14 bump depth.
    const std::vector<std::vector<Case>> cases = {
        {{"reflection", 0.04, 10, 0.0f}, {"reflection", 0.04, 11, 0.04f}},
        {{"reflection", 0.3, 10, 158.489f}, {"reflection", 0.3, 11, 0.3f}},
        {{"reflection", 0.05, 10, 15.8489f}},
        {{"reflection", 0.5, 10, 750.0f}, {"reflection", 0.5, 11, 0.375f}, {"reflection_blur", true, 10, 750.0f}},
        {{"refraction", 0.005, 12, 1.0f}},
        {{"refraction", 1.5, 12, 1.5f}},
        {{"bump_depth", 5.0, 14, 0.5f}},
        {{"bump_depth", std::int32_t{-5}, 14, -0.5f}},
        {{"diffuse", 0.5, 9, 0.5f}},
        {{"light_power", 0.0, 9, 0.0f}},  // a dictionary without "diffuse": factor 0, as the host stores it
    };
    std::vector<int> ids;
    for (const auto& c : cases) {
        const int m = doc.AddMaterial("m");
        doc.SetMaterialColour(m, 0xFFFFFF);
        // Every entry of one inner vector goes into the same material's dictionary; only key and
        // value are used here.
        for (const auto& [key, value, field, expected] : c) doc.SetAttribute(m, kAttributeDictionary, key, value);
        doc.SetFaceMaterials(Triangle(doc, 0), m, 0);
        ids.push_back(m);
    }
    Import();
    for (std::size_t i = 0; i < cases.size(); ++i)
        for (const auto& [key, value, field, expected] : cases[i])
            EXPECT_NEAR(Material(i).floats[static_cast<std::size_t>(field)], expected, std::abs(expected) * 1e-4f + 1e-6f)
                << "case " << i << " " << key;
    EXPECT_EQ(Material(3).ints[0], 1) << "reflection_blur is the glossy reflection flag";
    // White colour and factor 0.5: the diffuse green, float 4, is 0.5.
    EXPECT_FLOAT_EQ(Material(8).floats[4], 0.5f) << "diffuse colour times the factor";
}

TEST_F(ImportTest, WithoutDictionaryAMaterialIsPlainAndOpaqueUnlessItUsesOpacity) {
    const int plain = doc.AddMaterial("plain");
    doc.SetMaterialColour(plain, 0x00FF00);
    const int glass = doc.AddMaterial("glass");
    doc.SetMaterialOpacity(glass, 0.25);
    doc.SetFaceMaterials(Triangle(doc, 0), plain, glass);
    Import();
    // The whole record: 0.3 times green, green, grey 0.5, then diffuse factor 1, exponent 0,
    // reflectance 0, refraction index 1, opacity 1 (float 13, as the glass check shows) and bump
    // depth 0.
    EXPECT_EQ(Material(0).floats, (std::vector<float>{0, 0.3f, 0, 0, 1, 0, 0.5f, 0.5f, 0.5f, 1, 0, 0, 1, 1, 0}));
    EXPECT_FLOAT_EQ(Material(1).floats[4], 0.0f) << "no colour reads black";
    EXPECT_FLOAT_EQ(Material(1).floats[13], 0.25f);
}

TEST_F(ImportTest, TexturesAreWrittenUnderGuidNamesIntoAPrivateFolderAndRemovedAfterTheirCommand) {
    // Source names paired with the extension of the copy written: only jpg and jpeg endings are
    // kept, lower-cased, and any other ending, or none, becomes .png.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"wood.TGA", ".png"}, {"photo.jpg", ".jpg"}, {"plain", ".png"}, {"scan.TIFF", ".png"},
        {"script.sh", ".png"}, {"pic.JPEG", ".jpeg"}, {"archive.tar.GZ", ".png"}};
    for (const auto& [name, ext] : names) {
        const int m = doc.AddMaterial(name);
        doc.SetMaterialTexture(m, Source(name));
        doc.SetFaceMaterials(Triangle(doc, 0), m, 0);
    }
    Import();
    // A folder vellicor- plus six characters under the root, holding files named in GUID form with
    // upper-case hex and the extension captured as group 1.
    const std::regex guid(".*/vellicor-[A-Za-z0-9]{6}/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{16}(\\.[a-z]+)");
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::smatch match;
        const std::string path = Material(i).text;
        ASSERT_TRUE(std::regex_match(path, match, guid)) << path;
        EXPECT_EQ(match[1], names[i].second) << names[i].first;
        EXPECT_EQ(path.rfind(Root(), 0), 0u) << "inside the given temporary folder";
        // textureExisted is taken when the command is recorded, so the file is written before its
        // command goes out.
        EXPECT_TRUE(Material(i).textureExisted) << "the file exists while its command runs";
        // ints[2] is 1 for a material sent with its texture and 0 without, as the next test
        // checks.
        EXPECT_EQ(Material(i).ints[2], 1);
    }
    // No entries under the root: each texture and its folder are removed once their commands are
    // done.
    EXPECT_EQ(FilesLeft(), 0) << "every file and the folder are gone";
}

TEST_F(ImportTest, ATextureThatCannotBeWrittenOrWouldNotFitIsSentWithoutTexture) {
    const int missing = doc.AddMaterial("missing");
    doc.SetMaterialTexture(missing, Root() + "/no-such-file.png");
    const int folder = doc.AddMaterial("folder");
    // A directory as the source is not a regular file and is refused like a missing one.
    doc.SetMaterialTexture(folder, Root());
    doc.SetFaceMaterials(Triangle(doc, 0), missing, folder);
    Import();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Material(i).text, "");
        EXPECT_EQ(Material(i).ints[2], 0);
    }

    // A temporary root so deep that no texture path fits the command's field.
    const std::string deep = Root() + "/" + std::string(240, 'd');
    std::filesystem::create_directories(deep);
    DocumentBuilder other;
    const int wood = other.AddMaterial("wood");
    other.SetMaterialTexture(wood, Source("wood.png"));
    other.SetFaceMaterials(Triangle(other, 0), wood, 0);
    RecordingIpc ipc2;
    SkpImporter importer2;
    importer2.Import(*other.Document(), &ipc2, deep, "deep");
    EXPECT_EQ(ipc2.Named("AppendMaterial").at(2)->text, "");
    // writes stays 0: the path length is checked before any copy.
    EXPECT_EQ(other.Document()->textureWriter.writes, 0) << "nothing is written for a path that would be refused";
}

TEST_F(ImportTest, TheHostsTextureWriterCopiesOnlyBoundedRegularFilesAndStopsWhenAsked) {
    // resize_file sets the size without writing data, so large sources cost nothing to make.
    const auto file = [&](const std::string& name, std::uintmax_t bytes) {
        const std::string path = Source(name);
        std::filesystem::resize_file(path, bytes);  // sparse: no time, no disk
        return path;
    };
    // The FIFO sits beside the root, in the base folder the fixture removes.
    const std::string fifo = Root() + "/../fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string taken = Root() + "/taken.png";
    std::ofstream(taken) << "mine";
    struct Case {
        const char* what;
        std::string source;
        std::string target;
        std::uint64_t maxBytes;
        bool stopAtOnce;
        bool written;
    };
    const Case cases[] = {
        {"three megabytes", file("three.png", 3 << 20), Root() + "/a.png", kMaxImageFileBytes, false, true},
        {"larger than the viewer reads", file("huge.png", kMaxImageFileBytes + 1), Root() + "/b.png",
         kMaxImageFileBytes, false, false},
        {"one byte over the bound", file("over.png", 1001), Root() + "/c.png", 1000, false, false},
        {"stopped", file("stopped.png", 3 << 20), Root() + "/d.png", kMaxImageFileBytes, true, false},
        {"a FIFO", fifo, Root() + "/e.png", kMaxImageFileBytes, false, false},
        {"a target that exists", file("small.png", 10), taken, kMaxImageFileBytes, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentBuilder d;
        const int m = d.AddMaterial("m");
        d.SetMaterialTexture(m, c.source);
        d.SetFaceMaterials(Triangle(d, 0), m, 0);
        host::ITextureWriter& writer = d.Document()->textureWriter;
        // Registers the face's front side to get a handle and calls the writer directly, outside
        // an import.
        const host::TextureHandle h = writer.RegisterFaceSide(d.Document()->faces.back().get(), true);
        int asked = 0;
        // The callback is the stop check: returning true stops the copy at its first check.
        const bool written = writer.WriteImage(h, c.target, c.maxBytes, [&] {
            ++asked;
            return c.stopAtOnce;
        });
        EXPECT_EQ(written, c.written);
        std::error_code error;
        if (c.written) {
            EXPECT_EQ(std::filesystem::file_size(c.target), std::filesystem::file_size(c.source));
            // A 3 MB file asked at least three times means the copy checks at least once per
            // megabyte.
            EXPECT_GE(asked, 3) << "asked a megabyte at a time";
        } else if (c.target != taken) {
            EXPECT_FALSE(std::filesystem::exists(c.target, error)) << "nothing is left";
        }
    }
    EXPECT_EQ(std::filesystem::file_size(taken), 4u) << "an existing file is never overwritten";
    std::filesystem::remove(fifo);
}

TEST_F(ImportTest, ATextureLargerThanTheViewerReadsIsNotCopiedAndACopyHeardToStopEndsTheImport) {
    const int huge = doc.AddMaterial("huge");
    const std::string source = Source("huge.png");
    // A 4 GB sparse file, above the size the viewer reads.
    std::filesystem::resize_file(source, std::uintmax_t{4} << 30);  // 4 GB, sparse
    doc.SetMaterialTexture(huge, source);
    doc.SetFaceMaterials(Triangle(doc, 0), huge, 0);
    testing::internal::CaptureStderr();
    Import();
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("could not be written for the viewer (missing, not a file, or larger than "
                                   "1040 MB)"));
    EXPECT_EQ(Material(0).ints[2], 0) << "sent without its texture";
    // The size is checked before any copy begins.
    EXPECT_EQ(doc.Document()->textureWriter.writes, 0);

    // A copy under way when the host asks the import to stop.
    DocumentBuilder other;
    const int wood = other.AddMaterial("wood");
    const std::string large = Source("large.png");
    std::filesystem::resize_file(large, 8 << 20);
    other.SetMaterialTexture(wood, large);
    other.SetFaceMaterials(Triangle(other, 0), wood, 0);
    RecordingIpc stopped;
    SkpImporter stopping;
    // The check says stop once the root holds more than one entry, that is, while the 8 MB copy is
    // under way.
    stopping.SetStopCheck([&] { return FilesLeft() > 1; });  // the folder and a file begun in it
    EXPECT_FALSE(stopping.Import(*other.Document(), &stopped, Root(), "stopped"));
    EXPECT_TRUE(stopping.WasStopped());
    // Only the two defaults were sent; the material whose copy stopped is not.
    EXPECT_EQ(stopped.Named("AppendMaterial").size(), 2u) << "the defaults; the material was not sent";
    // The partial copy and its folder are removed too.
    EXPECT_EQ(FilesLeft(), 0);
}

TEST_F(ImportTest, EachTextureHandleOfAMaterialIsItsOwnViewerMaterial) {
    const int wood = doc.AddMaterial("wood");
    doc.SetMaterialTexture(wood, Source("wood.png"));
    const int a = Triangle(doc, 0);
    const int b = Triangle(doc, 0, 1);
    doc.SetFaceMaterials(a, wood, 0);
    doc.SetFaceMaterials(b, wood, 0);
    // b gets its own texture mapping, so its handle differs and it becomes a separate viewer
    // material.
    doc.SetOwnTextureMapping(b);
    doc.SetFaceMaterials(Triangle(doc, 0, 2), wood, 0);  // shares the first face's image
    Import();
    ASSERT_EQ(ipc.Named("AppendMaterial").size(), 4u) << "two defaults, then wood once per handle";
    const auto& word = Faces(0).ints;
    // Word 3 of each triangle holds the front material index in its low 16 bits and the back in
    // its high; 0 and 1 are the defaults, so wood is 2 and 3.
    EXPECT_EQ(word[3] & 0xFFFF, 2);
    EXPECT_EQ(word[7] & 0xFFFF, 3);
    EXPECT_EQ(word[11] & 0xFFFF, 2);
    EXPECT_EQ(word[3] >> 16, 1) << "no back material: the back default";
}

TEST_F(ImportTest, LightPowerMakesAnEmitterWhateverNumberTypeHoldsIt) {
    // Emitting: integer 15, double 15 and 0.5; not emitting: zero, 0.001, an empty value and the
    // string "15".
    const std::vector<std::pair<HostValue, bool>> cases = {{std::int32_t{15}, true}, {15.0, true}, {0.5, true},
                                                           {std::int32_t{0}, false}, {0.001, false}, {HostValue(), false},
                                                           {HostValue("15"), false}};
    for (const auto& [power, emits] : cases) {
        const int m = doc.AddMaterial("m");
        doc.SetAttribute(m, kAttributeDictionary, "light_power", power);
        doc.SetFaceMaterials(Triangle(doc, 0), m, 0);
    }
    Import();
    const auto lem = ipc.Named("AppendLEMLight");
    ASSERT_EQ(lem.size(), 3u);
    // As 25 gave 2.5 earlier, without the high-intensity flag the light gets a tenth of the power:
    // 15 gives 1.5 and 0.5 gives 0.05.
    EXPECT_FLOAT_EQ(lem[0]->floats[0], 1.5f);
    EXPECT_FLOAT_EQ(lem[1]->floats[0], 1.5f);
    EXPECT_FLOAT_EQ(lem[2]->floats[0], 0.05f);
}

}  // namespace
}  // namespace vl::test
