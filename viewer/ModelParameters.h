#pragma once
// Settings the viewer keeps inside the host model: their names, byte layouts
// (little-endian), defaults and the ranges a stored value must lie in. The
// presets list is stored beside them as its own stream (presets/PresetsStream.h).

#include "common/ParameterArray.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vl {

inline constexpr const char* kParamBackground = "background";
inline constexpr const char* kParamBrightness = "brightness2";
inline constexpr const char* kParamGamma = "gamma";
inline constexpr const char* kParamEyeHeight = "eye_height";
inline constexpr const char* kParamLightFactors = "light_factors";
inline constexpr const char* kParamLightMapSettings = "lightMap_settings";

inline constexpr int32_t kDefaultBackgroundId = 2;
inline constexpr int32_t kDefaultCubeMapChoice = -1;
inline constexpr float kDefaultEyeHeight = 70.0f;
inline constexpr float kDefaultLightMapMeshSize = 2.0f;

struct BackgroundSetting {
    int32_t backgroundId = kDefaultBackgroundId;
    int32_t cubeMapChoice = kDefaultCubeMapChoice;
};

struct ImageBrightness {
    float brightness = 0.0f;
    float contrast = 0.0f;
};

// Same fields and order as the renderer's light-factor record.
struct LightFactorsParameter {
    float sun = 1.0f;
    float ambient = 1.0f;
    float point = 1.0f;
    float lem = 1.0f;
    bool useSkyColorForAmbient = false;
};

// Each decoder refuses a block shorter than its layout or a value outside the
// range the viewer's own controls can produce; the caller then keeps its default.
std::optional<BackgroundSetting> DecodeBackground(std::span<const uint8_t> bytes);
std::optional<ImageBrightness> DecodeBrightness(std::span<const uint8_t> bytes);
std::optional<float> DecodeGamma(std::span<const uint8_t> bytes);
std::optional<float> DecodeEyeHeight(std::span<const uint8_t> bytes);
std::optional<LightFactorsParameter> DecodeLightFactors(std::span<const uint8_t> bytes);
std::optional<float> DecodeLightMapMeshSize(std::span<const uint8_t> bytes);

ParameterBytes EncodeBackground(const BackgroundSetting& value);
ParameterBytes EncodeBrightness(const ImageBrightness& value);
ParameterBytes EncodeGamma(float gamma);
ParameterBytes EncodeEyeHeight(float inches);
ParameterBytes EncodeLightFactors(const LightFactorsParameter& value);
ParameterBytes EncodeLightMapMeshSize(float meshSize);

// What a model transfer brings along. An empty field leaves the current value;
// the background always has a value because a model without one gets the default.
struct ModelParameters {
    BackgroundSetting background;
    std::optional<ImageBrightness> brightness;
    std::optional<float> gamma;
    std::optional<float> eyeHeight;
    std::optional<LightFactorsParameter> lightFactors;
    std::optional<float> lightMapMeshSize;
};

// Loads the six parameters one by one, in the order the host expects them.
ModelParameters LoadModelParameters(const ParameterLoader& load);

}  // namespace vl
