#pragma once
// The commands that travel from the extension to the viewer through the command
// block: the code at offset 0, the payload after it, variable data addressed by
// int32 offsets from the start of the block. Answers are written back at offset 0.

#include "common/FunctionRef.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vl {

enum class IpcCommand : std::int32_t {
    PrepareRendering = 1,
    DoRendering = 2,
    AppendMaterial = 3,
    AppendPointLight = 4,
    AppendSpotLight = 5,
    AppendDirectionalLight = 6,
    AppendLEMLight = 7,
    AppendFaces = 8,
    SetModelName = 9,
    StartBillboard = 10,
    EndBillboard = 11,
    StartStaticMesh = 12,
    EndStaticMesh = 13,
    SetBackgroundSettings = 14,
    ShowMessage = 15,
    SetProgress = 16,
    GetCameraLink = 17,
    // Several of the commands above that have no answer, each with its own bytes,
    // run in order as if sent one by one: one handshake for many (the importer's
    // stream of small meshes).
    CommandList = 18,
};

// The command block starts at this size and only ever grows.
inline constexpr std::size_t kCommandBlockInitialSize = 0xA00000;
// The block grows to at most this: a larger batch of faces is sent in parts, a
// larger light is refused. Growing takes the memory at once (never a fault on a
// later write), so the limit keeps a hostile batch from taking the machine's.
inline constexpr std::size_t kCommandBlockMaxSize = 0x4000000;

inline constexpr std::size_t kCommandCodeOffset = 0;
inline constexpr std::size_t kAnswerOffset = 0;

// Byte offsets of each command record (the code is at 0 in every one). kSize is
// the number of bytes the command needs; for variable records, the fixed part.
namespace BareCommand {  // codes 1, 10, 12, 13, 17
inline constexpr std::size_t kSize = 4;
}
namespace DoRenderingCommand {
inline constexpr std::size_t kEye = 4, kDirection = 16, kUp = 28, kFieldOfView = 40, kVector = 44,
                             kShowProgress = 56, kSize = 57;
}
namespace AppendMaterialCommand {
inline constexpr std::size_t kAmbient = 4, kDiffuse = 16, kSpecular = 28, kDiffuseFactor = 40, kSpecularExponent = 44,
                             kReflectance = 48, kReflectionBlur = 52, kRefractionIndex = 56,
                             kRefractionBlur = 60, kOpacity = 64, kHasTexture = 68, kPathOffset = 72,
                             kBumpDepth = 76, kPath = 80, kSize = 80;
// The path field holds at most this many bytes with its NUL.
inline constexpr std::size_t kPathCapacity = 260;
}
namespace AppendPointLightCommand {
inline constexpr std::size_t kColor = 4, kPosition = 16, kSize = 28;
}
namespace AppendSpotLightCommand {
inline constexpr std::size_t kColor = 4, kPosition = 16, kDirection = 28, kInnerAngle = 40, kOuterAngle = 44,
                             kSize = 48;
}
namespace AppendDirectionalLightCommand {
inline constexpr std::size_t kColor = 4, kDirection = 16, kSize = 28;
}
namespace AppendLEMLightCommand {
inline constexpr std::size_t kColor = 4, kTriangleCount = 16, kDataOffset = 20, kData = 24, kSize = 24;
inline constexpr std::size_t kFloatsPerTriangle = 9;
}
namespace AppendFacesCommand {
inline constexpr std::size_t kVertexCount = 4, kVertexOffset = 8, kTriangleCount = 12, kIndexOffset = 16,
                             kVertices = 20, kSize = 20;
inline constexpr std::size_t kFloatsPerVertex = 10;
inline constexpr std::size_t kIntsPerTriangle = 4;
}
namespace TextCommand {  // SetModelName (9) and ShowMessage (15)
inline constexpr std::size_t kTextOffset = 4, kText = 8, kSize = 8;
}
namespace EndBillboardCommand {
inline constexpr std::size_t kPivot = 4, kDirection = 16, kSize = 28;
}
namespace SetBackgroundSettingsCommand {
inline constexpr std::size_t kNorthAngle = 4, kLatitude = 8, kLongitude = 12, kYear = 16, kMonth = 20, kDay = 24,
                             kHour = 28, kMinute = 32, kSecond = 36, kTimeZone = 40, kSize = 44;
}
namespace SetProgressCommand {
inline constexpr std::size_t kProgress = 4, kSize = 8;
}
// The entries follow the count, each at a multiple of 8 bytes: the command's length
// (int32), 4 unused bytes, then the command as it would stand at the block's start,
// its offsets counted from its own first byte.
namespace CommandListCommand {
inline constexpr std::size_t kCount = 4, kEntries = 8, kSize = 8;
inline constexpr std::size_t kEntryLength = 0, kEntryCommand = 8;
}

