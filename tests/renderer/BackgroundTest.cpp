/*
 * Tests the environment background: how a direction picks a cube-face texel, how single lookups,
 * the batched ColoursOf and the 181 x 361 environment table read the six four-byte-per-texel
 * faces, how a sky sun direction maps into the scene, how cube-map folders are listed and chosen,
 * and how texture mode loads JPEG faces. Later tests drive whole rebuilds: InitEnvironment lists
 * folders and creates the sky, and UpdateEnvironment rebuilds only what backgroundDirty and
 * cloudsDirty mark. It returns a SunLight when it rebuilds and nothing when unmarked, stopped or
 * released. Solid, distinct face colours let each lookup show which face answered.
 */
#include "BackgroundTestSupport.h"

#include "platform/sky/Atmosphere.h"
#include "platform/sky/CloudLayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>

namespace vl {
namespace {

// NaN and infinity feed the degenerate-direction test below.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// ---------------------------------------------------------------- addressing

struct AddressCase {
    float x, y, z;
    // Expected texel on a 1024-texel face, so the centre is 511 and the far edge 1023.
    int face, column, row;
};

TEST(CubeFaceAddressing, DirectionsPickFaceColumnAndRow) {
    // Worked case {2, 0.5, -0.5}: +x dominates, so the face is RT. Each minor axis is a quarter of
    // the major, which moves U or V by 0.125 from 0.5. Then 0.375 x 1023 = 383.6 truncates to
    // column 383, and 0.625 x 1023 = 639.4 to row 639.
    const AddressCase cases[] = {
        {0, 0, 1, FaceUP, 511, 511},           // straight up: the centre texel
        {1, 1, 0, FaceFR, 1023, 511},          // x-y tie goes to Y
        {0, -1, 0, FaceBK, 511, 511},
        {1, 1, 1, FaceUP, 1023, 1023},         // tie with z goes to Z
        {2, 0.5f, -0.5f, FaceRT, 383, 639},    // one off-centre direction per face
        {-2, 0.5f, 0.5f, FaceLF, 639, 383},
        {0.5f, 2, 0.5f, FaceFR, 639, 383},
        {0.5f, -2, 0.5f, FaceBK, 383, 383},
        {0.5f, 0.5f, 2, FaceUP, 639, 639},
        {0.5f, 0.5f, -2, FaceDN, 639, 383},
        {0, 0, -5, FaceDN, 511, 511},          // length does not matter
    };
    for (const AddressCase& c : cases) {
        const CubeTexel t = AddressCubeFace(c.x, c.y, c.z, Background::faceWidth, Background::faceHeight);
        EXPECT_EQ(t.face, c.face) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(t.column, c.column) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(t.row, c.row) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(CubeFaceAddressing, FaceDirectionsAddressBackToTheirTexel) {
    for (int face = 0; face < 6; ++face)
        // Texel 1023 holds only U (or V) = 1 exactly, the edge the next face shares.
        for (int row : {0, 1, 300, 511, 512, 1000, 1022})
            for (int column : {0, 2, 511, 777, 1022}) {
                // The quarter-texel offset keeps the sample inside its texel, away from a
                // boundary, so truncating U x 1023 must give the column back. V runs opposite to
                // rows, hence 1 minus. For column 2, U x 1023 = 2.25, which truncates to 2.
                const float u = (column + 0.25f) / 1023.0f, v = 1.0f - (row + 0.25f) / 1023.0f;
                const std::array<float, 3> d = CubeFaceDirection(face, u, v);
                // The literal 1024 matches the 1023 divisor used to build U and V above.
                const CubeTexel t = AddressCubeFace(d[0], d[1], d[2], 1024, 1024);
                EXPECT_EQ(t.face, face);
                EXPECT_EQ(t.column, column);
                EXPECT_EQ(t.row, row);
            }
}

// Zero, NaN, infinite and denormal directions have no meaningful face; the only demand is that
// face, column and row stay in range, so no caller indexes outside a face array.
TEST(CubeFaceAddressing, DegenerateDirectionsStayInsideAFace) {
    const float directions[][3] = {{0, 0, 0},       {kNaN, 0, 0},    {0, kNaN, 1},  {kNaN, kNaN, kNaN},
                                   {kInf, 0, 0},    {kInf, kInf, 0}, {-kInf, 1, 1}, {0, 0, -kInf},
                                   {1e-38f, 0, 0}, {kInf, kInf, kInf}};
    for (const auto& d : directions) {
        const CubeTexel t = AddressCubeFace(d[0], d[1], d[2], Background::faceWidth, Background::faceHeight);
        EXPECT_GE(t.face, 0);
        EXPECT_LT(t.face, 6);
        EXPECT_GE(t.column, 0);
        EXPECT_LT(t.column, Background::faceWidth);
        EXPECT_GE(t.row, 0);
        EXPECT_LT(t.row, Background::faceHeight);
    }
}

// ---------------------------------------------------------------- lookups

// Distinct solid colours (B, G, R) per face, so a lookup tells which face it read.
constexpr std::uint8_t kFaceColours[6][3] = {{10, 20, 30},   {40, 50, 60},    {70, 80, 90},
                                             {100, 110, 120}, {130, 140, 150}, {160, 170, 180}};

// One face of four-byte texels (B, G, R, opaque alpha), all the same colour; the caller takes
// ownership, and FillSolidFaces moves each face into cubeFaces.
std::unique_ptr<std::uint8_t[]> SolidFace(const std::uint8_t bgr[3]) {
    const std::size_t texels = static_cast<std::size_t>(Background::faceWidth) * Background::faceHeight;
    auto face = std::make_unique<std::uint8_t[]>(texels * 4);
    for (std::size_t i = 0; i < texels; ++i) {
        face[i * 4 + 0] = bgr[0];
        face[i * 4 + 1] = bgr[1];
        face[i * 4 + 2] = bgr[2];
        face[i * 4 + 3] = 255;
    }
    return face;
}

void FillSolidFaces(Background& background) {
    for (int face = 0; face < 6; ++face) background.cubeFaces[face] = SolidFace(kFaceColours[face]);
}

// As the lookups compute it: byte x (1 / 255).
std::array<float, 3> Rgb(int face) {
    // kFaceColours is stored B, G, R, so indices 2, 1, 0 give red first. Multiplying by the same
    // 1/255 constant the lookups use lets the tests compare floats with exact equality.
    constexpr float kByte = 1.0f / 255.0f;
    return {kFaceColours[face][2] * kByte, kFaceColours[face][1] * kByte, kFaceColours[face][0] * kByte};
}

TEST(EnvironmentLookup, ReadsTheTexelRedFirstOrBlueFirst) {
    Background background;
    FillSolidFaces(background);
    const float up[3] = {0, 0, 1};
    // The flag selects channel order: false gives red first, true gives blue first.
    const std::array<float, 3> rgb = background.LookupEnvironment(up, false);
    const std::array<float, 3> bgr = background.LookupEnvironment(up, true);
    EXPECT_EQ(rgb, Rgb(FaceUP));
    EXPECT_EQ(bgr, (std::array<float, 3>{Rgb(FaceUP)[2], Rgb(FaceUP)[1], Rgb(FaceUP)[0]}));
}

TEST(EnvironmentLookup, MissingFacesReadBlack) {
    // With no face built, the lookup returns black rather than reading an empty face.
    Background background;  // nothing built yet
    const float up[3] = {0, 0, 1};
    const std::array<float, 3> colour = background.LookupEnvironment(up, false);
    EXPECT_EQ(colour, (std::array<float, 3>{0, 0, 0}));
}

TEST(EnvironmentLookup, ColoursOfDirectionsForTheRenderersMisses) {
    Background background;
    FillSolidFaces(background);
    // Dropping the down face shows that a missing face reads black inside the batched call too,
    // while the other directions still read their faces.
    background.cubeFaces[FaceDN].reset();
    constexpr int kCount = 4;
    const float dx[kCount] = {0, 1, 0, 0}, dy[kCount] = {1, 0, 0, 0}, dz[kCount] = {0, 0, 1, -1};
    float red[kCount], green[kCount], blue[kCount];
    // Separate x, y, z input arrays and separate red, green, blue output arrays, one entry per
    // direction. The directions are +y, +x, +z and -z, which map to FR, RT, UP and the now-missing
    // DN.
    background.ColoursOf(kCount, dx, dy, dz, red, green, blue);
    const int faces[kCount - 1] = {FaceFR, FaceRT, FaceUP};
    for (int i = 0; i < kCount - 1; ++i)
        EXPECT_EQ((std::array<float, 3>{red[i], green[i], blue[i]}), Rgb(faces[i])) << "direction " << i;
    EXPECT_EQ((std::array<float, 3>{red[3], green[3], blue[3]}), (std::array<float, 3>{0, 0, 0}));  // face missing
}

TEST(EnvironmentTable, Holds181RowsOf361BlueFirstColoursWithTheSeamRepeated) {
    Background background;
    FillSolidFaces(background);
    // The build appends, so one sentinel entry goes in first; the table then starts at index 1,
    // and the sentinel must survive.
    std::vector<std::array<float, 3>> table{{9, 9, 9}};  // the table is appended
    background.BuildEnvironmentTable(table);
    // 181 x 361 = 65341 entries. The row is degrees down from straight up (0 up, 90 horizon, 180
    // down), the column is azimuth in degrees, and column 360 repeats column 0.
    ASSERT_EQ(table.size(), 1u + 65341u);
    // For example, row 90, column 90 sits at index 1 + 90 x 361 + 90 = 32581.
    auto entry = [&table](int row, int column) { return table[1 + row * 361 + column]; };
    auto bgr = [](int face) { return std::array<float, 3>{Rgb(face)[2], Rgb(face)[1], Rgb(face)[0]}; };
    EXPECT_EQ(entry(0, 0), bgr(FaceUP));      // straight up
    EXPECT_EQ(entry(90, 90), bgr(FaceLF));    // horizon toward -X
    EXPECT_EQ(entry(90, 0), bgr(FaceFR));     // azimuth 0 looks along +Y
    EXPECT_EQ(entry(90, 180), bgr(FaceBK));
    EXPECT_EQ(entry(90, 270), bgr(FaceRT));
    EXPECT_EQ(entry(180, 45), bgr(FaceDN));   // straight down
    EXPECT_EQ(entry(60, 0), bgr(FaceFR));     // elevation 30: still the side face
    // Every row, not only the horizon, must repeat its first column at the seam.
    for (int row = 0; row < 181; ++row) EXPECT_EQ(entry(row, 360), entry(row, 0)) << "row " << row;
}

TEST(EnvironmentTable, FollowsTheFacesTexelByTexel) {
    // A face whose colour changes along its columns: the table's samples along
    // the horizon must step through it in azimuth order.
    Background background;
    FillSolidFaces(background);
    // Only byte 0 (blue) of each front texel is overwritten, with column / 4, so blue rises one
    // step every four columns, from 0 to 255. Green and red stay solid.
    std::uint8_t* front = background.cubeFaces[FaceFR].get();
    for (int row = 0; row < Background::faceHeight; ++row)
        for (int col = 0; col < Background::faceWidth; ++col) front[(row * Background::faceWidth + col) * 4] = col / 4;
    std::vector<std::array<float, 3>> table;
    background.BuildEnvironmentTable(table);
    // Azimuth a on the horizon: direction (-sin a, cos a, 0), U = 0.5 - tan(a) / 2.
    for (int a : {-40, -20, 0, 20, 40}) {
        // Negative azimuths wrap, so -20 becomes column 340.
        const int column = (a + 360) % 360;
        // Worked: a = 20 gives tan = 0.364 and U = 0.318. The texel is trunc(1023 x 0.318) = 325,
        // and the expected blue is 325 / 4 = 81.
        const float u = 0.5f - std::tan(a * 3.14159265f / 180.0f) / 2.0f;
        const int texel = static_cast<int>(1023 * u);
        // No +1 offset here, since this table starts empty; channel 0 is blue because the table is
        // blue-first.
        EXPECT_NEAR(table[90 * 361 + column][0] * 255.0f, texel / 4, 1.0f) << "azimuth " << a;
    }
}

// ---------------------------------------------------------------- sun mapping

TEST(SunLight, SkyDirectionsMapIntoTheSceneAndTurnWithNorth) {
    // By the cases, the sky frame has y up, -z north and +x east, and the scene has z up and +y
    // north. The returned direction is the way the light travels, away from the sun.
    struct Case {
        float toward[3];
        float north;
        float expected[3];
    };
    const float halfPi = 1.5707963f;
    const Case cases[] = {
        {{0, 1, 0}, 0, {0, 0, -1}},       // sun overhead: light falls straight down
        {{0, 0, -1}, 0, {0, -1, 0}},      // sun in the north: light travels south (-y)
        {{0, 0, -1}, halfPi, {1, 0, 0}},  // north turned to -x: light travels along +x
        {{1, 0, 0}, 0, {-1, 0, 0}},       // sun in the east: light travels west
        {{0, 2, 0}, 0, {0, 0, -1}},       // normalised
    };
    const float colour[3] = {0.9f, 0.8f, 0.7f};
    for (const Case& c : cases) {
        const SunLight light = SunLightFromSky(colour, c.toward, c.north);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(light.direction[i], c.expected[i], 1e-6f);
        EXPECT_EQ(light.color, (std::array<float, 3>{0.9f, 0.8f, 0.7f}));
    }
    // A zero vector cannot be normalised, so SunLightFromSky falls back to light falling straight
    // down.
    const float nowhere[3] = {0, 0, 0};
    const SunLight fallback = SunLightFromSky(colour, nowhere, 0.0f);
    EXPECT_EQ(fallback.direction, (std::array<float, 3>{0, 0, -1}));
}

// ---------------------------------------------------------------- folders

void MakeFolders(const std::filesystem::path& program, std::initializer_list<const char*> names) {
    // Each name becomes a folder under program/CubeMaps, with parents created as needed.
    for (const char* name : names) std::filesystem::create_directories(program / "CubeMaps" / name);
}

// InitEnvironment lists the folders under CubeMaps by name, skipping .hidden and the plain file. A
// stored index of -1 becomes asphalt_morning's position when that folder exists, else 0, and a
// stored index of 1 is kept.
TEST(CubeMapFolders, AreSortedByNameAndDefaultToAsphaltMorning) {
    struct Case {
        std::vector<const char*> folders;
        int storedIndex;
        std::vector<std::string> listed;
        int index;
    };
    const Case cases[] = {
        {{"asphalt_morning", "aardvark"}, -1, {"aardvark", "asphalt_morning"}, 1},
        {{"zeta", "beta"}, -1, {"beta", "zeta"}, 0},
        {{"zeta", "asphalt_morning", ".hidden"}, -1, {"asphalt_morning", "zeta"}, 0},
        {{"zeta", "asphalt_morning"}, 1, {"asphalt_morning", "zeta"}, 1},  // a stored choice stays
        {{}, -1, {}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own numbered scratch folder, so one case's folders never leak into
        // the next listing.
        const std::filesystem::path program = test::ScratchFolder("folders" + std::to_string(n++));
        std::filesystem::create_directories(program / "CubeMaps");
        for (const char* folder : c.folders) MakeFolders(program, {folder});
        // A plain file beside the folders must never be listed.
        std::ofstream(program / "CubeMaps" / "not-a-folder.jpg") << "x";
        Background background;
        background.cubeMapIndex = c.storedIndex;
        background.InitEnvironment(program);
        EXPECT_EQ(background.cubeMapFolders, c.listed);
        EXPECT_EQ(background.cubeMapIndex, c.index);
    }
}

// With no CubeMaps folder at all, the list is empty and the index becomes 0, as with an empty
// folder.
TEST(CubeMapFolders, NoCubeMapsFolderGivesAnEmptyList) {
    Background background;
    background.InitEnvironment(test::ScratchFolder("nofolder"));
    EXPECT_TRUE(background.cubeMapFolders.empty());
    EXPECT_EQ(background.cubeMapIndex, 0);
}

// ---------------------------------------------------------------- texture mode

// Colours of the six JPEG faces (R, G, B): far apart, so JPEG's small errors
// never make one look like another.
constexpr std::uint8_t kJpegColours[6][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200},
                                             {200, 200, 30}, {30, 200, 200}, {200, 30, 200}};

// Writes the RGB argument as BGRA texels at quality 95; the ASSERT_TRUE inside this void helper
// ends only the helper, not the calling test.
void WriteSolidJpeg(const std::filesystem::path& file, const std::uint8_t rgb[3], int width, int height) {
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i] = rgb[2];
        bgra[i + 1] = rgb[1];
        bgra[i + 2] = rgb[0];
        bgra[i + 3] = 255;
    }
    ASSERT_TRUE(test::SaveBgra(file, bgra.data(), width, height, 95));
}

// Each test gets a scratch program folder named after the test. It holds an empty asphalt_morning
// folder and a solid folder with six JPEG faces named by kCubeFaceNames, so by name
// asphalt_morning is index 0 and solid is index 1.
class TextureMode : public ::testing::Test {
protected:
    void SetUp() override {
        program = test::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder = program / "CubeMaps" / "solid";
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(program / "CubeMaps" / "asphalt_morning");
        for (int face = 0; face < 6; ++face)
            WriteSolidJpeg(folder / (std::string(kCubeFaceNames[face]) + ".jpg"), kJpegColours[face],
                           Background::faceWidth, Background::faceHeight);
    }

