// Camera-path files line by line and whole, and the recording of a path while the
// camera moves.

#include "common/CameraOrientation.h"
#include "presets/CameraPathFile.h"
#include "presets/CameraPathRecorder.h"
#include "presets/PresetsStream.h"
#include "platform/fs/PrivateFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

namespace vl {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kFov = 0.9f;

// Renders an error through CameraPathMessage with a callback that turns each text into a
// std::string unchanged, so rows compare against the plain English messages.
std::string Message(const CameraPathError& e) {
    return CameraPathMessage(e, [](const char* text) { return std::string(text); });
}

// Each row is a valid keyframe: the eye at the origin and the target at (1,0,0).
std::string Rows(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "0,0,0,1,0,0\n";
    return text;
}

TEST(CameraPathFile, LineTable) {
    const struct {
        const char* text;
        std::size_t keyframes;
        const char* message;  // "" when the whole text is read
    } table[] = {
        {"#\n0,0,60,100,0,60\n100,0,60,200,0,60\n", 2, ""},
        {"0,0,60,100,0,60\r\n100,0,60,200,0,60", 2, ""},
        {"0\t0\t60\t100\t0\t60\t9\t9\n", 1, ""},                   // tabs; extra fields ignored
        {"0, 0, 60, 100, 0, 60   \n", 1, ""},                      // spaces after commas, trailing blanks
        {"+1.5e1,-0,60,100,0,60,\n", 1, ""},                       // a sign, an exponent, a trailing comma
        {"\n\n# comment\n1,2,3,4,5\n", 0, "Invalid format at line 4."},
        {"0,0,60,100,0,60\n1,2,x,4,5,6\n", 1, "Cannot read a position at line 2."},
        {"1,,2,3,4,5,6\n", 0, "Cannot read a position at line 1."},
        {"1,2,3,4,5,y\n", 0, "Cannot read a target at line 1."},
        {"nan,0,0,1,0,0\n", 0, "Cannot read a position at line 1."},
        {"inf,0,0,1,0,0\n", 0, "Cannot read a position at line 1."},
        {"0x10,0,0,1,0,0\n", 0, "Cannot read a position at line 1."},
        {"1e999,0,0,1,0,0\n", 0, "Cannot read a position at line 1."},
        {"1 ,0,0,1,0,0\n", 0, "Cannot read a position at line 1."},  // blanks end only the line
        {"1 2,0,0,1,0,0\n", 0, "Cannot read a position at line 1."},
        {"0,0,0,0,0,-infinity\n", 0, "Cannot read a target at line 1."},
        {"5,5,5,5,5,5\n", 0, "Cannot read a target at line 1."},     // the target on the eye
        {"0,0,60,100,0,60\n0,0,60,100,0,60\n\n#\nbad\n", 2, "Invalid format at line 5."},
    };
    for (const auto& row : table) {
        const CameraPathRead read = ReadCameraPathText(row.text, kFov);
        EXPECT_EQ(read.keyframes.size(), row.keyframes) << row.text;
        // error is optional; an absent error compares as the empty message.
        EXPECT_EQ(read.error ? Message(*read.error) : std::string(), row.message) << row.text;
    }
}

TEST(CameraPathFile, KeyframesLookAtTheTarget) {
    // The first three fields are the eye and the last three the target, so the second line puts
    // keyframe 1 at (100,0,60).
    const CameraPathRead read = ReadCameraPathText("#\n0,0,60,100,0,60\n100,0,60,200,0,60\n0,0,0,0,0,10\n", kFov);
    ASSERT_FALSE(read.error);
    ASSERT_EQ(read.keyframes.size(), 3u);
    EXPECT_EQ(read.keyframes[0].time, 0.0);
    // The second of three keyframes gets time 0.5.
    EXPECT_EQ(read.keyframes[1].time, 0.5);
    EXPECT_EQ(read.keyframes[1].position, Eigen::Vector3f(100, 0, 60));
    const YawPitch yp = YawPitchFromOrientation(read.keyframes[0].orientation);
    EXPECT_NEAR(std::fabs(yp.yaw), kPi, 1e-6f);
    EXPECT_NEAR(yp.pitch, 0.0f, 1e-6f);
    // From eye (0,0,60) toward target (100,0,60), the forward direction is +x.
    EXPECT_TRUE(ForwardFromOrientation(read.keyframes[0].orientation).isApprox(Eigen::Vector3f(1, 0, 0), 1e-6f));
    for (const CameraKeyframe& k : read.keyframes) {
        EXPECT_EQ(k.fieldOfView, kFov);
        EXPECT_EQ(k.dateTime, 0.0);
        EXPECT_EQ(k.extraInt, 0);
        EXPECT_TRUE(k.orientation.coeffs().allFinite());
    }
    // Straight up: a finite view with pitch pi / 2.
    EXPECT_NEAR(YawPitchFromOrientation(read.keyframes[2].orientation).pitch, kPi / 2, 1e-6f);
}

TEST(CameraPathFile, EncodingsAndLocale) {
    const std::string line = "0.5,0,60,100,0,60\n";
    std::u16string wide;
    for (char c : line) wide.push_back(static_cast<char16_t>(c));
    // The byte-order marks FF FE and FE FF open UTF-16 little- and big-endian text. Each char16_t
    // is then split into its low and high byte in the matching order.
    std::string utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
    for (char16_t c : wide) {
        utf16le += static_cast<char>(c & 0xFF), utf16le += static_cast<char>(c >> 8);
        utf16be += static_cast<char>(c >> 8), utf16be += static_cast<char>(c & 0xFF);
    }
    // The UTF-8 mark EF BB BF and both UTF-16 forms must all parse to x = 0.5.
    for (const std::string& text : {std::string("\xEF\xBB\xBF") + line, utf16le, utf16be}) {
        const CameraPathRead read = ReadCameraPathText(text, kFov);
        ASSERT_EQ(read.keyframes.size(), 1u);
        EXPECT_EQ(read.keyframes[0].position.x(), 0.5f);
    }
    // A locale with a decimal comma changes nothing.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // When neither locale is installed, this part is skipped. Otherwise it shows that parsing does
    // not follow LC_NUMERIC.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        const CameraPathRead read = ReadCameraPathText(line, kFov);
        ASSERT_EQ(read.keyframes.size(), 1u);
        EXPECT_EQ(read.keyframes[0].position.x(), 0.5f);
    }
    // The previous locale is restored so later tests are unaffected.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(CameraPathFile, ReadsAFileAndAMissingOne) {
    const platform::PrivateFolder folder("camera-path");
    ASSERT_TRUE(folder.Valid());
    const std::filesystem::path path = folder.Path() / "path.csv";
    std::ofstream(path) << "0,0,60,100,0,60\n100,0,60,200,0,60\n";
    EXPECT_EQ(ReadCameraPathFile(path, kFov).keyframes.size(), 2u);
    std::filesystem::remove(path);
    // A missing file is not an error: no keyframes and no message.
    const CameraPathRead missing = ReadCameraPathFile(path, kFov);
    EXPECT_TRUE(missing.keyframes.empty());
    EXPECT_FALSE(missing.error);
    // A directory path also yields no keyframes.
    EXPECT_TRUE(ReadCameraPathFile(folder.Path(), kFov).keyframes.empty());
}