// Bytes a command needs; nullopt when a count is negative or the command could not
// be addressed with int32 offsets.
std::optional<std::size_t> AppendFacesCommandSize(std::int64_t vertexCount, std::int64_t triangleCount);
std::optional<std::size_t> AppendLEMLightCommandSize(std::int64_t triangleCount);
std::optional<std::size_t> TextCommandSize(std::size_t textBytes);
std::optional<std::size_t> AppendMaterialCommandSize(std::size_t pathBytes);

// Bytes a command of `bytes` bytes takes in a list, its length word and padding included.
std::size_t ListedCommandSize(std::size_t bytes);
// Whether a command may travel in a list: one without an answer that does not start
// or prepare a render (those, and a list, always go alone).
bool IsListable(IpcCommand code);

// The time zone crosses as an int32, truncated toward zero (-3.5 gives -3).
std::int32_t TimeZoneToWire(float hours);

// Writers of each command at offset 0 of the block. Each returns false and writes
// nothing when the command does not fit.
bool EncodeBareCommand(std::span<std::uint8_t> block, IpcCommand code);
bool EncodeDoRendering(std::span<std::uint8_t> block, const float eye[3], const float direction[3], const float up[3],
                       float fieldOfView, const float vector[3]);
bool EncodeAppendMaterial(std::span<std::uint8_t> block, const float ambient[3], const float diffuse[3],
                          const float specular[3], float diffuseFactor, float specularExponent, float reflectance,
                          std::int32_t reflectionBlur, float refractionIndex, std::int32_t refractionBlur,
                          float opacity, bool hasTexture, std::string_view texturePath, float bumpDepth);
bool EncodeAppendPointLight(std::span<std::uint8_t> block, const float color[3], const float position[3]);
bool EncodeAppendSpotLight(std::span<std::uint8_t> block, const float color[3], const float position[3],
                           const float direction[3], float innerAngle, float outerAngle);
bool EncodeAppendDirectionalLight(std::span<std::uint8_t> block, const float color[3], const float direction[3]);
bool EncodeAppendLEMLight(std::span<std::uint8_t> block, const float color[3], std::int32_t triangleCount,
                          const float* corners);
bool EncodeAppendFaces(std::span<std::uint8_t> block, std::int32_t vertexCount, const float* vertices,
                       std::int32_t triangleCount, const std::int32_t* triangles);
// SetModelName or ShowMessage; the text is copied up to its first NUL.
bool EncodeTextCommand(std::span<std::uint8_t> block, IpcCommand code, std::string_view text);
bool EncodeEndBillboard(std::span<std::uint8_t> block, const float pivot[3], const float direction[3]);
bool EncodeSetBackgroundSettings(std::span<std::uint8_t> block, float northAngle, float latitude, float longitude,
                                 std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                                 std::int32_t minute, std::int32_t second, std::int32_t timeZone);
