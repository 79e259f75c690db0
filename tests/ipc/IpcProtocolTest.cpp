/*
 * Checks the bytes the command encoders write into the command block and the message records
 * exchanged with the host against fixed sizes and offsets. A table drives the fixed commands: each
 * must succeed in a buffer of exactly its size and leave a buffer one byte shorter untouched.
 * Further tests cover the size helpers and their limits, the time-zone conversion, the encoding
 * and decoding of message records together with their refusal of wrong lengths and stray offsets,
 * the conversion between parameter blocks and int32 arrays, and the replacement of malformed
 * multibyte text with U+FFFD. GetField and PutField read and write a value of a given type at a
 * byte offset.
 */
#include "common/AnsiText.h"
#include "common/ByteRecord.h"
#include "common/IpcCommand.h"
#include "common/IpcMessage.h"
#include "common/ParameterArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace vl;

namespace {

// Reads an int32 or a float at a byte offset of the buffer; every offset expected below is in
// bytes.
std::int32_t I32(const std::vector<std::uint8_t>& b, std::size_t at) { return GetField<std::int32_t>(b.data(), at); }
float F32(const std::vector<std::uint8_t>& b, std::size_t at) { return GetField<float>(b.data(), at); }

// Three different triples, so a vector's place in a record shows as its first value: 1 for kA, 4
// for kB, 7 for kC at offsets 4, 16 and 28.
const float kA[3] = {1, 2, 3}, kB[3] = {4, 5, 6}, kC[3] = {7, 8, 9};

// One table row: the encoder, the exact byte size it needs, the command code expected at offset 0,
// and values expected at given offsets.
struct Encoded {
    const char* name;
    std::function<bool(std::span<std::uint8_t>)> encode;
    std::size_t size;  // bytes the command needs
    std::int32_t code;
    // offset -> int32 or float expected there
    std::vector<std::pair<std::size_t, std::int32_t>> ints;
    std::vector<std::pair<std::size_t, float>> floats;
};

}  // namespace