TEST(CameraPathFile, LinesAndKeyframesStopAtTheirBounds) {
    // The 16-character prefix plus kMaxCameraPathLineBytes - 16 nines makes a line of exactly the
    // bound, 4096 bytes. The nines form an extra field, which is ignored.
    const std::string longest = "0,0,60,100,0,60," + std::string(kMaxCameraPathLineBytes - 16, '9');
    // One blank over the bound.
    const std::string spaces(kMaxCameraPathLineBytes + 1, ' ');
    const struct {
        std::string text;
        std::size_t keyframes;
        std::string message;
    } table[] = {
        {longest + "\n" + longest, 2, ""},
        {longest + "\n#\n" + longest + "9\n" + longest, 1, "Line 3 is too long: a line may hold at most 4096 bytes."},
        // Blanks count: the line is refused before anything in it is looked at.
        {spaces + "\n", 0, "Line 1 is too long: a line may hold at most 4096 bytes."},
        {"0,0,0,1,0,0," + std::string(1 << 20, ','), 0, "Line 1 is too long: a line may hold at most 4096 bytes."},
        // Lines that add nothing do not count against the keyframes.
        {Rows(kMaxKeyframes) + "#\n\n" + Rows(1), kMaxKeyframes,
         "Too many keyframes at line 262147: a camera path may hold at most 262144."},
    };
    for (const auto& row : table) {
        const CameraPathRead read = ReadCameraPathText(row.text, kFov);
        EXPECT_EQ(read.keyframes.size(), row.keyframes) << row.text.substr(0, 40);
        EXPECT_EQ(read.error ? Message(*read.error) : std::string(), row.message) << row.text.substr(0, 40);
    }
}

