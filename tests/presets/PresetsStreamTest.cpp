// The presets stream byte for byte: the extended numbers, the record sizes, the
// keyframe date offset, round trips of every preset type, and streams that end
// early or hold nonsense.

#include "presets/CameraAnimationPreset.h"
#include "presets/CameraKeyAnimationPreset.h"
#include "presets/ExtendedDouble.h"
#include "presets/PresetsStream.h"
#include "presets/TourAnimationPreset.h"
#include "presets/ViewPreset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace vl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the encoding into a byte vector so it can be compared with expected bytes and sliced out
// of records.
Bytes ExtendedOf(double value) {
    const ExtendedBytes e = EncodeExtended(value);
    return Bytes(e.begin(), e.end());
}

// Reads a little-endian 32-bit word. The top byte is widened to uint32 before the shift by 24,
// since the promoted int could not hold a high bit set there: bytes FF FF FF FF give 0xFFFFFFFF.
std::uint32_t WordAt(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

// Every field is set away from its default, so a round trip that dropped or mixed up fields would
// show.
ViewPreset SampleView(const std::string& name, float x) {
    ViewPreset v(name, Eigen::Vector3f(x, 2.5f, -3.0f), Eigen::Quaternionf(0.5f, 0.5f, -0.5f, 0.5f), 0.75f, 7,
                 68.5f, true, 2459000.25, 47.5, -8.25, 1.5f, 3);
    return v;
}

// The position x and the date both follow time, so keyframes differ: time 0.5 gives x 1.5 and date
// 2451547.0.
CameraKeyframe SampleKeyframe(double time) {
    CameraKeyframe k;
    k.time = time;
    k.position = Eigen::Vector3f(1.0f + float(time), -2.0f, 60.0f);
    k.orientation = Eigen::Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    k.fieldOfView = 0.9f;
    k.dateTime = 2451546.5 + time;
    k.latitude = 12.5;
    k.longitude = -70.125;
    k.extraFloat = 0.25f;
    k.extraInt = -1;
    return k;
}

// EXPECT_EQ compares floats and doubles with exact ==, so a round trip must keep every bit; the
// samples are finite, so NaN's inequality never comes into it.
void ExpectSameKeyframe(const CameraKeyframe& a, const CameraKeyframe& b) {
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.orientation.coeffs(), b.orientation.coeffs());
    EXPECT_EQ(a.fieldOfView, b.fieldOfView);
    EXPECT_EQ(a.dateTime, b.dateTime);
    EXPECT_EQ(a.latitude, b.latitude);
    EXPECT_EQ(a.longitude, b.longitude);
    EXPECT_EQ(a.extraFloat, b.extraFloat);
    EXPECT_EQ(a.extraInt, b.extraInt);
}

// Includes id and createdInViewer, so reading must keep a preset's identity as well as its
// content.
void ExpectSamePreset(const Preset& a, const Preset& b) {
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.createdInViewer, b.createdInViewer);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.recordSun, b.recordSun);
    EXPECT_EQ(a.dateTime, b.dateTime);
    EXPECT_EQ(a.latitude, b.latitude);
    EXPECT_EQ(a.longitude, b.longitude);
    EXPECT_EQ(a.extraFloat, b.extraFloat);
    EXPECT_EQ(a.extraInt, b.extraInt);
    EXPECT_EQ(a.extraText, b.extraText);
}

void ExpectSameView(const ViewPreset& a, const ViewPreset& b) {
    ExpectSamePreset(a, b);
    EXPECT_EQ(a.noCamera, b.noCamera);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.orientation.coeffs(), b.orientation.coeffs());
    EXPECT_EQ(a.fieldOfView, b.fieldOfView);
    EXPECT_EQ(a.extraViewInt, b.extraViewInt);
    EXPECT_EQ(a.eyeHeight, b.eyeHeight);
}