    // Rebuilds in texture mode with the folder at `index`.
    std::optional<SunLight> Build(int index) {
        // Folders are listed first and the index is set afterwards, so UpdateEnvironment sees the
        // requested index. backgroundDirty = 1 marks the rebuild, without which the update does
        // nothing.
        background.InitEnvironment(program);
        background.backgroundId = BackgroundId::Texture;
        background.cubeMapIndex = index;
        background.backgroundDirty = 1;
        return background.UpdateEnvironment();
    }

    void ExpectFace(const float direction[3], int face) {
        const std::array<float, 3> rgb = background.LookupEnvironment(direction, false);
        // The tolerance of 6 levels allows for JPEG's lossy encoding of the solid colours.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c] * 255.0f, kJpegColours[face][c], 6.0f) << "face " << face;
    }

    std::filesystem::path program, folder;
    Background background;
};

TEST_F(TextureMode, EachAxisReadsItsFace) {
    const std::optional<SunLight> sun = Build(1);  // "asphalt_morning" is 0, "solid" 1
    // Directions in face-number order (+y, -x, -y, +x, +z, -z), so face indices 0 to 5 are FR, LF,
    // BK, RT, UP, DN.
    const float directions[6][3] = {{0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face) ExpectFace(directions[face], face);
    // The sky still places the sun, so light 0 matches the date in texture mode too.
    EXPECT_TRUE(sun.has_value());
}

TEST_F(TextureMode, MissingUnreadableAndOddFacesNeitherCrashNorReadOutside) {
    // Four kinds of bad face in one folder: a removed file, text that is not an image, a folder in
    // place of a file, and an image smaller than the face. Faces that fail stay null, and the
    // small one is rescaled.
    std::filesystem::remove(folder / "UP.jpg");
    std::ofstream(folder / "DN.jpg") << "not an image";
    std::filesystem::remove(folder / "FR.jpg");
    std::filesystem::create_directories(folder / "FR.jpg");  // a folder where a file should be
    WriteSolidJpeg(folder / "RT.jpg", kJpegColours[FaceRT], 64, 48);  // rescaled to the face size
    Build(1);
    EXPECT_EQ(background.cubeFaces[FaceUP], nullptr);
    EXPECT_EQ(background.cubeFaces[FaceDN], nullptr);
    EXPECT_EQ(background.cubeFaces[FaceFR], nullptr);
    const float up[3] = {0, 0, 1}, corner[3] = {1, -1, -1}, right[3] = {1, 0.2f, 0.3f};
    EXPECT_EQ(background.LookupEnvironment(up, false), (std::array<float, 3>{0, 0, 0}));
    // (1, -1, -1) ties all three axes; the tie rule sends it to the unloaded down face, so it
    // reads black.
    EXPECT_EQ(background.LookupEnvironment(corner, false), (std::array<float, 3>{0, 0, 0}));
    ExpectFace(right, FaceRT);
    std::vector<std::array<float, 3>> table;
    background.BuildEnvironmentTable(table);
    // The table keeps its full 65341 entries even with three faces missing.
    EXPECT_EQ(table.size(), 65341u);
}

TEST_F(TextureMode, AnIndexOutOfRangeFallsBackToTheDefaultFolder) {
    // Copies the solid faces into asphalt_morning, so the fallback folder has real faces to load.
    for (const char* name : kCubeFaceNames)
        std::filesystem::copy_file(folder / (std::string(name) + ".jpg"),
                                   program / "CubeMaps" / "asphalt_morning" / (std::string(name) + ".jpg"));
    // Index 7 lies beyond the two folders, so the update resets it to 0 (asphalt_morning) and
    // loads from there.
    Build(7);
    EXPECT_EQ(background.cubeMapIndex, 0);
    const float up[3] = {0, 0, 1};
    ExpectFace(up, FaceUP);
}

TEST(ShippedCubeMap, AsphaltMorningIsTheDefaultAndLoads) {
    // The shipped cube maps exist only in the staged program folder named by this variable;
    // without it the test is skipped.
    const char* stage = std::getenv("VL_STAGE_DIR");
    if (!stage) GTEST_SKIP() << "runs under CTest, which names the staged program folder";
    Background background;
    background.InitEnvironment(stage);
    ASSERT_LT(background.cubeMapIndex, static_cast<int>(background.cubeMapFolders.size()));
    EXPECT_EQ(background.cubeMapFolders[background.cubeMapIndex], kDefaultCubeMapFolder);
    background.backgroundId = BackgroundId::Texture;
    background.backgroundDirty = 1;
    background.UpdateEnvironment();
    for (const auto& face : background.cubeFaces) ASSERT_NE(face, nullptr);
    const float up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
    const std::array<float, 3> sky = background.LookupEnvironment(up, false);
    const std::array<float, 3> road = background.LookupEnvironment(down, false);
    // Loose checks on the shipped images: up is bluer than red by more than 0.1, and down is
    // darker than up, with red and green nearly equal.
    EXPECT_GT(sky[2], sky[0] + 0.1f);  // blue above
    EXPECT_LT(road[0] + road[1] + road[2], sky[0] + sky[1] + sky[2]);
    EXPECT_NEAR(road[0], road[1], 0.06f);  // grey below
}

TEST(TextureModeWithoutFolders, LeavesEveryFaceMissing) {
    Background background;
    background.InitEnvironment(test::ScratchFolder("nocubemaps"));
    background.backgroundId = BackgroundId::Texture;
    background.backgroundDirty = 1;
    background.UpdateEnvironment();
    for (const auto& face : background.cubeFaces) EXPECT_EQ(face, nullptr);
    const float down[3] = {0, 0, -1};
    EXPECT_EQ(background.LookupEnvironment(down, true), (std::array<float, 3>{0, 0, 0}));
}

// ---------------------------------------------------------------- presets

TEST(BackgroundPresets, TableOfIdsNamesAndHaze) {
    Background background;
    // The callback maps each text to its display name; the brackets show that every name passes
    // through it.
    background.InitBackgroundPresets([](const std::string& text) { return "[" + text + "]"; });
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "[ClearSky]"}, {1, "[Fine1]"}, {2, "[Fine2]"}, {3, "[Cloudy1]"}, {4, "[Cloudy2]"}, {8, "[Texture]"}};
    ASSERT_EQ(background.backgroundPresets.size(), expected.size());
    auto it = background.backgroundPresets.begin();
    for (const auto& [id, name] : expected) {
        EXPECT_EQ(it->first, id);
        EXPECT_EQ(it->second.displayName, name);
        // Only the texture preset carries haze, with density 10000; the sky presets carry none.
        EXPECT_FLOAT_EQ(it->second.hazeDensity, id == 8 ? 10000.0f : 0.0f);
        ++it;
    }
    EXPECT_EQ(background.backgroundId, BackgroundId::Fine2);
    EXPECT_EQ(background.cubeMapIndex, -1);
    EXPECT_EQ(background.cloudsDirty, 1);
    EXPECT_EQ(background.backgroundDirty, 0);
}

// Expected parameters of one cloud layer; the extent is used as both base length and base width.
struct LayerExpectation {
    sky::CloudType type;
    bool volumetric;
    double base, thickness, extent, coverage;
};

// Upward directions all round, low to high, and what lights the clouds there.
std::vector<sky::Vec3> Skyward() {
    // Eight azimuths 45 degrees apart, times five elevations, gives 40 directions in the cloud
    // kit's y-up frame.
    std::vector<sky::Vec3> directions;
    for (int a = 0; a < 8; ++a)
        for (const float elevation : {4.0f, 10.0f, 25.0f, 50.0f, 85.0f}) {
            const float e = elevation * 3.14159265f / 180.0f, az = static_cast<float>(a) * 0.785398f;
            directions.push_back({std::cos(e) * std::sin(az), std::sin(e), std::cos(e) * std::cos(az)});
        }
    return directions;
}
// One fixed lighting for both traces, so any difference comes from the layers alone.
const sky::CloudLighting kNoon{{0.3f, 0.9f, 0.3f}, {30, 30, 30}, {0, -1, 0}, {}, {5, 5, 5}};

// The layer draws what a layer made by the kit's calls with the expected values
// draws: its type, shape, altitude, thickness, extent and coverage all show there.
void ExpectDrawnAs(const sky::CloudLayer& layer, const LayerExpectation& e, const sky::Atmosphere& atmosphere) {
    // Builds a reference layer from the expected values through the kit's own setters and seeds it
    // against the same atmosphere. Equal traces then confirm the preset's parameters without
    // reading each one back.
    const std::unique_ptr<sky::CloudLayer> made = sky::CreateCloudLayer(static_cast<int>(e.type));
    made->SetVolumetric(e.volumetric);
    made->SetBaseAltitude(e.base);
    made->SetThickness(e.thickness);
    made->SetBaseLength(e.extent);
    made->SetBaseWidth(e.extent);
    made->SetCoverage(e.coverage);
    // The cirrus reference gets wispOpacity 1.0, the value ExpectConditions requires of cirrus
    // preset layers.
    if (auto* cirrus = dynamic_cast<sky::CirrusCloudLayer*>(made.get())) cirrus->wispOpacity = 1.0;
    made->SeedClouds(atmosphere);
    // typeid compares dynamic types, so the layer must be exactly the class made for e.type.
    EXPECT_EQ(typeid(layer), typeid(*made));
    EXPECT_EQ(layer.SunDimming(), made->SunDimming());
    bool cloudSeen = false;
    for (const sky::Vec3& dir : Skyward()) {
        // Same direction, lighting and 0.5 argument for both layers; alpha and radiance are
        // compared exactly, not within a tolerance.
        const sky::CloudSample drawn = layer.Trace(dir, kNoon, 0.5f), expected = made->Trace(dir, kNoon, 0.5f);
        EXPECT_EQ(drawn.alpha, expected.alpha) << dir.x << " " << dir.y << " " << dir.z;
        EXPECT_EQ(drawn.radiance.x, expected.radiance.x);
        EXPECT_EQ(drawn.radiance.z, expected.radiance.z);
        cloudSeen = cloudSeen || drawn.alpha > 0.0f;
    }
    // Without at least one nonzero alpha, the equality checks would also pass for two empty
    // layers.
    EXPECT_TRUE(cloudSeen) << "the directions meet the layer's clouds";
}

void ExpectConditions(const Background& background, const std::vector<LayerExpectation>& layers) {
    // Beyond the layers, every preset must leave precipitation off and the haze at these fixed
    // values.
    const sky::AtmosphericConditions& conditions = background.SkyAtmosphere()->GetConditions();
    EXPECT_EQ(conditions.GetPrecipitation().type, 0);
    EXPECT_EQ(conditions.GetPrecipitation().rate, 0.0);
    EXPECT_EQ(conditions.GetPrecipitation().particleSize, -1.0);
    EXPECT_EQ(conditions.GetPrecipitation().visibility, -1.0);
    EXPECT_FLOAT_EQ(conditions.GetHaze().colour.x, 0.8f);
    EXPECT_FLOAT_EQ(conditions.GetHaze().colour.z, 0.8f);
    EXPECT_EQ(conditions.GetHaze().density, 0.0);
    EXPECT_EQ(conditions.GetHaze().extinction, 0.001);
    ASSERT_EQ(conditions.CloudLayers().size(), layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const sky::CloudLayer& layer = *conditions.CloudLayers()[i];
        const LayerExpectation& e = layers[i];
        SCOPED_TRACE("layer " + std::to_string(i));
        EXPECT_EQ(layer.BaseAltitude(), e.base);
        EXPECT_TRUE(layer.Seeded());
        ExpectDrawnAs(layer, e, *background.SkyAtmosphere());
        if (const auto* cirrus = dynamic_cast<const sky::CirrusCloudLayer*>(&layer)) {
            EXPECT_EQ(cirrus->wispOpacity, 1.0);
        }
    }
}

TEST(CloudPresets, EachSkyIdGivesItsLayers) {
    using sky::CloudType;
    // Ids 0 and 5 expect no layers; the texture id 8 is not listed here.
    const std::vector<std::pair<int, std::vector<LayerExpectation>>> table = {
        {0, {}},
        {1, {{CloudType::Cirrus, false, 8000, 0, 200000, 1.0}}},
        {2, {{CloudType::Cirrus, false, 8000, 0, 200000, 1.0}, {CloudType::CumulusMediocris, true, 1000, 500, 30000, 0.15}}},
        {3, {{CloudType::Stratus, false, 2500, 0, 300000, 0.6}, {CloudType::CumulusCongestus, true, 1000, 500, 30000, 0.5}}},
        {4, {{CloudType::Stratus, false, 2000, 100, 300000, 0.85}, {CloudType::CumulusCongestus, true, 500, 1000, 30000, 0.5}}},
        {5, {}},
    };
    Background background;
    // InitEnvironment creates the atmosphere that ApplyCloudPreset fills. The same background is
    // reused for every id, so each preset must replace the earlier layers rather than add to them.
    background.InitEnvironment(test::ScratchFolder("presets"));
    for (const auto& [id, layers] : table) {
        background.backgroundId = id;
        background.ApplyCloudPreset();
        SCOPED_TRACE("id " + std::to_string(id));
        ExpectConditions(background, layers);
    }
}

TEST(CloudPresets, TextureModeDropsTheCloudsAndTheTypeChangeBringsThemBack) {
    Background background;
    background.InitEnvironment(test::ScratchFolder("switch"));
    const sky::AtmosphericConditions& conditions = background.SkyAtmosphere()->GetConditions();

    background.ApplyCloudPreset();  // Fine2
    ASSERT_EQ(conditions.CloudLayers().size(), 2u);
    background.backgroundId = BackgroundId::Texture;
    // ApplyCloudPreset alone leaves Fine2's two layers in place for the texture id; they are
    // cleared only by the marked UpdateEnvironment below.
    background.ApplyCloudPreset();  // nothing for the texture id
    EXPECT_EQ(conditions.CloudLayers().size(), 2u);

    background.backgroundDirty = 1;
    background.cloudsDirty = 1;
    background.UpdateEnvironment();
    EXPECT_TRUE(conditions.CloudLayers().empty());

    background.backgroundId = BackgroundId::Fine2;
    background.backgroundDirty = 1;
    background.cloudsDirty = 1;
    background.UpdateEnvironment();
    EXPECT_EQ(conditions.CloudLayers().size(), 2u);
    // Switching back to a sky rebuilds all six faces as well as the clouds.
    for (const auto& face : background.cubeFaces) EXPECT_NE(face, nullptr);
}

TEST(CloudPresets, NothingIsRebuiltUnlessMarked) {
    Background background;
    background.InitEnvironment(test::ScratchFolder("unmarked"));
    background.backgroundId = BackgroundId::ClearSky;
    // A SunLight comes back only from an update that rebuilt; the second call, with nothing
    // marked, returns none and keeps the same face memory.
    ASSERT_TRUE(background.UpdateEnvironment().has_value());  // clouds start marked
    const std::uint8_t* built = background.cubeFaces[FaceUP].get();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(background.cloudsDirty, 0);
    EXPECT_EQ(background.backgroundDirty, 0);
    EXPECT_FALSE(background.UpdateEnvironment().has_value());
    EXPECT_EQ(background.cubeFaces[FaceUP].get(), built);
}

// A stop of the renderer cuts a rebuild short before its next layer or face; what
// it left undone stays marked and the next update does it whole. A sky of another
// place each round, so that no copy of a sky drawn before serves.
TEST(Environment, AStopCutsARebuildShortAndLeavesItMarked) {
    Background background;
    background.InitEnvironment(test::ScratchFolder("stopped"));
    // The stop flag is already set, so the rebuild is cut short before drawing anything.
    const std::atomic<bool> stop{true};
    const std::pair<int, std::size_t> skies[] = {{BackgroundId::Fine2, 2}, {BackgroundId::ClearSky, 0}};
    for (const auto& [id, layers] : skies) {
        SCOPED_TRACE("id " + std::to_string(id));
        background.backgroundId = id;
        // The latitude changes with the id, so each round asks for a different sky, and faces from
        // the earlier round cannot serve.
        background.latitude = 10.0f + static_cast<float>(id);
        background.cloudsDirty = 1;
        background.backgroundDirty = 1;
        EXPECT_FALSE(background.UpdateEnvironment(&stop).has_value());
        EXPECT_EQ(background.backgroundDirty, 1);
        for (const auto& face : background.cubeFaces) EXPECT_EQ(face, nullptr);
        // Without a stop flag, the next update does the whole rebuild and clears both flags.
        EXPECT_TRUE(background.UpdateEnvironment().has_value());
        for (const auto& face : background.cubeFaces) EXPECT_NE(face, nullptr);
        EXPECT_EQ(background.SkyAtmosphere()->GetConditions().CloudLayers().size(), layers);
        EXPECT_EQ(background.cloudsDirty, 0);
        EXPECT_EQ(background.backgroundDirty, 0);
    }
}

TEST(Environment, ReleaseDropsFacesAndSkyAndLaterUpdatesStaySafe) {
    Background background;
    background.InitEnvironment(test::ScratchFolder("release"));
    background.backgroundId = BackgroundId::ClearSky;
    background.UpdateEnvironment();
    // Release drops the atmosphere and every face; afterwards both updates return nothing, even
    // with backgroundDirty marked.
    background.ReleaseEnvironment();
    EXPECT_EQ(background.SkyAtmosphere(), nullptr);
    for (const auto& face : background.cubeFaces) EXPECT_EQ(face, nullptr);
    background.backgroundDirty = 1;
    EXPECT_FALSE(background.UpdateEnvironment().has_value());
    EXPECT_FALSE(background.UpdateSunLight().has_value());
}

// ---------------------------------------------------------------- sky faces

float AngleDegrees(std::array<float, 3> a, std::array<float, 3> b) {
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const float la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const float lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    // Angle between vectors of any length. The clamp keeps acos in range when rounding pushes the
    // cosine just past 1, and 57.29578 converts radians to degrees.
    return std::acos(std::clamp(dot / (la * lb), -1.0f, 1.0f)) * 57.29578f;
}

TEST(SkyFaces, TheSunDiscSitsWhereLightZeroComesFrom) {
    // Morning, noon and evening, with the scene's north turned: the brightest
    // spot of the six faces must lie where the returned light comes from, so
    // shadows and the visible sun agree.
    struct Case {
        double hours;
        float north;
    };
    const Case cases[] = {{8.0, 0.0f}, {13.0, 0.7f}, {17.5, -2.0f}};
    for (const Case& c : cases) {
        Background background;
        background.InitEnvironment(test::ScratchFolder("sundisc"));
        background.backgroundId = BackgroundId::ClearSky;
        test::SetMoment(background, 2024, 6, 21, c.hours, 48.1f, 11.6f, 1.0f, c.north);
        background.backgroundDirty = 1;
        const std::optional<SunLight> light = background.UpdateEnvironment();
        ASSERT_TRUE(light.has_value());
        // The light's direction is the way it travels, so its negation points toward the sun.
        const std::array<float, 3> toward{-light->direction[0], -light->direction[1], -light->direction[2]};
        ASSERT_GT(toward[2], 0.1f) << "the sun is up at " << c.hours;

        // Centre of the texels no darker than the brightest one, weighted alike.
        int best = 0;
        // First pass: the largest B + G + R sum over all faces. Second pass: the sum of the unit
        // directions of every texel that reaches it.
        for (const auto& face : background.cubeFaces)
            for (std::size_t i = 0; i < std::size_t{1024} * 1024; ++i)
                best = std::max(best, face[i * 4] + face[i * 4 + 1] + face[i * 4 + 2]);
        std::array<float, 3> sum{};
        for (int f = 0; f < 6; ++f)
            for (int row = 0; row < 1024; ++row)
                for (int col = 0; col < 1024; ++col) {
                    const std::uint8_t* p = &background.cubeFaces[f][(row * 1024 + col) * 4];
                    if (p[0] + p[1] + p[2] < best) continue;
                    // Each texel is sampled at U = col / 1023 and V = 1 - row / 1023, then
                    // normalised, so a texel near a face corner counts as much as one at the
                    // centre.
                    std::array<float, 3> d = CubeFaceDirection(f, col / 1023.0f, 1.0f - row / 1023.0f);
                    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                    for (int i = 0; i < 3; ++i) sum[i] += d[i] / len;
                }
        // The brightest spot must lie within one degree of where light 0 comes from.
        EXPECT_LT(AngleDegrees(sum, toward), 1.0f) << "at " << c.hours << " h, north " << c.north;
    }
}

// A new renderer for the same sky (Reload) takes the faces of the last sky drawn
// in the process instead of drawing them again. That is only right because the
// sky draws the same faces from the same inputs, whatever came before: drawn
// again after another time, the faces are the same bytes.
TEST(SkyFaces, ANewBackgroundForTheSameSkyGetsTheSameFacesAndClouds) {
    // Both backgrounds share the folder, preset, place, time and north, so their faces must match
    // byte for byte.
    auto make = [](double hours) {
        auto background = std::make_unique<Background>();
        background->InitEnvironment(test::ScratchFolder("samesky"));
        background->backgroundId = BackgroundId::Fine1;  // one cloud layer: the quickest sky with clouds
        test::SetMoment(*background, 2025, 9, 12, hours, 46.9f, 7.4f, 1.0f, 0.3f);
        background->backgroundDirty = 1;
        return background;
    };
    // Copies the face bytes, so a comparison is unaffected by later rebuilds of the same
    // background.
    auto bytes = [](const Background& background) {
        std::vector<std::vector<std::uint8_t>> faces;
        for (const auto& face : background.cubeFaces) {
            EXPECT_NE(face, nullptr);
            if (face) faces.emplace_back(face.get(), face.get() + std::size_t{Background::faceWidth} * Background::faceHeight * 4);
        }
        return faces;
    };
    auto first = make(15.25);
    const std::optional<SunLight> firstSun = first->UpdateEnvironment();
    ASSERT_TRUE(firstSun.has_value());

    auto second = make(15.25);
    const std::optional<SunLight> secondSun = second->UpdateEnvironment();
    ASSERT_TRUE(secondSun.has_value());
    EXPECT_EQ(bytes(*second), bytes(*first));
    EXPECT_EQ(secondSun->color, firstSun->color);
    EXPECT_EQ(secondSun->direction, firstSun->direction);
    // Its sky holds the preset's clouds, as after a drawing.
    EXPECT_EQ(second->SkyAtmosphere()->GetConditions().CloudLayers().size(), 1u);

    // Another time draws other faces; back at the first time, drawn anew (the
    // last sky is the other one), they are the first faces again.
    test::SetMoment(*second, 2025, 9, 12, 9.5, 46.9f, 7.4f, 1.0f, 0.3f);
    second->backgroundDirty = 1;
    second->UpdateEnvironment();
    // A different hour must give different faces.
    EXPECT_NE(bytes(*second), bytes(*first));
    test::SetMoment(*second, 2025, 9, 12, 15.25, 46.9f, 7.4f, 1.0f, 0.3f);
    second->backgroundDirty = 1;
    const std::optional<SunLight> againSun = second->UpdateEnvironment();
    // Drawn anew at the first time after another sky, the faces equal the first ones exactly, so
    // the earlier draw leaves no trace in the result.
    EXPECT_EQ(bytes(*second), bytes(*first));
    ASSERT_TRUE(againSun.has_value());
    EXPECT_EQ(againSun->direction, firstSun->direction);
}

}  // namespace
}  // namespace vl