TEST(CameraPathFile, AFileOverTheBoundIsRefusedUnread) {
    const platform::PrivateFolder folder("camera-path");
    ASSERT_TRUE(folder.Valid());
    const std::filesystem::path path = folder.Path() / "huge.csv";
    // A gigabyte with no blocks behind it: reading it would take a minute and as much memory.
    std::ofstream(path) << "0,0,60,100,0,60\n";
    // resize_file pads with zero bytes. At 1 GiB the file must be refused by its size alone.
    std::filesystem::resize_file(path, std::uintmax_t{1} << 30);
    const CameraPathRead huge = ReadCameraPathFile(path, kFov);
    EXPECT_TRUE(huge.keyframes.empty());
    ASSERT_TRUE(huge.error);
    EXPECT_EQ(Message(*huge.error), "The file is too large: a camera path file may hold at most 32 MB.");

    // One byte over the bound is refused both from a file and from text already in memory.
    std::filesystem::resize_file(path, kMaxCameraPathFileBytes + 1);
    EXPECT_EQ(ReadCameraPathFile(path, kFov).error->kind, CameraPathError::FileTooLarge);
    EXPECT_EQ(ReadCameraPathText(std::string(kMaxCameraPathFileBytes + 1, '#'), kFov).error->kind,
              CameraPathError::FileTooLarge);
    // At the bound the file is read: one keyframe, then a line of zero bytes, too long.
    std::filesystem::resize_file(path, kMaxCameraPathFileBytes);
    // Past the first newline the file holds only zero bytes with no line break, so that second
    // line is far over 4096 bytes.
    const CameraPathRead atBound = ReadCameraPathFile(path, kFov);
    EXPECT_EQ(atBound.keyframes.size(), 1u);
    ASSERT_TRUE(atBound.error);
    EXPECT_EQ(atBound.error->kind, CameraPathError::LineTooLong);
}

TEST(CameraPathFile, ImportedPathIsNamedWithoutSun) {
    // MakeImportedPath names the preset, leaves recordSun off and marks it a CameraPath.
    const auto path = MakeImportedPath(ReadCameraPathText("0,0,0,1,0,0\n1,0,0,2,0,0\n", kFov).keyframes, "Path");
    EXPECT_EQ(path->name, "Path");
    EXPECT_FALSE(path->recordSun);
    EXPECT_EQ(path->keyframes.size(), 2u);
    EXPECT_EQ(path->type, PresetType::CameraPath);
    // Also fixes the text shown when a path has fewer than two keyframes.
    EXPECT_STREQ(kTooFewKeyframesMessage, "Keyframe count must be at least 2.");
}

// Only the eye's x changes between calls. The view along +y, the field of view, date and location
// stay fixed, so tests can move the eye alone.
ViewerCamera CameraAt(float x) {
    ViewerCamera c;
    c.eye = Eigen::Vector3f(x, 0, 60);
    c.viewDirection = Eigen::Vector3f(0, 1, 0);
    c.fieldOfView = 0.8f;
    c.julianDate = 2459000.25;
    c.latitude = 47.25f;
    c.longitude = 8.5f;
    return c;
}