TEST(IpcProtocol, EveryCommandHasTheSizeAndOffsetsOfTheProtocol) {
    // AppendLEMLight with n=3 takes 27 floats, 9 per entry: 24 header bytes plus 27 * 4 = 132
    // bytes, with 24 stored at offset 20, the first float (0) at 24 and the last (26) at 128.
    const float corners[27] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
    // AppendFaces with n=2 uses 10 floats per vertex, 20 in all: they start at offset 20, so 100.0
    // is at 20 and 119.0 at 20 + 19 * 4 = 96.
    float vertices[20];
    for (int i = 0; i < 20; ++i) vertices[i] = 100.0f + i;
    // One triangle is four int32s, copied as given: the index block starts at 20 + 80 = 100 and
    // ends at 116, with 0x00020001 at 112.
    const std::int32_t triangles[4] = {0, 1, 1, 0x00020001};
    // Worked sizes: AppendMaterial puts its path offset 80 at offset 72, and "a.png" plus its NUL
    // ends at 86; SetModelName "house" is 8 + 5 + 1 = 14 with the text offset 8 at 4, and
    // "Loading" gives 16; DoRendering is 56 bytes of numbers plus one byte.
    const std::vector<Encoded> table = {
        {"PrepareRendering", [](auto b) { return EncodeBareCommand(b, IpcCommand::PrepareRendering); }, 4, 1, {}, {}},
        {"DoRendering", [&](auto b) { return EncodeDoRendering(b, kA, kB, kC, 0.5f, kA); }, 57, 2, {},
         {{4, 1}, {16, 4}, {28, 7}, {36, 9}, {40, 0.5f}, {44, 1}, {52, 3}}},
        {"AppendMaterial",
         [&](auto b) { return EncodeAppendMaterial(b, kA, kB, kC, 0.8f, 20, 0.1f, 1, 1.5f, 0, 0.9f, true, "a.png", -0.5f); },
         86, 3, {{52, 1}, {60, 0}, {72, 80}},
         {{4, 1}, {16, 4}, {28, 7}, {40, 0.8f}, {44, 20}, {48, 0.1f}, {56, 1.5f}, {64, 0.9f}, {76, -0.5f}}},
        {"AppendPointLight", [&](auto b) { return EncodeAppendPointLight(b, kA, kB); }, 28, 4, {}, {{4, 1}, {16, 4}, {24, 6}}},
        {"AppendSpotLight", [&](auto b) { return EncodeAppendSpotLight(b, kA, kB, kC, 0.3f, 0.6f); }, 48, 5, {},
         {{4, 1}, {16, 4}, {28, 7}, {40, 0.3f}, {44, 0.6f}}},
        {"AppendDirectionalLight", [&](auto b) { return EncodeAppendDirectionalLight(b, kA, kB); }, 28, 6, {},
         {{4, 1}, {16, 4}}},
        {"AppendLEMLight n=3", [&](auto b) { return EncodeAppendLEMLight(b, kA, 3, corners); }, 132, 7,
         {{16, 3}, {20, 24}}, {{4, 1}, {24, 0}, {128, 26}}},
        {"AppendFaces n=2 m=1", [&](auto b) { return EncodeAppendFaces(b, 2, vertices, 1, triangles); }, 116, 8,
         {{4, 2}, {8, 20}, {12, 1}, {16, 100}, {100, 0}, {104, 1}, {108, 1}, {112, 0x00020001}},
         {{20, 100}, {96, 119}}},
        {"SetModelName", [](auto b) { return EncodeTextCommand(b, IpcCommand::SetModelName, "house"); }, 14, 9,
         {{4, 8}}, {}},
        {"StartBillboard", [](auto b) { return EncodeBareCommand(b, IpcCommand::StartBillboard); }, 4, 10, {}, {}},
        {"EndBillboard", [&](auto b) { return EncodeEndBillboard(b, kA, kB); }, 28, 11, {}, {{4, 1}, {16, 4}}},
        {"StartStaticMesh", [](auto b) { return EncodeBareCommand(b, IpcCommand::StartStaticMesh); }, 4, 12, {}, {}},
        {"EndStaticMesh", [](auto b) { return EncodeBareCommand(b, IpcCommand::EndStaticMesh); }, 4, 13, {}, {}},
        {"SetBackgroundSettings",
         [](auto b) { return EncodeSetBackgroundSettings(b, 0.25f, 48.1f, 11.5f, 2024, 6, 21, 14, 30, 15, -3); }, 44, 14,
         {{16, 2024}, {20, 6}, {24, 21}, {28, 14}, {32, 30}, {36, 15}, {40, -3}}, {{4, 0.25f}, {8, 48.1f}, {12, 11.5f}}},
        {"ShowMessage", [](auto b) { return EncodeTextCommand(b, IpcCommand::ShowMessage, "Loading"); }, 16, 15,
         {{4, 8}}, {}},
        {"SetProgress", [](auto b) { return EncodeSetProgress(b, 0.4f); }, 8, 16, {}, {{4, 0.4f}}},
        {"GetCameraLink", [](auto b) { return EncodeBareCommand(b, IpcCommand::GetCameraLink); }, 4, 17, {}, {}},
    };
    for (const Encoded& e : table) {
        SCOPED_TRACE(e.name);
        // The buffer is filled with 0xEE rather than 0, so an untouched buffer is told apart from
        // written zeros.
        std::vector<std::uint8_t> exact(e.size, 0xEE);
        ASSERT_TRUE(e.encode(exact));
        EXPECT_EQ(I32(exact, 0), e.code);
        for (const auto& [at, v] : e.ints) EXPECT_EQ(I32(exact, at), v) << "at " << at;
        for (const auto& [at, v] : e.floats) EXPECT_EQ(F32(exact, at), v) << "at " << at;
        // One byte short, nothing is written.
        std::vector<std::uint8_t> shorter(e.size - 1, 0xEE);
        EXPECT_FALSE(e.encode(shorter));
        EXPECT_EQ(shorter, std::vector<std::uint8_t>(e.size - 1, 0xEE));
    }
}

