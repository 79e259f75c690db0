/*
 * Turns camera-path text into keyframes. ReadCameraPathFile checks the size and loads the bytes,
 * and ReadCameraPathText converts any byte-order-marked encoding to UTF-8. It then cuts the text
 * into lines and hands each to ParseCameraPathLine, which splits fields and parses the eye and
 * target with FieldNumber and FieldPoint. The line number and running time are shared through
 * references, and they advance only on lines that are skipped or accepted. Reading stops at the
 * first error, and CameraPathMessage turns that error into translated text.
 */
#include "presets/CameraPathFile.h"

#include "common/CameraOrientation.h"
#include "common/TextConversion.h"
#include "presets/PresetsStream.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <fstream>

namespace vl {
namespace {

// Eye x, y, z followed by target x, y, z.
constexpr std::size_t kFieldsPerLine = 6;

// A space is not a delimiter, so blanks stay inside a field for FieldNumber to judge.
bool IsDelimiter(char c) { return c == '\t' || c == '\r' || c == '\n' || c == ','; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Each delimiter closes a field, so empty fields are kept: "1,,2" gives "1", "", "2", and a
// trailing comma adds an empty last field. The loop runs to i == size so that the last field is
// pushed.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || IsDelimiter(line[i])) {
            fields.push_back(line.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    return fields;
}

// A whole finite decimal number; blanks before it are allowed (a space after a
// comma), nothing after it.
std::optional<double> FieldNumber(std::string_view field) {
    while (!field.empty() && IsBlank(field.front())) field.remove_prefix(1);
    // from_chars takes no leading '+', so a single one is dropped; "+-1" and a lone "+" keep it
    // and fail.
    if (field.size() > 1 && field[0] == '+' && field[1] != '-') field.remove_prefix(1);
    double value = 0.0;
    const char* end = field.data() + field.size();
    // The general format reads plain and exponent notation the same in every locale and takes no
    // hex. "nan" and "inf" do parse, so isfinite must refuse them, and any character left over
    // fails through stop != end.
    const auto [stop, error] = std::from_chars(field.data(), end, value, std::chars_format::general);
    if (field.empty() || error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<Eigen::Vector3f> FieldPoint(const std::vector<std::string_view>& fields, std::size_t first) {
    Eigen::Vector3f p;
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> v = FieldNumber(fields[first + i]);
        // The bound keeps the value inside the float range before it is narrowed.
        if (!v || std::fabs(*v) > 3.0e38) return std::nullopt;
        p[i] = static_cast<float>(*v);
    }
    return p;
}

// Reads byte pairs as code units and drops an odd last byte; surrogate pairs pass through to
// Utf16ToUtf8.
std::string Utf8FromUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0)));
    }
    return Utf16ToUtf8(text);
}

std::string Utf8FromUtf32(std::string_view bytes, bool bigEndian) {
    std::u16string text;
    // Reads whole four-byte groups and drops a partial last group.
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        std::uint32_t c = 0;
        for (int k = 0; k < 4; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + (bigEndian ? k : 3 - k)]);
            c = c << 8 | b;
        }
        // Only the numbers matter: anything outside the basic plane cannot be one.
        text.push_back(c < 0x10000 ? static_cast<char16_t>(c) : u'\uFFFD');
    }
    return Utf16ToUtf8(text);
}

// The order matters: the UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16
// little-endian mark FF FE, so it must be tested first. A UTF-8 mark is only stripped.
std::string DecodeText(std::string_view bytes) {
    auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    if (starts("\xFF\xFE\0\0"sv)) return Utf8FromUtf32(bytes.substr(4), false);
    if (starts("\0\0\xFE\xFF"sv)) return Utf8FromUtf32(bytes.substr(4), true);
    if (starts("\xEF\xBB\xBF"sv)) return std::string(bytes.substr(3));
    if (starts("\xFF\xFE"sv)) return Utf8FromUtf16(bytes.substr(2), false);
    if (starts("\xFE\xFF"sv)) return Utf8FromUtf16(bytes.substr(2), true);
    return std::string(bytes);
}

}  // namespace

// translate supplies the format, and snprintf cuts the result to 255 characters. The file-size
// bound is shown in MiB: 32 << 20 shifted right by 20 gives 32.
std::string CameraPathMessage(const CameraPathError& error, const std::function<std::string(const char*)>& translate) {
    char text[256];
    switch (error.kind) {
        case CameraPathError::InvalidFormat:
            std::snprintf(text, sizeof text, translate("Invalid format at line %d.").c_str(), error.line);
            break;
        case CameraPathError::BadPosition:
            std::snprintf(text, sizeof text, translate("Cannot read a position at line %d.").c_str(), error.line);
            break;
        case CameraPathError::BadTarget:
            std::snprintf(text, sizeof text, translate("Cannot read a target at line %d.").c_str(), error.line);
            break;
        case CameraPathError::FileTooLarge:
            std::snprintf(text, sizeof text, translate("The file is too large: a camera path file may hold at most %d MB.").c_str(),
                          static_cast<int>(kMaxCameraPathFileBytes >> 20));
            break;
        case CameraPathError::LineTooLong:
            std::snprintf(text, sizeof text, translate("Line %d is too long: a line may hold at most %d bytes.").c_str(),
                          error.line, static_cast<int>(kMaxCameraPathLineBytes));
            break;
        case CameraPathError::TooManyKeyframes:
            std::snprintf(text, sizeof text,
                          translate("Too many keyframes at line %d: a camera path may hold at most %d.").c_str(),
                          error.line, static_cast<int>(kMaxKeyframes));
            break;
    }
    return text;
}