bool EncodeSetProgress(std::span<std::uint8_t> block, float progress);
// A list of count entries; the entries are written at kEntries onwards with
// EncodeListedCommand. The space for the entry at `at`, whose command takes `bytes`:
// the command is encoded into it as into a block of its own. Empty when it does not fit.
bool EncodeCommandListHeader(std::span<std::uint8_t> block, std::int32_t count);
std::span<std::uint8_t> EncodeListedCommand(std::span<std::uint8_t> block, std::size_t at, std::size_t bytes);

// The text as it is copied into a command: cut at its first NUL.
std::string_view TextUpToNul(std::string_view text);

// Readers of each command, beside its writer. The block comes from another
// process, so each reader checks what it reads: it refuses (nullopt) a block
// shorter than the command's fixed part, an array whose offset lies inside that
// fixed part, is not a multiple of 4 or whose items reach past the block, and a
// text that does not end inside the block. Numbers are copied out; arrays and
// texts are views into the block, valid while the block stays as it is (a text
// view ends at its NUL, which follows it in the block).

// The command code; nullopt when the block cannot hold one. Unknown codes come
// back as they are.
std::optional<IpcCommand> DecodeCommandCode(std::span<const std::uint8_t> block);

struct DoRenderingView {
    float eye[3], direction[3], up[3];
    float fieldOfView;
    float vector[3];
    bool showProgress;
};
struct AppendMaterialView {
    float ambient[3], diffuse[3], specular[3];
    float diffuseFactor, specularExponent, reflectance;
    std::int32_t reflectionBlur;
    float refractionIndex;
    std::int32_t refractionBlur;
    float opacity;
    bool hasTexture;
    std::string_view texturePath;
    float bumpDepth;
};
struct AppendPointLightView {
    float color[3], position[3];
};
struct AppendSpotLightView {
    float color[3], position[3], direction[3];
    float innerAngle, outerAngle;
};
struct AppendDirectionalLightView {
    float color[3], direction[3];
};
struct AppendLEMLightView {
    float color[3];
    std::int32_t triangleCount;
    const float* corners;  // kFloatsPerTriangle each
};
// A streamed triangle batch in the face layout.
struct AppendFacesView {
    std::int32_t vertexCount;
    const float* vertices;  // kFloatsPerVertex each
    std::int32_t triangleCount;
    const std::int32_t* triangles;  // kIntsPerTriangle each
};
struct EndBillboardView {
    float pivot[3], direction[3];
};
struct SetBackgroundSettingsView {
    float northAngle, latitude, longitude;
    std::int32_t year, month, day, hour, minute, second, timeZone;
};

std::optional<DoRenderingView> DecodeDoRendering(std::span<const std::uint8_t> block);
std::optional<AppendMaterialView> DecodeAppendMaterial(std::span<const std::uint8_t> block);
std::optional<AppendPointLightView> DecodeAppendPointLight(std::span<const std::uint8_t> block);
std::optional<AppendSpotLightView> DecodeAppendSpotLight(std::span<const std::uint8_t> block);
std::optional<AppendDirectionalLightView> DecodeAppendDirectionalLight(std::span<const std::uint8_t> block);
std::optional<AppendLEMLightView> DecodeAppendLEMLight(std::span<const std::uint8_t> block);
std::optional<AppendFacesView> DecodeAppendFaces(std::span<const std::uint8_t> block);
// SetModelName or ShowMessage: the text in the host's code page.
std::optional<std::string_view> DecodeTextCommand(std::span<const std::uint8_t> block);
std::optional<EndBillboardView> DecodeEndBillboard(std::span<const std::uint8_t> block);
std::optional<SetBackgroundSettingsView> DecodeSetBackgroundSettings(std::span<const std::uint8_t> block);
std::optional<float> DecodeSetProgress(std::span<const std::uint8_t> block);
// The list's commands in order, each as the span of its own bytes; the walk stops at
// the first entry whose length is negative or reaches past the block, or after the
// count. What each command is, and whether it may be listed, is the caller's to check.
void ForEachListedCommand(std::span<std::uint8_t> block, FunctionRef<void(std::span<std::uint8_t>)> run);

}  // namespace vl