TEST(IpcProtocol, FieldsBetweenTheNumbersOfACommand) {
    std::vector<std::uint8_t> b(86, 0xEE);
    ASSERT_TRUE(EncodeAppendMaterial(b, kA, kB, kC, 1, 1, 0, 0, 1, 0, 1, true, "a.png", 0));
    // The bool true is stored as the byte 1 at offset 68, between the numeric fields.
    EXPECT_EQ(b[68], 1);
    // The path starts at 80 and ends with its NUL at 85, the last byte of the 86.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[80])), "a.png");
    EXPECT_EQ(b[85], 0);
    std::vector<std::uint8_t> r(57, 0);
    ASSERT_TRUE(EncodeDoRendering(r, kA, kB, kC, 1, kA));
    EXPECT_EQ(r[56], 1) << "the show-progress byte";
    std::vector<std::uint8_t> t(20, 0xEE);
    // The text is passed with its embedded NUL and its length of 5.
    ASSERT_TRUE(EncodeTextCommand(t, IpcCommand::ShowMessage, std::string_view("ab\0cd", 5)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&t[8])), "ab") << "a text ends at its first NUL";
}

TEST(IpcProtocol, SizesOfVariableCommands) {
    // AppendFaces needs 20 header bytes, 40 per vertex and 16 per triangle: 20 + 80 + 16 = 116,
    // and 20 + 262144 * 40 = 10485780.
    EXPECT_EQ(AppendFacesCommandSize(2, 1), 116u);
    EXPECT_EQ(AppendFacesCommandSize(262144, 0), 10485780u);
    // 24 + 3 * 36 = 132 for LEM, 8 + 5 + 1 = 14 for text, and a material path of 259 characters
    // gives 80 + 259 + 1 = 340, the largest allowed.
    EXPECT_EQ(AppendLEMLightCommandSize(3), 132u);
    EXPECT_EQ(TextCommandSize(5), 14u);
    EXPECT_EQ(AppendMaterialCommandSize(259), 340u);
    // Refused: negative counts, commands past int32 offsets, paths beyond their field.
    EXPECT_FALSE(AppendFacesCommandSize(-1, 0));
    EXPECT_FALSE(AppendFacesCommandSize(0, -1));
    // 60000000 * 40 bytes is past INT32_MAX, and so are 100000000 * 36 for LEM below and the sum
    // for INT32_MAX vertices and triangles.
    EXPECT_FALSE(AppendFacesCommandSize(60000000, 0));
    EXPECT_FALSE(AppendFacesCommandSize(INT32_MAX, INT32_MAX));
    EXPECT_FALSE(AppendLEMLightCommandSize(-1));
    EXPECT_FALSE(AppendLEMLightCommandSize(100000000));
    // 260 characters no longer fit the path field.
    EXPECT_FALSE(AppendMaterialCommandSize(260));
}

TEST(IpcProtocol, TimeZoneCrossesAsWholeHoursTowardZero) {
    // Fractions are cut toward zero, so -3.5 gives -3 and -0.5 gives 0; magnitudes beyond 24 are
    // clamped to plus or minus 24, and NaN gives 0.
    const std::pair<float, std::int32_t> cases[] = {{-3.5f, -3}, {5.75f, 5}, {0.0f, 0}, {-0.5f, 0}, {12.0f, 12},
                                                    {1e30f, 24}, {-1e30f, -24}, {NAN, 0}};
    for (const auto& [hours, wire] : cases) EXPECT_EQ(TimeZoneToWire(hours), wire) << hours;
}