// Trailing blanks are stripped first, so a line of only blanks counts as empty. On an error
// neither lineNumber nor time moves.
std::optional<CameraPathError> ParseCameraPathLine(std::string_view line, int& lineNumber, double& time,
                                                   float fieldOfView, std::vector<CameraKeyframe>& keyframes) {
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') {
        ++lineNumber;
        return std::nullopt;
    }
    const std::vector<std::string_view> fields = SplitFields(line);
    // Fewer than six fields is a format error; any fields past the sixth are never looked at.
    if (fields.size() < kFieldsPerLine) return CameraPathError{CameraPathError::InvalidFormat, lineNumber};
    const std::optional<Eigen::Vector3f> eye = FieldPoint(fields, 0);
    if (!eye) return CameraPathError{CameraPathError::BadPosition, lineNumber};
    const std::optional<Eigen::Vector3f> target = FieldPoint(fields, 3);
    // A target on the eye gives no direction to look in.
    const Eigen::Vector3f d = target ? Eigen::Vector3f(*target - *eye) : Eigen::Vector3f::Zero();
    // The norm check refuses a zero direction, and isfinite refuses overflow. For example, eye x =
    // -3e38 and target x = 3e38 are both valid floats, but their difference is infinite.
    if (!target || !(d.norm() > 0.0f) || !std::isfinite(d.norm()))
        return CameraPathError{CameraPathError::BadTarget, lineNumber};

    // Imported keyframes carry no sun date or place, and their extra int is 0.
    CameraKeyframe k;
    k.time = time;
    k.position = *eye;
    k.orientation = QuaternionFromDirection(d.normalized());
    k.fieldOfView = fieldOfView;
    k.dateTime = 0.0;
    k.latitude = 0.0;
    k.longitude = 0.0;
    k.extraFloat = 0.0f;
    k.extraInt = 0;
    keyframes.push_back(k);
    // Only accepted lines advance time, so a path of three cameras with comments between them gets
    // times 0, 0.5 and 1.0.
    time += kCameraPathLineSeconds;
    ++lineNumber;
    return std::nullopt;
}

CameraPathRead ReadCameraPathText(std::string_view bytes, float fieldOfView) {
    CameraPathRead read;
    // The size is checked on the raw bytes before any decoding.
    if (bytes.size() > kMaxCameraPathFileBytes) {
        read.error = CameraPathError{CameraPathError::FileTooLarge, 0};
        return read;
    }
    const std::string text = DecodeText(bytes);
    int lineNumber = 1;
    double time = 0.0;
    std::size_t at = 0;
    while (at < text.size()) {
        // A line ends at LF, CR or CR LF; one longer than the bound is not looked at.
        const std::size_t longest = std::min(text.size(), at + kMaxCameraPathLineBytes + 1);
        std::size_t end = at;
        while (end < longest && text[end] != '\n' && text[end] != '\r') ++end;
        if (end - at > kMaxCameraPathLineBytes) {
            read.error = CameraPathError{CameraPathError::LineTooLong, lineNumber};
            break;
        }
        const std::string_view line(text.data() + at, end - at);
        at = end;
        // A CR followed by LF is consumed as one break; a lone CR or LF ends the line too.
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
        // The number is kept before parsing advances lineNumber, so TooManyKeyframes names the
        // line that added the extra keyframe.
        const int number = lineNumber;
        read.error = ParseCameraPathLine(line, lineNumber, time, fieldOfView, read.keyframes);
        // The keyframe past the limit is removed, so the result never holds more than
        // kMaxKeyframes.
        if (!read.error && read.keyframes.size() > kMaxKeyframes) {
            read.keyframes.pop_back();
            read.error = CameraPathError{CameraPathError::TooManyKeyframes, number};
        }
        // Keyframes from earlier lines stay in the result next to the error.
        if (read.error) break;
    }
    return read;
}

CameraPathRead ReadCameraPathFile(const std::filesystem::path& path, float fieldOfView) {
    std::error_code error;
    // A missing, special or unreadable path gives an empty result with no error.
    if (!std::filesystem::is_regular_file(path, error)) return {};
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return {};
    // The size bound is checked from the file's metadata before a byte is read.
    if (size > kMaxCameraPathFileBytes) return {{}, CameraPathError{CameraPathError::FileTooLarge, 0}};
    std::ifstream in(path, std::ios::binary);
    // Nothing read: the caller reports too few keyframes.
    if (!in) return {};
    // What was measured; a file that grows meanwhile is read as it was.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // If the file shrank after it was measured, gcount trims the buffer to what was actually read.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return ReadCameraPathText(bytes, fieldOfView);
}

}  // namespace vl
