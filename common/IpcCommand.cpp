#include "IpcCommand.h"

#include "ByteRecord.h"

#include <cmath>
#include <cstring>

namespace vl {
namespace {

std::optional<std::size_t> Checked(std::int64_t bytes) {
    if (bytes < 0 || static_cast<std::uint64_t>(bytes) > kCommandBlockMaxSize) return std::nullopt;
    return static_cast<std::size_t>(bytes);
}

void PutCode(std::span<std::uint8_t> block, IpcCommand code) {
    PutField<std::int32_t>(block.data(), kCommandCodeOffset, static_cast<std::int32_t>(code));
}

}  // namespace

std::optional<std::size_t> AppendFacesCommandSize(std::int64_t vertexCount, std::int64_t triangleCount) {
    // Counts beyond the block's reach are refused before they can overflow.
    if (vertexCount < 0 || triangleCount < 0 || vertexCount > INT32_MAX || triangleCount > INT32_MAX)
        return std::nullopt;
    return Checked(static_cast<std::int64_t>(AppendFacesCommand::kVertices) +
                   vertexCount * static_cast<std::int64_t>(AppendFacesCommand::kFloatsPerVertex * sizeof(float)) +
                   triangleCount *
                       static_cast<std::int64_t>(AppendFacesCommand::kIntsPerTriangle * sizeof(std::int32_t)));
}

std::optional<std::size_t> AppendLEMLightCommandSize(std::int64_t triangleCount) {
    if (triangleCount < 0 || triangleCount > INT32_MAX) return std::nullopt;
    return Checked(static_cast<std::int64_t>(AppendLEMLightCommand::kData) +
                   triangleCount *
                       static_cast<std::int64_t>(AppendLEMLightCommand::kFloatsPerTriangle * sizeof(float)));
}

std::optional<std::size_t> TextCommandSize(std::size_t textBytes) {
    if (textBytes >= kCommandBlockMaxSize) return std::nullopt;
    return Checked(static_cast<std::int64_t>(TextCommand::kText + textBytes + 1));
}

std::optional<std::size_t> AppendMaterialCommandSize(std::size_t pathBytes) {
    if (pathBytes + 1 > AppendMaterialCommand::kPathCapacity) return std::nullopt;
    return AppendMaterialCommand::kPath + pathBytes + 1;
}

std::int32_t TimeZoneToWire(float hours) {
    if (!std::isfinite(hours)) return 0;
    // No zone lies a day away; the clamp keeps the conversion defined.
    const float clamped = std::fmax(-24.0f, std::fmin(24.0f, hours));
    return static_cast<std::int32_t>(std::trunc(clamped));
}

std::string_view TextUpToNul(std::string_view text) {
    const auto nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

bool EncodeBareCommand(std::span<std::uint8_t> block, IpcCommand code) {
    if (block.size() < BareCommand::kSize) return false;
    PutCode(block, code);
    return true;
}

bool EncodeDoRendering(std::span<std::uint8_t> block, const float eye[3], const float direction[3], const float up[3],
                       float fieldOfView, const float vector[3]) {
    using namespace DoRenderingCommand;
    if (block.size() < kSize) return false;
    std::uint8_t* b = block.data();
    PutCode(block, IpcCommand::DoRendering);
    PutFloats(b, kEye, eye, 3);
    PutFloats(b, kDirection, direction, 3);
    PutFloats(b, kUp, up, 3);
    PutField<float>(b, kFieldOfView, fieldOfView);
    PutFloats(b, kVector, vector, 3);
    PutField<std::uint8_t>(b, kShowProgress, 1);
    return true;
}

bool EncodeAppendMaterial(std::span<std::uint8_t> block, const float ambient[3], const float diffuse[3],
                          const float specular[3], float diffuseFactor, float glossiness, float reflectance,
                          std::int32_t glossyReflection, float refractionIndex, std::int32_t glossyRefraction,
                          float opacity, bool hasTexture, std::string_view texturePath, float bumpDepth) {
    using namespace AppendMaterialCommand;
    const std::string_view path = TextUpToNul(texturePath);
    const auto size = AppendMaterialCommandSize(path.size());
    if (!size || block.size() < *size) return false;
    std::uint8_t* b = block.data();
    PutCode(block, IpcCommand::AppendMaterial);
    PutFloats(b, kAmbient, ambient, 3);
    PutFloats(b, kDiffuse, diffuse, 3);
    PutFloats(b, kSpecular, specular, 3);
    PutField<float>(b, kDiffuseFactor, diffuseFactor);
    PutField<float>(b, kGlossiness, glossiness);
    PutField<float>(b, kReflectance, reflectance);
    PutField<std::int32_t>(b, kGlossyReflection, glossyReflection);
    PutField<float>(b, kRefractionIndex, refractionIndex);
    PutField<std::int32_t>(b, kGlossyRefraction, glossyRefraction);
    PutField<float>(b, kOpacity, opacity);
    PutField<std::uint8_t>(b, kHasTexture, hasTexture ? 1 : 0);
    std::memset(b + kHasTexture + 1, 0, kPathOffset - kHasTexture - 1);
    PutField<std::int32_t>(b, kPathOffset, static_cast<std::int32_t>(kPath));
    PutField<float>(b, kBumpDepth, bumpDepth);
    if (!path.empty()) std::memcpy(b + kPath, path.data(), path.size());
    b[kPath + path.size()] = 0;
    return true;
}

bool EncodeAppendPointLight(std::span<std::uint8_t> block, const float colour[3], const float position[3]) {
    using namespace AppendPointLightCommand;
    if (block.size() < kSize) return false;
    PutCode(block, IpcCommand::AppendPointLight);
    PutFloats(block.data(), kColour, colour, 3);
    PutFloats(block.data(), kPosition, position, 3);
    return true;
}

bool EncodeAppendSpotLight(std::span<std::uint8_t> block, const float colour[3], const float position[3],
                           const float direction[3], float beamAngle, float wideBeamAngle) {
    using namespace AppendSpotLightCommand;
    if (block.size() < kSize) return false;
    std::uint8_t* b = block.data();
    PutCode(block, IpcCommand::AppendSpotLight);
    PutFloats(b, kColour, colour, 3);
    PutFloats(b, kPosition, position, 3);
    PutFloats(b, kDirection, direction, 3);
    PutField<float>(b, kBeamAngle, beamAngle);
    PutField<float>(b, kWideBeamAngle, wideBeamAngle);
    return true;
}

bool EncodeAppendDirectionalLight(std::span<std::uint8_t> block, const float colour[3], const float direction[3]) {
    using namespace AppendDirectionalLightCommand;
    if (block.size() < kSize) return false;
    PutCode(block, IpcCommand::AppendDirectionalLight);
    PutFloats(block.data(), kColour, colour, 3);
    PutFloats(block.data(), kDirection, direction, 3);
    return true;
}

bool EncodeAppendLEMLight(std::span<std::uint8_t> block, const float colour[3], std::int32_t triangleCount,
                          const float* corners) {
    using namespace AppendLEMLightCommand;
    const auto size = AppendLEMLightCommandSize(triangleCount);
    if (!size || block.size() < *size || (triangleCount > 0 && corners == nullptr)) return false;
    std::uint8_t* b = block.data();
    PutCode(block, IpcCommand::AppendLEMLight);
    PutFloats(b, kColour, colour, 3);
    PutField<std::int32_t>(b, kTriangleCount, triangleCount);
    PutField<std::int32_t>(b, kDataOffset, static_cast<std::int32_t>(kData));
    if (triangleCount > 0) PutFloats(b, kData, corners, static_cast<std::size_t>(triangleCount) * kFloatsPerTriangle);
    return true;
}

bool EncodeAppendFaces(std::span<std::uint8_t> block, std::int32_t vertexCount, const float* vertices,
                       std::int32_t triangleCount, const std::int32_t* triangles) {
    using namespace AppendFacesCommand;
    const auto size = AppendFacesCommandSize(vertexCount, triangleCount);
    if (!size || block.size() < *size || (vertexCount > 0 && vertices == nullptr) ||
        (triangleCount > 0 && triangles == nullptr))
        return false;
    const std::size_t vertexBytes = static_cast<std::size_t>(vertexCount) * kFloatsPerVertex * sizeof(float);
    const std::size_t indexOffset = kVertices + vertexBytes;
    std::uint8_t* b = block.data();
    PutCode(block, IpcCommand::AppendFaces);
    PutField<std::int32_t>(b, kVertexCount, vertexCount);
    PutField<std::int32_t>(b, kVertexOffset, static_cast<std::int32_t>(kVertices));
    PutField<std::int32_t>(b, kTriangleCount, triangleCount);
    PutField<std::int32_t>(b, kIndexOffset, static_cast<std::int32_t>(indexOffset));
    if (vertexCount > 0) std::memcpy(b + kVertices, vertices, vertexBytes);
    if (triangleCount > 0)
        std::memcpy(b + indexOffset, triangles,
                    static_cast<std::size_t>(triangleCount) * kIntsPerTriangle * sizeof(std::int32_t));
    return true;
}

bool EncodeTextCommand(std::span<std::uint8_t> block, IpcCommand code, std::string_view text) {
    using namespace TextCommand;
    const std::string_view cut = TextUpToNul(text);
    const auto size = TextCommandSize(cut.size());
    if (!size || block.size() < *size) return false;
    PutCode(block, code);
    PutField<std::int32_t>(block.data(), kTextOffset, static_cast<std::int32_t>(kText));
    if (!cut.empty()) std::memcpy(block.data() + kText, cut.data(), cut.size());
    block[kText + cut.size()] = 0;
    return true;
}

bool EncodeEndBillboard(std::span<std::uint8_t> block, const float pivot[3], const float direction[3]) {
    using namespace EndBillboardCommand;
    if (block.size() < kSize) return false;
    PutCode(block, IpcCommand::EndBillboard);
    PutFloats(block.data(), kPivot, pivot, 3);
    PutFloats(block.data(), kDirection, direction, 3);
    return true;
}

bool EncodeSetBackgroundSettings(std::span<std::uint8_t> block, float northAngle, float latitude, float longitude,
                                 std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                                 std::int32_t minute, std::int32_t second, std::int32_t timeZone) {
    using namespace SetBackgroundSettingsCommand;
    if (block.size() < kSize) return false;
    std::uint8_t* b = block.data();
    PutCode(block, IpcCommand::SetBackgroundSettings);
    PutField<float>(b, kNorthAngle, northAngle);
    PutField<float>(b, kLatitude, latitude);
    PutField<float>(b, kLongitude, longitude);
    PutField<std::int32_t>(b, kYear, year);
    PutField<std::int32_t>(b, kMonth, month);
    PutField<std::int32_t>(b, kDay, day);
    PutField<std::int32_t>(b, kHour, hour);
    PutField<std::int32_t>(b, kMinute, minute);
    PutField<std::int32_t>(b, kSecond, second);
    PutField<std::int32_t>(b, kTimeZone, timeZone);
    return true;
}

bool EncodeSetProgress(std::span<std::uint8_t> block, float progress) {
    using namespace SetProgressCommand;
    if (block.size() < kSize) return false;
    PutCode(block, IpcCommand::SetProgress);
    PutField<float>(block.data(), kProgress, progress);
    return true;
}

}  // namespace vl