TEST(CameraPathRecorder, StillCameraKeepsOnlyTheFirstKeyframe) {
    CameraPathRecorder recorder;
    // Before Start, samples are refused.
    EXPECT_FALSE(recorder.RecordCameraSample(CameraAt(0), 5.0));
    // About eleven days of uptime: a float start would be off by a quarter second.
    const double start = 1.0e6 + 0.1;
    recorder.Start(CameraAt(0), start);
    // Nine identical cameras 10 ms apart add nothing.
    for (int i = 1; i < 10; ++i) EXPECT_FALSE(recorder.RecordCameraSample(CameraAt(0), start + i * 0.01));
    const std::shared_ptr<CameraAnimationPreset> path = recorder.Stop();
    EXPECT_FALSE(recorder.IsRecording());
    ASSERT_EQ(path->keyframes.size(), 1u);
    const CameraKeyframe& k = path->keyframes[0];
    // Times are kept relative to Start, so the first keyframe is at 0.
    EXPECT_EQ(k.time, 0.0);
    // Recorded keyframes and the preset both carry extraInt -1.
    EXPECT_EQ(k.extraInt, -1);
    EXPECT_EQ(k.extraFloat, 0.0f);
    // The latitude and date are copied from the camera.
    EXPECT_EQ(k.latitude, 47.25);
    EXPECT_EQ(k.dateTime, 2459000.25);
    EXPECT_EQ(path->extraInt, -1);
    EXPECT_FALSE(path->recordSun);
    // Naming and the sun setting are applied after Stop.
    NameRecordedPath(*path, "Walk", true);
    EXPECT_EQ(path->name, "Walk");
    EXPECT_TRUE(path->recordSun);
}

TEST(CameraPathRecorder, StopsAtTheBoundsOfAStoredPath) {
    CameraPathRecorder recorder;
    recorder.Start(CameraAt(0), 10.0);
    // Left recording for longer than a path may last: nothing more is taken.
    EXPECT_FALSE(recorder.RecordCameraSample(CameraAt(-2), 10.0 + kMaxKeyframeTime + 1.0));
    // Start gave keyframe 1. One moved sample per second adds the other kMaxKeyframes - 1.
    for (std::uint32_t i = 1; i < kMaxKeyframes; ++i) ASSERT_TRUE(recorder.RecordCameraSample(CameraAt(float(i)), 10.0 + i));
    EXPECT_TRUE(recorder.Full());
    // Once full, even a moved camera is refused.
    EXPECT_FALSE(recorder.RecordCameraSample(CameraAt(-1), 1e6));
    const auto path = recorder.Stop();
    ASSERT_EQ(path->keyframes.size(), kMaxKeyframes);
    // A recording filled to its bounds still passes the store check with no problem.
    EXPECT_EQ(PresetsStoreProblem({path}), "");
}

// Each change comes in two sizes, one below the recorder's threshold and one above it. A fresh
// recorder per row keeps the rows independent.
TEST(CameraPathRecorder, AnyOfFourChangesAddsASample) {
    const struct {
        const char* what;
        void (*change)(ViewerCamera&);
        bool added;
    } table[] = {
        {"eye 1e-6", [](ViewerCamera& c) { c.eye.x() += 1e-6f; }, false},
        {"eye 1e-3", [](ViewerCamera& c) { c.eye.x() += 1e-3f; }, true},
        {"turn 0.0005", [](ViewerCamera& c) { c.viewDirection = Eigen::Vector3f(0.0005f, 1, 0).normalized(); }, false},
        {"turn 0.01", [](ViewerCamera& c) { c.viewDirection = Eigen::Vector3f(0.01f, 1, 0).normalized(); }, true},
        {"field of view 1e-6", [](ViewerCamera& c) { c.fieldOfView += 1e-6f; }, false},
        {"field of view 1e-3", [](ViewerCamera& c) { c.fieldOfView += 1e-3f; }, true},
        {"date 1e-8", [](ViewerCamera& c) { c.julianDate += 1e-8; }, false},
        {"date 1e-5", [](ViewerCamera& c) { c.julianDate += 1e-5; }, true},
    };
    const double start = 1.0e6 + 0.1;
    for (const auto& row : table) {
        CameraPathRecorder recorder;
        recorder.Start(CameraAt(0), start);
        ViewerCamera moved = CameraAt(0);
        row.change(moved);
        // The sample comes 0.5 s after start.
        EXPECT_EQ(recorder.RecordCameraSample(moved, start + 0.5), row.added) << row.what;
        if (row.added) {
            ASSERT_EQ(recorder.Recording()->keyframes.size(), 2u);
            // The time is within 1e-9 of 0.5 despite the start near 1e6.
            EXPECT_NEAR(recorder.Recording()->keyframes[1].time, 0.5, 1e-9) << row.what;
            EXPECT_EQ(recorder.Recording()->keyframes[1].extraInt, -1);
        }
    }
}

}  // namespace
}  // namespace vl