// One preset of every type, with every field set apart from its default.
PresetList EveryType() {
    // createdInViewer is cleared and a second view has noCamera and extraText set, so these
    // non-default flags are also written and read.
    auto view = std::make_shared<ViewPreset>(SampleView("Front", 1.0f));
    view->createdInViewer = false;
    auto noCamera = std::make_shared<ViewPreset>(SampleView("Sun only", 4.0f));
    noCamera->noCamera = true;
    noCamera->extraText = "kept";

    auto path = std::make_shared<CameraAnimationPreset>("Path", 2451546.75, 10.0, 20.0, 0.5f);
    path->keyframes = {SampleKeyframe(0.0), SampleKeyframe(0.5), SampleKeyframe(1.25)};

    // The key animation and the tour each have as many key views as keyframes: two and three.
    auto key = std::make_shared<CameraKeyAnimationPreset>();
    key->name = "Fly";
    key->keyframes = {SampleKeyframe(0.0), SampleKeyframe(3.0)};
    key->keyViews = {SampleView("a", 1.0f), SampleView("b", 2.0f)};

    auto tour = std::make_shared<TourAnimationPreset>();
    tour->name = "Tour";
    tour->keyframes = {SampleKeyframe(0.0), SampleKeyframe(1.0), SampleKeyframe(3.0)};
    tour->keyViews = {SampleView("c", 3.0f), SampleView("d", 5.0f), SampleView("e", 6.0f)};
    return {view, noCamera, path, key, tour};
}

