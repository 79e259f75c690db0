/*
 * Converts the viewer's stored model settings to and from raw byte blocks. Each Encode function
 * appends the in-memory bytes of its fields in order. Each Decode function reads them back at
 * fixed offsets and refuses a short block or a value out of range. LoadModelParameters fetches
 * each named block through the loader and runs the matching decoder, leaving a field empty, or the
 * background at its default, when the block is missing or refused.
 */
#include "viewer/ModelParameters.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace vl {
namespace {

// Values are copied in native byte order, so the build stops on a big-endian target instead of
// storing bytes in the wrong order.
static_assert(std::endian::native == std::endian::little, "stored parameters are little-endian");

// The caller must already have checked that offset + 4 fits in bytes; memcpy reads without any
// alignment requirement.
int32_t ReadInt(std::span<const uint8_t> bytes, size_t offset) {
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

float ReadFloat(std::span<const uint8_t> bytes, size_t offset) {
    float value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Copies the raw object bytes, so the block grows by sizeof(T), which is 4 for int32_t and float.
template <typename T>
void Append(ParameterBytes& out, T value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

ParameterBytes EncodeFloat(float value) {
    ParameterBytes out;
    Append(out, value);
    return out;
}

// The controls store slider position / scale in single precision; allow for that.
bool InRange(float value, float low, float high) {
    // For example, a gamma of 3.00005 passes while 3.0002 is refused. NaN and infinity always fail
    // isfinite.
    constexpr float slack = 1e-4f;
    return std::isfinite(value) && value >= low - slack && value <= high + slack;
}

std::optional<float> DecodeFloat(std::span<const uint8_t> bytes, float low, float high) {
    // Bytes after the first four are ignored.
    if (bytes.size() < 4) return std::nullopt;
    const float value = ReadFloat(bytes, 0);
    if (!InRange(value, low, high)) return std::nullopt;
    return value;
}

bool IsBackgroundId(int32_t id) {
    // Accepts exactly the ids 0 to 4 and 8.
    return (id >= 0 && id <= 4) || id == 8;
}

}  // namespace

std::optional<BackgroundSetting> DecodeBackground(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8) return std::nullopt;
    BackgroundSetting value{ReadInt(bytes, 0), ReadInt(bytes, 4)};
    // Choices past the end of the folder list fall back in the renderer.
    if (!IsBackgroundId(value.backgroundId) || value.cubeMapChoice < -1) return std::nullopt;
    return value;
}

std::optional<ImageBrightness> DecodeBrightness(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8) return std::nullopt;
    ImageBrightness value{ReadFloat(bytes, 0), ReadFloat(bytes, 4)};
    if (!InRange(value.brightness, -1.0f, 1.0f) || !InRange(value.contrast, -1.0f, 1.0f)) return std::nullopt;
    return value;
}

std::optional<float> DecodeGamma(std::span<const uint8_t> bytes) {
    return DecodeFloat(bytes, 0.1f, 3.0f);
}

std::optional<float> DecodeEyeHeight(std::span<const uint8_t> bytes) {
    // The pop-up never goes below half an inch; the top is far beyond any model.
    return DecodeFloat(bytes, 0.5f, 1.0e6f);
}

std::optional<LightFactorsParameter> DecodeLightFactors(std::span<const uint8_t> bytes) {
    if (bytes.size() < 20) return std::nullopt;
    // The flag sits at byte 16 and must be 0 or 1. Bytes 17 to 19 are padding that the encoder
    // writes as zero and the decoder does not read.
    const uint8_t flag = bytes[16];
    LightFactorsParameter value{ReadFloat(bytes, 0), ReadFloat(bytes, 4), ReadFloat(bytes, 8), ReadFloat(bytes, 12),
                                flag == 1};
    if (flag > 1 || !InRange(value.sun, 0.1f, 5.0f) || !InRange(value.ambient, 0.05f, 3.0f) ||
        !InRange(value.point, 0.1f, 5.0f) || !InRange(value.lem, 0.1f, 10.0f))
        return std::nullopt;
    return value;
}

std::optional<float> DecodeLightMapMeshSize(std::span<const uint8_t> bytes) {
    return DecodeFloat(bytes, 0.1f, 100000.0f);
}

ParameterBytes EncodeBackground(const BackgroundSetting& value) {
    ParameterBytes out;
    Append(out, value.backgroundId);
    Append(out, value.cubeMapChoice);
    return out;
}

ParameterBytes EncodeBrightness(const ImageBrightness& value) {
    ParameterBytes out;
    Append(out, value.brightness);
    Append(out, value.contrast);
    return out;
}

ParameterBytes EncodeGamma(float gamma) {
    return EncodeFloat(gamma);
}

ParameterBytes EncodeEyeHeight(float inches) {
    return EncodeFloat(inches);
}

ParameterBytes EncodeLightFactors(const LightFactorsParameter& value) {
    ParameterBytes out;
    Append(out, value.sun);
    Append(out, value.ambient);
    Append(out, value.point);
    Append(out, value.lem);
    out.push_back(value.useSkyColorForAmbient ? 1 : 0);
    // Three zero bytes bring the block to 20 bytes, the minimum size DecodeLightFactors accepts.
    out.insert(out.end(), 3, 0);
    return out;
}

ParameterBytes EncodeLightMapMeshSize(float meshSize) {
    return EncodeFloat(meshSize);
}

ModelParameters LoadModelParameters(const ParameterLoader& load) {
    ModelParameters result;
    // The lambda returns the decoder's own optional type, so a missing block becomes an empty
    // value of that type.
    auto decode = [&load](const char* name, auto decoder) -> decltype(decoder(std::span<const uint8_t>())) {
        const auto bytes = load(name);
        if (!bytes) return std::nullopt;
        return decoder(std::span<const uint8_t>(*bytes));
    };
    // The background is not optional: a missing or refused block leaves the default from
    // BackgroundSetting.
    if (auto background = decode(kParamBackground, DecodeBackground)) result.background = *background;
    result.brightness = decode(kParamBrightness, DecodeBrightness);
    result.gamma = decode(kParamGamma, DecodeGamma);
    result.eyeHeight = decode(kParamEyeHeight, DecodeEyeHeight);
    result.lightFactors = decode(kParamLightFactors, DecodeLightFactors);
    result.lightMapMeshSize = decode(kParamLightMapSettings, DecodeLightMapMeshSize);
    return result;
}

}  // namespace vl
