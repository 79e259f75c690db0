#include "presets/CameraPathFile.h"

#include "common/CameraOrientation.h"
#include "common/TextConversion.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

namespace vl {
namespace {

constexpr std::size_t kFieldsPerLine = 6;

bool IsDelimiter(char c) { return c == '\t' || c == '\r' || c == '\n' || c == ','; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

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
    if (field.size() > 1 && field[0] == '+' && field[1] != '-') field.remove_prefix(1);
    double value = 0.0;
    const char* end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, value, std::chars_format::general);
    if (field.empty() || error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<Eigen::Vector3f> FieldPoint(const std::vector<std::string_view>& fields, std::size_t first) {
    Eigen::Vector3f p;
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> v = FieldNumber(fields[first + i]);
        if (!v || std::fabs(*v) > 3.0e38) return std::nullopt;
        p[i] = static_cast<float>(*v);
    }
    return p;
}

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

const char* CameraPathMessageFormat(CameraPathError::Kind kind) {
    switch (kind) {
        case CameraPathError::InvalidFormat: return "Invalid format at line %d.";
        case CameraPathError::BadPosition: return "Cannot read a position at line %d.";
        case CameraPathError::BadTarget: break;
    }
    return "Cannot read a target at line %d.";
}

std::optional<CameraPathError> ParseCameraPathLine(std::string_view line, int& lineNumber, double& time,
                                                   float fieldOfView, std::vector<CameraKeyframe>& keyframes) {
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') {
        ++lineNumber;
        return std::nullopt;
    }
    const std::vector<std::string_view> fields = SplitFields(line);
    if (fields.size() < kFieldsPerLine) return CameraPathError{CameraPathError::InvalidFormat, lineNumber};
    const std::optional<Eigen::Vector3f> eye = FieldPoint(fields, 0);
    if (!eye) return CameraPathError{CameraPathError::BadPosition, lineNumber};
    const std::optional<Eigen::Vector3f> target = FieldPoint(fields, 3);
    // A target on the eye gives no direction to look in.
    const Eigen::Vector3f d = target ? Eigen::Vector3f(*target - *eye) : Eigen::Vector3f::Zero();
    if (!target || !(d.norm() > 0.0f) || !std::isfinite(d.norm()))
        return CameraPathError{CameraPathError::BadTarget, lineNumber};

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
    time += kCameraPathLineSeconds;
    ++lineNumber;
    return std::nullopt;
}

CameraPathRead ReadCameraPathText(std::string_view bytes, float fieldOfView) {
    const std::string text = DecodeText(bytes);
    CameraPathRead read;
    int lineNumber = 1;
    double time = 0.0;
    std::size_t at = 0;
    while (at < text.size()) {
        // A line ends at LF, CR or CR LF.
        std::size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        const std::string_view line(text.data() + at, end - at);
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
        read.error = ParseCameraPathLine(line, lineNumber, time, fieldOfView, read.keyframes);
        if (read.error) break;
    }
    return read;
}

CameraPathRead ReadCameraPathFile(const std::filesystem::path& path, float fieldOfView) {
    std::error_code error;
    std::ifstream in;
    if (std::filesystem::is_regular_file(path, error)) in.open(path, std::ios::binary);
    // Nothing read: the caller reports too few keyframes.
    if (!in) return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadCameraPathText(bytes, fieldOfView);
}

}  // namespace vl