// Each value is checked both ways: encoding gives exactly the ten listed bytes, and decoding those
// bytes gives the value back.
TEST(ExtendedDouble, KnownEncodings) {
    const struct {
        double value;
        Bytes bytes;
    } cases[] = {
        {1.0, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {-2.0, {0xC0, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {0.0, Bytes(10, 0)},
        {0.5, {0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {3.0, {0x40, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0}},
        {std::numeric_limits<double>::infinity(), {0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-std::numeric_limits<double>::infinity(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtendedOf(c.value), c.bytes) << c.value;
        EXPECT_EQ(DecodeExtended(c.bytes.data()), c.value) << c.value;
    }
}

TEST(ExtendedDouble, EveryDoubleComesBackExactly) {
    const double values[] = {3.141592653589793, -1e-300, 1e300, 2451546.5, 0.1,
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::min(), double(0.785398f)};
    for (double v : values) EXPECT_EQ(DecodeExtended(ExtendedOf(v).data()), v) << v;
    // -0.0 == 0.0 holds, so the sign is checked on its own.
    EXPECT_TRUE(std::signbit(DecodeExtended(ExtendedOf(-0.0).data())));
}

// A NaN keeps the top exponent and a nonzero significand, so it can be told apart from an infinity
// when read back.
TEST(ExtendedDouble, NanStaysNan) {
    const Bytes nan = ExtendedOf(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan[0] & 0x7F, 0x7F);
    EXPECT_EQ(nan[1], 0xFF);
    EXPECT_NE(nan[2], 0) << "a zero significand would read back as an infinity";
    EXPECT_TRUE(std::isnan(DecodeExtended(nan.data())));
    // The infinity older streams hold, with or without the integer bit.
    const Bytes withIntegerBit = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(DecodeExtended(withIntegerBit.data()), std::numeric_limits<double>::infinity());
    // Beyond the double range.
    const Bytes huge = {0x7F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(DecodeExtended(huge.data()), std::numeric_limits<double>::infinity());
    const Bytes tiny = {0x80, 0x01, 0x80, 0, 0, 0, 0, 0, 0, 0};
    // EXPECT_EQ against 0.0 also passes for -0.0, so the sign of the result is not checked here.
    EXPECT_EQ(DecodeExtended(tiny.data()), 0.0);
}

// An empty list is only the count word, and reading it back is complete.
TEST(PresetsStream, EmptyListIsFourZeroBytes) {
    EXPECT_EQ(WritePresets({}), Bytes(4, 0));
    const PresetsReadResult read = ReadPresets(Bytes(4, 0));
    EXPECT_TRUE(read.Complete());
    EXPECT_TRUE(read.presets.empty());
}

// A default view named A: type word at 0, id length 35 at 4 and the id bytes up to 43,
// createdInViewer at 43, name length and its one byte from 47 to 52, recordSun at 52, four
// extendeds from 56 to 96, then extraInt, the extraText length and noCamera, the field of view at
// 178 and extraViewInt at 188, 202 bytes in all.
TEST(PresetsStream, ViewPresetRecordLayout) {
    ViewPreset a;
    a.name = "A";
    a.recordSun = false;
    ASSERT_EQ(a.id.size(), 35u);
    DataOutStream record;
    a.Write(record);
    const Bytes& bytes = record.Bytes();
    ASSERT_EQ(bytes.size(), 202u);
    EXPECT_EQ(WordAt(bytes, 0), 0u);    // type View
    EXPECT_EQ(WordAt(bytes, 4), 35u);   // id length
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 43), a.id);
    EXPECT_EQ(WordAt(bytes, 43), 1u);   // createdInViewer
    EXPECT_EQ(Bytes(bytes.begin() + 47, bytes.begin() + 52), (Bytes{1, 0, 0, 0, 'A'}));
    EXPECT_EQ(WordAt(bytes, 52), 0u);   // recordSun
    EXPECT_EQ(WordAt(bytes, 96), 0u);   // extraInt, after four extendeds
    EXPECT_EQ(WordAt(bytes, 100), 0u);  // empty extraText
    EXPECT_EQ(WordAt(bytes, 104), 0u);  // noCamera
    EXPECT_EQ(Bytes(bytes.begin() + 178, bytes.begin() + 188), ExtendedOf(1.0));  // fieldOfView
    EXPECT_EQ(WordAt(bytes, 188), 0u);  // extraViewInt

    // A stream is a count word followed by each record as it stands: 4 + 202 = 206.
    const Bytes stream = WritePresets({std::make_shared<ViewPreset>(a)});
    ASSERT_EQ(stream.size(), 206u);
    EXPECT_EQ(WordAt(stream, 0), 1u);
    EXPECT_EQ(Bytes(stream.begin() + 4, stream.end()), bytes);
}

// A keyframe is always 134 bytes. Its date of 2451546.5 is written as 0.5 at byte 90, and reading
// it back gives the full date again, since ExpectSameKeyframe compares dateTime exactly. extraInt
// -1 is written as its two's complement word.
TEST(PresetsStream, KeyframeRecordAndDateOffset) {
    CameraKeyframe k = SampleKeyframe(0.0);
    k.dateTime = 2451546.5;
    DataOutStream out;
    WriteKeyframe(k, out);
    const Bytes& bytes = out.Bytes();
    ASSERT_EQ(bytes.size(), kKeyframeRecordBytes);
    ASSERT_EQ(bytes.size(), 134u);
    EXPECT_EQ(Bytes(bytes.begin() + 90, bytes.begin() + 100), ExtendedOf(0.5));
    EXPECT_EQ(Bytes(bytes.begin() + 100, bytes.begin() + 110), ExtendedOf(12.5));    // latitude
    EXPECT_EQ(Bytes(bytes.begin() + 110, bytes.begin() + 120), ExtendedOf(-70.125));  // longitude
    EXPECT_EQ(Bytes(bytes.begin() + 120, bytes.begin() + 130), ExtendedOf(0.25));     // extraFloat
    EXPECT_EQ(WordAt(bytes, 130), 0xFFFFFFFFu);  // extraInt -1

    DataInStream in(bytes);
    CameraKeyframe back;
    ReadKeyframe(back, in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(in.Remaining(), 0u);
    ExpectSameKeyframe(back, k);

    // A preset's own dateTime has no offset.
    CameraAnimationPreset path("p", 2451546.5, 0, 0, 0);
    DataOutStream record;
    path.Write(record);
    const std::size_t dateAt = 4 + 39 + 4 + 5 + 4;
    EXPECT_EQ(Bytes(record.Bytes().begin() + dateAt, record.Bytes().begin() + dateAt + 10), ExtendedOf(2451546.5));
}

// The length word at 47 counts UTF-8 bytes, not characters; the escaped names hold fewer
// characters than bytes. A view record is 201 bytes plus the name's bytes, and each name reads
// back unchanged.
TEST(PresetsStream, TextLengthsAreUtf8ByteCounts) {
    const struct {
        std::string name;
        std::uint32_t bytes;
    } cases[] = {{"", 0}, {"A", 1}, {"K\xC3\xBC" "che", 6}, {"\xE6\x97\xA5\xE6\x9C\xAC", 6}, {"\xF0\x9F\x8C\x85", 4}};
    for (const auto& c : cases) {
        ViewPreset v;
        v.name = c.name;
        DataOutStream out;
        v.Write(out);
        EXPECT_EQ(WordAt(out.Bytes(), 47), c.bytes) << c.name;
        EXPECT_EQ(out.Bytes().size(), 201u + c.bytes);
        const PresetsReadResult read = ReadPresets(WritePresets({std::make_shared<ViewPreset>(v)}));
        ASSERT_EQ(read.presets.size(), 1u);
        EXPECT_EQ(read.presets[0]->name, c.name);
    }
}

// Reads back every field of every type, keeps the tour as a TourAnimationPreset rather than only
// its base type, and writes the read list back out to the very same bytes.
TEST(PresetsStream, EveryTypeRoundTrips) {
    const PresetList written = EveryType();
    const Bytes bytes = WritePresets(written);
    const PresetsReadResult read = ReadPresets(bytes);
    ASSERT_TRUE(read.Complete()) << read.problem;
    ASSERT_EQ(read.presets.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i]->name);
        ExpectSamePreset(*read.presets[i], *written[i]);
        if (auto v = std::dynamic_pointer_cast<ViewPreset>(written[i]))
            ExpectSameView(dynamic_cast<const ViewPreset&>(*read.presets[i]), *v);
        if (auto a = std::dynamic_pointer_cast<CameraAnimationPreset>(written[i])) {
            const auto& back = dynamic_cast<const CameraAnimationPreset&>(*read.presets[i]);
            ASSERT_EQ(back.keyframes.size(), a->keyframes.size());
            for (std::size_t k = 0; k < a->keyframes.size(); ++k)
                ExpectSameKeyframe(back.keyframes[k], a->keyframes[k]);
        }
        if (auto key = std::dynamic_pointer_cast<CameraKeyAnimationPreset>(written[i])) {
            const auto& back = dynamic_cast<const CameraKeyAnimationPreset&>(*read.presets[i]);
            ASSERT_EQ(back.keyViews.size(), key->keyViews.size());
            for (std::size_t k = 0; k < key->keyViews.size(); ++k) ExpectSameView(back.keyViews[k], key->keyViews[k]);
        }
    }
    EXPECT_NE(dynamic_cast<const TourAnimationPreset*>(read.presets[4].get()), nullptr);
    EXPECT_EQ(WritePresets(read.presets), bytes);
}

// Each new preset gets a fresh 35-character id, a copy keeps the id it was copied from, and a new
// path has extraInt -1.
TEST(PresetsStream, NewPresetsGetTheirOwnId) {
    const ViewPreset a, b;
    EXPECT_EQ(a.id.size(), 35u);
    EXPECT_NE(a.id, b.id);
    const ViewPreset copy = a;
    EXPECT_EQ(copy.id, a.id);
    EXPECT_EQ(CameraAnimationPreset("p", 0, 0, 0, 0).extraInt, -1);
    EXPECT_EQ(TourAnimationPreset().type, PresetType::Tour);
}

// Stored [A, B, bad record, D]: A and B are read, and the reader says what it
// stopped at and that two stored presets were not read.
TEST(PresetsStream, BadRecordsStopTheReading) {
    // Every case stores A and B first, so a bad third record can be checked for stopping the
    // reading after two.
    const auto view = [](const std::string& name) { return std::make_shared<ViewPreset>(SampleView(name, 1.0f)); };
    const auto path = [](std::vector<double> times) {
        auto p = std::make_shared<CameraAnimationPreset>("C", 2451546.75, 10.0, 20.0, 0.5f);
        for (double t : times) p->keyframes.push_back(SampleKeyframe(t));
        return p;
    };
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const auto withView = [&](const std::function<void(ViewPreset&)>& change) {
        auto v = view("C");
        change(*v);
        return std::shared_ptr<Preset>(v);
    };
    // The third record starts here when A and B are sample views named A and B.
    const std::size_t third = [&] {
        DataOutStream out;
        view("A")->Write(out);
        return 4 + 2 * out.Bytes().size();
    }();
    // Takes the bytes by value and overwrites a copy at the offset; word below gives a 32-bit
    // value's little-endian bytes, as the stream stores them.
    auto patched = [](Bytes bytes, std::size_t at, const Bytes& with) {
        std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    auto word = [](std::uint32_t w) { return Bytes{std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(w >> 16), std::uint8_t(w >> 24)}; };
    // The stream holds four records: the bad one is third and D comes after it, so D shows that
    // reading stops rather than skipping.
    auto stream = [&](std::shared_ptr<Preset> bad) { return WritePresets({view("A"), view("B"), bad, view("D")}); };
    auto key = std::make_shared<CameraKeyAnimationPreset>();
    key->name = "C";
    key->keyViews = {SampleView("k", 0)};

    // Offsets in a record named "C" with a 35-byte id: after the Preset record (104
    // bytes) a path's keyframe count, then a key animation's key-view count; a
    // view's field of view at 178.
    const struct {
        const char* what;
        Bytes bytes;
        const char* says;
    } cases[] = {
        {"a name past the bound", stream(view(std::string(kMaxPresetTextBytes + 1, 'n'))), "more than the 256"},
        {"a name claiming 64 MB", patched(stream(view("C")), third + 47, word(64u << 20)), "claims 67108864 bytes, more than the 256"},
        {"an id past the bound", stream(withView([](ViewPreset& v) { v.id.assign(300, 'i'); })), "more than the 256"},
        {"an extra text past the bound", stream(withView([](ViewPreset& v) { v.extraText.assign(257, 'e'); })), "more than the 256"},
        {"a NaN eye", stream(withView([](ViewPreset& v) { v.position.x() = float(kNan); })), "not finite"},
        {"an infinite field of view", stream(withView([](ViewPreset& v) { v.fieldOfView = float(kInfinity); })), "not finite"},
        {"a NaN orientation", stream(withView([](ViewPreset& v) { v.orientation.w() = float(kNan); })), "not finite"},
        {"a NaN sun date", stream(withView([](ViewPreset& v) { v.dateTime = kNan; })), "not finite"},
        {"a field of view past the float range", patched(stream(view("C")), third + 178, ExtendedOf(1e300)), "range of a float"},
        {"a NaN keyframe time", stream(path({0.0, kNan, 2.0})), "not finite"},
        {"an infinite keyframe time", stream(path({0.0, 1.0, kInfinity})), "not finite"},
        {"a keyframe count past the bound", patched(stream(path({0.0})), third + 104, word(kMaxKeyframes + 1)),
         "262145 keyframes at byte"},
        {"a key-view count past the bound", patched(stream(key), third + 108, word(kMaxKeyViews + 1)),
         "10001 key views at byte"},
        // Keyframe times on which playback and a movie would not end, or would run backwards.
        {"a keyframe time of 1e300", stream([&] {
             auto endless = path({0.0, 1.0, 2.0});
             endless->keyframes[2].time = 1e300;
             return endless;
         }()),
         "keyframe 2 at 1e+300 s lies past the 604800 s an animation may last"},
        {"a keyframe a second past a week", stream(path({0.0, kMaxKeyframeTime + 1.0})), "keyframe 1 at 604801 s"},
        {"a keyframe the least step past a week", stream(path({0.0, std::nextafter(kMaxKeyframeTime, kInfinity)})),
         "keyframe 1 at 604800.0000000001 s lies past the 604800 s"},
        {"keyframe times that go down", stream(path({0.0, 2.0, 1.0, 3.0})),
         "keyframe 2 at 1 s comes before keyframe 1"},
        {"a second keyframe long before the first", stream(path({5.0, 0.0, 6.0})), "keyframe 1 at 0 s comes before"},
        {"a recorder's sample that goes down", stream(path({0.0, -0.5, -0.75})), "keyframe 2 at -0.75 s comes before"},
        {"a keyframe long before the start", stream(path({-2.0, 0.0})), "keyframe 0 at -2 s lies before the start"},
        {"a key animation going back", stream([&] {
             auto back = std::make_shared<CameraKeyAnimationPreset>(*key);
             back->keyframes = {SampleKeyframe(0.0), SampleKeyframe(3.0), SampleKeyframe(2.5)};
             return back;
         }()),
         "keyframe 2 at 2.5 s comes before"},
    };
    // storedCount is the header's 4, two presets are read, so Unread is 4 - 2 = 2; the problem
    // text must hold the expected phrase.
    for (const auto& c : cases) {
        const PresetsReadResult read = ReadPresets(c.bytes);
        ASSERT_EQ(read.presets.size(), 2u) << c.what << ": " << read.problem;
        EXPECT_EQ(read.presets[1]->name, "B") << c.what;
        EXPECT_NE(read.problem.find(c.says), std::string::npos) << c.what << ": " << read.problem;
        EXPECT_EQ(read.storedCount, 4u) << c.what;
        EXPECT_EQ(read.Unread(), 2u) << c.what;
    }

    // Up to the bounds everything is read.
    auto longest = view(std::string(kMaxPresetTextBytes, 'n'));
    longest->id.assign(kMaxPresetTextBytes, 'i');
    const PresetsReadResult read = ReadPresets(stream(longest));
    EXPECT_TRUE(read.Complete()) << read.problem;
    EXPECT_EQ(read.Unread(), 0u);
    // A recorder that kept its start in single precision: samples a little below 0
    // after the starting keyframe, then on to the last moment a path may have.
    const PresetsReadResult recorded = ReadPresets(stream(path({0.0, -0.75, -0.5, -0.5, 0.25, kMaxKeyframeTime})));
    EXPECT_TRUE(recorded.Complete()) << recorded.problem;
    // A count at the bound is refused only for the bytes it lacks.
    const PresetsReadResult short_ = ReadPresets(patched(stream(path({0.0})), third + 104, word(kMaxKeyframes)));
    EXPECT_NE(short_.problem.find("does not fit"), std::string::npos) << short_.problem;
}

TEST(PresetsStream, StreamBoundsComeBeforeAnyRecord) {
    const Bytes good = WritePresets(EveryType());
    Bytes tooMany = good;
    // The first two bytes of the count word are set to 0x11 and 0x27, and with the rest 0 the
    // count is 0x2711 = 10001, one past the bound.
    tooMany[0] = 0x11, tooMany[1] = 0x27;  // 10001
    const PresetsReadResult many = ReadPresets(tooMany);
    EXPECT_TRUE(many.presets.empty());
    EXPECT_NE(many.problem.find("claims 10001 presets"), std::string::npos) << many.problem;
    // Refused before any record, so no stored count is kept and Unread is 0.
    EXPECT_FALSE(many.storedCount);
    EXPECT_FALSE(many.Unread());

    // The bound is on the whole block: bytes after the last record count as well.
    Bytes large = good;
    // Padding with zeros to exactly kMaxPresetsStreamBytes still reads whole; one byte more
    // refuses the whole stream before any record, while Unread still reports the header's 5
    // presets.
    large.resize(kMaxPresetsStreamBytes);
    EXPECT_TRUE(ReadPresets(large).Complete());
    large.push_back(0);
    const PresetsReadResult tooLarge = ReadPresets(large);
    EXPECT_TRUE(tooLarge.presets.empty());
    EXPECT_NE(tooLarge.problem.find("more than the 67108864"), std::string::npos) << tooLarge.problem;
    EXPECT_EQ(tooLarge.Unread(), 5u);
}

// What the panel stores must read back whole; anything else is not stored.
TEST(PresetsStream, StoreProblemOfListsThatWouldNotReadBack) {
    EXPECT_EQ(PresetsStoreProblem(EveryType()), "");
    auto nan = std::make_shared<ViewPreset>(SampleView("n", 0.0f));
    nan->position.x() = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(PresetsStoreProblem({nan}).find("not finite"), std::string::npos);
    // kMaxPresets + 1 copies of one shared view; one fewer has no problem.
    const PresetList many(kMaxPresets + 1, std::make_shared<ViewPreset>(SampleView("v", 0.0f)));
    EXPECT_EQ(PresetsStoreProblem(many), "10001 presets, more than the 10000 a model keeps");
    EXPECT_EQ(PresetsStoreProblem(PresetList(many.begin(), many.end() - 1)), "");

    // Names are cut between characters.
    EXPECT_EQ(FitUtf8("abc", 3), "abc");
    // FitUtf8 keeps at most the given number of bytes but never cuts inside a character: a
    // two-byte character that would end at byte 4 is dropped, leaving 2 bytes under a limit of 3,
    // and a limit of 5 keeps the first three-byte character. With no limit given it cuts at
    // kMaxPresetTextBytes.
    EXPECT_EQ(FitUtf8("ab\xc3\xa9", 3), "ab");
    EXPECT_EQ(FitUtf8("\xe6\x97\xa5\xe6\x9c\xac", 5), "\xe6\x97\xa5");
    EXPECT_EQ(FitUtf8(std::string(300, 'x')).size(), kMaxPresetTextBytes);
}

// Every cut of a stream keeps exactly the presets that end before it.
TEST(PresetsStream, TruncatedStreamKeepsWholePresets) {
    const PresetList written = EveryType();
    const Bytes bytes = WritePresets(written);
    std::vector<std::size_t> ends;
    // Starts after the 4-byte count and adds each record's size, so ends[i] is where preset i
    // ends.
    std::size_t end = 4;
    for (const auto& p : written) {
        DataOutStream out;
        p->Write(out);
        end += out.Bytes().size();
        ends.push_back(end);
    }
    ASSERT_EQ(ends.back(), bytes.size());
    // Every cut short of the whole stream is tried: cuts 0 to 3 do not hold the count and keep
    // nothing, and no cut is complete.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        const Bytes part(bytes.begin(), bytes.begin() + cut);
        const PresetsReadResult read = ReadPresets(part);
        std::size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= cut) ++whole;
        ASSERT_EQ(read.presets.size(), whole) << "cut at " << cut;
        EXPECT_FALSE(read.Complete()) << "cut at " << cut;
        for (std::size_t i = 0; i < whole; ++i) EXPECT_EQ(read.presets[i]->id, written[i]->id);
    }
}

TEST(PresetsStream, CorruptStreamsStopAndSaySo) {
    const PresetList written = EveryType();
    const Bytes good = WritePresets(written);
    const std::size_t secondRecord = [&] {
        DataOutStream out;
        written[0]->Write(out);
        return 4 + out.Bytes().size();
    }();
    // Overwrites a little-endian word at the given offset in a copy of the good stream.
    auto patched = [&](std::size_t at, std::uint32_t word) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
        return b;
    };
    const struct {
        const char* what;
        Bytes bytes;
        std::size_t kept;
        const char* says;
    } cases[] = {
        {"unknown type", patched(secondRecord, 7), 1, "unknown preset type 7"},
        {"negative type", patched(secondRecord, 0xFFFFFFFF), 1, "unknown preset type -1"},
        {"huge preset count", patched(0, 0xFFFFFFF0), 0, "claims 4294967280 presets"},
        {"more presets than bytes", patched(0, 6), 5, "ends"},
        {"id longer than the stream", patched(4 + 4, 0x7FFFFFFF), 0, "claims"},
        {"name longer than the stream", patched(secondRecord + 47, 1000000), 1, "claims"},
    };
    for (const auto& c : cases) {
        const PresetsReadResult read = ReadPresets(c.bytes);
        EXPECT_EQ(read.presets.size(), c.kept) << c.what;
        EXPECT_NE(read.problem.find(c.says), std::string::npos) << c.what << ": " << read.problem;
    }

    // A name that is not UTF-8.
    Bytes badText = good;
    // 4 + 47 + 4 is the first byte of the first preset's name, just after its length word; 0xFF
    // cannot appear in UTF-8.
    badText[4 + 47 + 4] = 0xFF;
    EXPECT_NE(ReadPresets(badText).problem.find("not UTF-8"), std::string::npos);

    // A path claiming more keyframes than the stream holds.
    auto path = std::make_shared<CameraAnimationPreset>("p", 0, 0, 0, 0);
    path->keyframes = {SampleKeyframe(0)};
    Bytes paths = WritePresets({path});
    // The single keyframe is the last thing in the stream, so its count word sits 4 + 134 bytes
    // from the end.
    const std::size_t countAt = paths.size() - 4 - kKeyframeRecordBytes;
    for (int i = 0; i < 4; ++i) paths[countAt + i] = 0xFF;
    const PresetsReadResult read = ReadPresets(paths);
    EXPECT_TRUE(read.presets.empty());
    EXPECT_NE(read.problem.find("keyframes"), std::string::npos) << read.problem;

    // A key view that is not a view.
    auto key = std::make_shared<CameraKeyAnimationPreset>();
    key->keyViews = {SampleView("v", 0)};
    Bytes keyBytes = WritePresets({std::make_shared<ViewPreset>(SampleView("w", 0)), key});
    // The key view is the last record and named v, so its type word starts
    // kViewPresetMinRecordBytes + 35 id bytes + 1 name byte from the end; writing 2 there makes it
    // no view, and only the view w before it is read.
    const std::size_t viewTypeAt = keyBytes.size() - (kViewPresetMinRecordBytes + 35 + 1);
    ASSERT_EQ(WordAt(keyBytes, viewTypeAt), 0u);
    keyBytes[viewTypeAt] = 2;
    const PresetsReadResult keyRead = ReadPresets(keyBytes);
    EXPECT_EQ(keyRead.presets.size(), 1u);
    EXPECT_NE(keyRead.problem.find("is not a view"), std::string::npos) << keyRead.problem;
}

TEST(PresetsStream, KeptInTheHostModelAsPresets) {
    std::map<std::string, Bytes> model;
    // The whole list is stored as one parameter named presets, and loading asks only for that
    // name.
    SavePresets(EveryType(), [&](const char* name, const void* data, unsigned count) {
        model[name] = Bytes(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + count);
    });
    ASSERT_EQ(model.count("presets"), 1u);
    std::vector<std::string> asked;
    const PresetsReadResult read = LoadPresets([&](const char* name) {
        asked.emplace_back(name);
        return StoredParameter{true, model[name]};
    });
    EXPECT_EQ(asked, std::vector<std::string>{"presets"});
    EXPECT_TRUE(read.Complete());
    EXPECT_EQ(read.presets.size(), 5u);

    // The host answered but holds no presets: the read is complete and empty.
    const PresetsReadResult nothing = LoadPresets([](const char*) { return StoredParameter{true, std::nullopt}; });
    EXPECT_TRUE(nothing.Complete());
    EXPECT_TRUE(nothing.presets.empty());

    // A host that did not answer may hold presets: nothing read, none known to be whole.
    const PresetsReadResult unanswered = LoadPresets([](const char*) { return StoredParameter{}; });
    EXPECT_FALSE(unanswered.Complete());
    EXPECT_FALSE(unanswered.hostAnswered);
    EXPECT_TRUE(unanswered.presets.empty());
    EXPECT_FALSE(unanswered.Unread());
}

}  // namespace
}  // namespace vl