TEST(IpcProtocol, MessageRecordsHaveTheirSizesAndOffsets) {
    const float value = 70.0f;
    // The four bytes of the float are passed as the setting's data.
    const auto save = EncodeSaveParameters("eye_height", std::span(reinterpret_cast<const std::uint8_t*>(&value), 4));
    // 12 header bytes, "eye_height" with its NUL (11), then 4 data bytes: 27. The header holds the
    // name offset 12, the data offset 23 and the byte count 4.
    ASSERT_EQ(save.size(), 27u);
    EXPECT_EQ(I32(save, 0), 12);
    EXPECT_EQ(I32(save, 4), 23);
    EXPECT_EQ(I32(save, 8), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&save[12])), "eye_height");
    EXPECT_EQ(F32(save, 23), 70.0f);

    const auto request = EncodeLoadParametersRequest("brightness");
    // A load request is a 4-byte name offset followed by "brightness" and its NUL: 4 + 11 = 15.
    ASSERT_EQ(request.size(), 15u);
    EXPECT_EQ(I32(request, 0), 4);

    const auto empty = EncodeSceneList({});
    // An empty list is only its 8-byte header: 8 at offset 0 and a count of 0 at offset 4.
    EXPECT_EQ(empty, (std::vector<std::uint8_t>{8, 0, 0, 0, 0, 0, 0, 0}));

    SceneRecord scene;
    scene.name = u"K\u00FCche";
    scene.eye[2] = 5;
    scene.direction[0] = 1;
    scene.up[1] = 2;
    scene.fieldOfView = 0.7f;
    scene.applyDate = true;
    scene.dateTime[0] = 2024, scene.dateTime[5] = 59;
    scene.latitude = 48, scene.longitude = 11, scene.extra = 3;
    const auto list = EncodeSceneList(std::vector<SceneRecord>{scene, scene});
    // Each scene takes 8272 bytes after the 8-byte header.
    ASSERT_EQ(list.size(), 8u + 2 * 8272);
    EXPECT_EQ(I32(list, 4), 2);
    // The second scene starts at 8 + 8272; the checks read inside it so the record size is checked
    // too.
    const std::size_t second = 8 + 8272;
    // The name is stored as char16_t from the record's start: character 1 is at byte 2, and the
    // NUL after the five characters is at byte 10.
    EXPECT_EQ(GetField<char16_t>(list.data(), second + 2), u'\u00FC');
    EXPECT_EQ(GetField<char16_t>(list.data(), second + 10), 0);
    // Offsets inside the record: eye[2] at 8200, direction[0] at 8204, up[1] at 8220, the field of
    // view at 8228, the date flag byte at 8232, dateTime[0] at 8236 and dateTime[5] at 8256, then
    // latitude, longitude and extra at 8260, 8264 and 8268, ending at 8272.
    EXPECT_EQ(F32(list, second + 8200), 5.0f);
    EXPECT_EQ(F32(list, second + 8204), 1.0f);
    EXPECT_EQ(F32(list, second + 8220), 2.0f);
    EXPECT_EQ(F32(list, second + 8228), 0.7f);
    EXPECT_EQ(list[second + 8232], 1);
    EXPECT_EQ(I32(list, second + 8236), 2024);
    EXPECT_EQ(I32(list, second + 8256), 59);
    EXPECT_EQ(F32(list, second + 8260), 48.0f);
    EXPECT_EQ(F32(list, second + 8264), 11.0f);
    EXPECT_EQ(F32(list, second + 8268), 3.0f);
    const auto decoded = DecodeSceneList(list);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2u);
    EXPECT_EQ((*decoded)[1].name, scene.name);

    // A name longer than its field is cut so that its NUL still fits.
    scene.name.assign(5000, u'x');
    const auto cut = DecodeSceneList(EncodeSceneList(std::vector<SceneRecord>{scene}));
    ASSERT_TRUE(cut);
    // 5000 characters come back as 4095, leaving room for the NUL in the field.
    EXPECT_EQ((*cut)[0].name.size(), 4095u);

    // Fixed sizes: 40, 24, 52 and 40 bytes; the shadow record keeps its time zone at offset 36.
    EXPECT_EQ(EncodeCameraChanged({}).size(), 40u);
    EXPECT_EQ(EncodeDatetime({}).size(), 24u);
    EXPECT_EQ(EncodeCameraInfo({}).size(), 52u);
    ShadowInfoRecord shadow;
    shadow.timeZone = -3;
    const auto shadowBytes = EncodeShadowInfo(shadow);
    ASSERT_EQ(shadowBytes.size(), 40u);
    EXPECT_EQ(I32(shadowBytes, 36), -3);
    // A load answer is an 8-byte header followed by the data: 8 + 6 = 14.
    EXPECT_EQ(EncodeLoadParametersAnswer(std::vector<std::uint8_t>(6)).size(), 14u);
}

TEST(IpcProtocol, RecordsOfTheWrongLengthOrWithStrayOffsetsAreRefused) {
    const auto load = [](std::vector<std::uint8_t> b) { return DecodeLoadParametersAnswer(b).has_value(); };
    const auto save = [](std::vector<std::uint8_t> b) { return DecodeSaveParameters(b).has_value(); };
    auto goodAnswer = EncodeLoadParametersAnswer(std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_TRUE(load(goodAnswer));
    auto longer = goodAnswer;
    longer.push_back(0);
    // One extra byte is refused: the length must match exactly.
    EXPECT_FALSE(load(longer));
    // Four bytes cannot even hold the header.
    EXPECT_FALSE(load({8, 0, 0, 0}));
    auto negative = goodAnswer;
    PutField<std::int32_t>(negative.data(), 4, -1);
    // The byte count at offset 4 may not be negative, nor reach past the record, as INT32_MAX does
    // below.
    EXPECT_FALSE(load(negative));
    auto huge = goodAnswer;
    PutField<std::int32_t>(huge.data(), 4, INT32_MAX);
    EXPECT_FALSE(load(huge));
    // A host whose load failed says so with a record that never reads as a block,
    // empty or not: it is neither "nothing stored" nor data.
    const auto unreadable = EncodeUnreadableLoadParametersAnswer();
    EXPECT_EQ(unreadable.size(), 8u);
    EXPECT_EQ(I32(unreadable, 0), 8);
    EXPECT_FALSE(load(unreadable));

    auto goodSave = EncodeSaveParameters("gamma", std::vector<std::uint8_t>{1, 2, 3, 4});
    EXPECT_TRUE(save(goodSave));
    auto unterminated = goodSave;
    // A name offset equal to the size puts the name at the very end, so it has no NUL inside the
    // record.
    PutField<std::int32_t>(unterminated.data(), 0, static_cast<std::int32_t>(unterminated.size()));
    EXPECT_FALSE(save(unterminated));
    auto countPastEnd = goodSave;
    // A byte count of 5 with only 4 data bytes reaches past the end.
    PutField<std::int32_t>(countPastEnd.data(), 8, 5);
    EXPECT_FALSE(save(countPastEnd));
    auto nameOffsetNegative = goodSave;
    PutField<std::int32_t>(nameOffsetNegative.data(), 0, -4);
    EXPECT_FALSE(save(nameOffsetNegative));
    auto noNul = EncodeLoadParametersRequest("gamma");
    // Overwriting the final NUL leaves the name unterminated.
    noNul.back() = 'x';
    EXPECT_FALSE(DecodeLoadParametersRequest(noNul));

    // Each fixed record must have its exact size: 39 is one short of 40, and 53 is one past 52.
    EXPECT_FALSE(DecodeCameraChanged(std::vector<std::uint8_t>(39)));
    EXPECT_FALSE(DecodeCameraInfo(std::vector<std::uint8_t>(53)));
    EXPECT_FALSE(DecodeShadowInfo(std::vector<std::uint8_t>(36)));
    EXPECT_FALSE(DecodeDatetime(std::vector<std::uint8_t>(0)));
    auto scenes = EncodeSceneList(std::vector<SceneRecord>(1));
    // One byte short of a whole scene.
    scenes.pop_back();
    EXPECT_FALSE(DecodeSceneList(scenes));
    auto countTooBig = EncodeSceneList(std::vector<SceneRecord>(1));
    // 0x40000000 scenes are far more than the one record present.
    PutField<std::int32_t>(countTooBig.data(), 4, 0x40000000);
    EXPECT_FALSE(DecodeSceneList(countTooBig));
    // The most scenes a list holds, and one more.
    EXPECT_EQ(DecodeSceneList(EncodeSceneList(std::vector<SceneRecord>(SceneList::kMaxScenes)))->size(),
              SceneList::kMaxScenes);
    EXPECT_FALSE(DecodeSceneList(EncodeSceneList(std::vector<SceneRecord>(SceneList::kMaxScenes + 1))));
    // The name offset 4 points to 'a' with no NUL after it.
    EXPECT_FALSE(DecodeRemoveAttribute(std::vector<std::uint8_t>{4, 0, 0, 0, 'a'}));
    EXPECT_EQ(DecodeRemoveAttribute(EncodeRemoveAttribute("x"))->name, "x");
}

TEST(IpcProtocol, ParameterBlocksBecomeArraysAndBack) {
    const std::vector<std::uint8_t> six = {1, 2, 3, 4, 5, 6};
    // A block turns into its byte count followed by little-endian words: 1,2,3,4 gives 0x04030201
    // = 67305985, and the leftover 5,6 give 0x0605 = 1541.
    EXPECT_EQ(ParameterBytesToArray(six), (std::vector<std::int32_t>{6, 67305985, 1541}));
    EXPECT_EQ(ParameterBytesToArray({}), (std::vector<std::int32_t>{0}));
    const std::vector<std::uint8_t> four = {0xFF, 0xFF, 0xFF, 0xFF};
    // A whole word of 0xFF reads as -1, and the word in the five-byte case has its top bit set, so
    // it is negative; its leftover byte 0xFE becomes one element.
    EXPECT_EQ(ParameterBytesToArray(four), (std::vector<std::int32_t>{4, -1}));
    const std::vector<std::uint8_t> five = {0x10, 0x20, 0x30, 0x80, 0xFE};
    EXPECT_EQ(ParameterBytesToArray(five), (std::vector<std::int32_t>{5, static_cast<std::int32_t>(0x80302010), 0xFE}));

    for (const auto& bytes : {six, four, five, std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{9}})
        EXPECT_EQ(ParameterArrayToBytes(ParameterBytesToArray(bytes)), bytes);

    // Whole words come from the elements after the count, the tail from the element after them.
    EXPECT_EQ(ParameterArrayToBytes(std::vector<std::int32_t>{6, 67305985, 1541, 99}), six);
    // Refused: no count, a negative count, a count of 5 without its tail element, 4 without its
    // word, 1 without its tail, and 9 that needs two words and a tail.
    const std::vector<std::vector<std::int32_t>> refused = {{}, {-1}, {5, 1}, {4}, {1}, {9, 1, 2}};
    for (const auto& array : refused) EXPECT_FALSE(ParameterArrayToBytes(array)) << array.size();
}

TEST(IpcProtocol, AnsiTextBecomesWideTextWithoutFailing) {
    // Well-formed sequences map to one wide character each, the four-byte one included.
    EXPECT_EQ(AnsiToWide("Haus M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80"), L"Haus M\u00FCller \u20AC \U0001F600");
    // A malformed byte becomes U+FFFD and the text goes on; a cut-off sequence, an overlong form
    // and an encoded surrogate give one U+FFFD per byte.
    EXPECT_EQ(AnsiToWide("a\xFF" "b"), L"a\uFFFDb");
    EXPECT_EQ(AnsiToWide("\xE2\x82"), L"\uFFFD\uFFFD");
    EXPECT_EQ(AnsiToWide("\xC0\xAF"), L"\uFFFD\uFFFD");
    EXPECT_EQ(AnsiToWide("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(AnsiToWide(""), L"");
}
