/*
 * Writes and reads the command records that travel in a command block, using the little-endian
 * field helpers at fixed offsets. Each encoder checks that the block is large enough before it
 * writes the int32 command code and its fields, and returns false otherwise; each decoder checks
 * the size before reading and returns nullopt when that fails. Variable-length commands take their
 * sizes from the *Size helpers, which refuse negative or oversized counts. They also store payload
 * offsets, which the decoders check against the block before handing out pointers into it. A
 * command list is a header with a count followed by 8-byte aligned entries, each a length word and
 * one command, reserved with EncodeListedCommand and walked with ForEachListedCommand.
 */
#include "IpcCommand.h"

#include "ByteRecord.h"
#include "IpcMessage.h"

#include <cmath>
#include <cstring>

namespace vl {
namespace {

// The size helpers sum in int64, so a negative or oversized total arrives here intact and is
// refused rather than wrapped into a small size_t.
std::optional<std::size_t> Checked(std::int64_t bytes) {
    if (bytes < 0 || static_cast<std::uint64_t>(bytes) > kCommandBlockMaxSize) return std::nullopt;
    return static_cast<std::size_t>(bytes);
}

// Writes without a size check: every encoder calls it only after its own check.
void PutCode(std::span<std::uint8_t> block, IpcCommand code) {
    PutField<std::int32_t>(block.data(), kCommandCodeOffset, static_cast<std::int32_t>(code));
}

// A pointer to count items of itemBytes each at offset, when they lie inside the
// block after its fixed part and are aligned for float/int32 access.
const std::uint8_t* CheckedArray(std::span<const std::uint8_t> block, std::int64_t offset, std::int64_t count,
                                 std::size_t itemBytes, std::size_t fixedPart) {
    // An offset below the fixed part would let the array overlap the header fields; the
    // multiple-of-4 rule keeps the float or int32 pointers made from it aligned whenever the block
    // itself is.
    if (count < 0 || offset < static_cast<std::int64_t>(fixedPart) || offset % 4 != 0) return nullptr;
    const std::int64_t size = static_cast<std::int64_t>(block.size());
    // Dividing the remaining bytes avoids multiplying count by itemBytes, which could overflow:
    // with 1000 bytes, offset 40 and 12-byte items, 80 items pass and 81 fail. Testing offset
    // first keeps size - offset from going negative; a zero count at offset == size passes.
    if (offset > size || count > (size - offset) / static_cast<std::int64_t>(itemBytes)) return nullptr;
    return block.data() + offset;
}

// One float triple of a command: where it lies and which field of the view takes it.
template <class View>
struct Triple {
    std::size_t offset;
    // A pointer to a float[3] member, so one template fills eye, color, pivot and the rest in any
    // view type.
    float (View::*field)[3];
};

// A command's view with its float triples read (its other fields are the
// caller's), or nullopt when the block is shorter than size.
template <class View, class... Triples>
std::optional<View> DecodeTriples(std::span<const std::uint8_t> block, std::size_t size, Triples... triples) {
    // This single check guards every triple read below, so each offset passed must end, 12 bytes
    // on, within size.
    if (block.size() < size) return std::nullopt;
    // Value-initialised, so members no triple fills stay zero until the caller sets them.
    View view{};
    (GetFloats(block.data(), triples.offset, view.*(triples.field), 3), ...);
    return view;
}

}  // namespace

// Header bytes up to kVertices, then kFloatsPerVertex floats per vertex, then kIntsPerTriangle
// int32 per triangle, the layout EncodeAppendFaces writes.
std::optional<std::size_t> AppendFacesCommandSize(std::int64_t vertexCount, std::int64_t triangleCount) {
    // Counts beyond the block's reach are refused before they can overflow.
    if (vertexCount < 0 || triangleCount < 0 || vertexCount > INT32_MAX || triangleCount > INT32_MAX)
        return std::nullopt;
    // Each count is at most INT32_MAX here; Checked then refuses any total beyond
    // kCommandBlockMaxSize.
    return Checked(static_cast<std::int64_t>(AppendFacesCommand::kVertices) +
                   vertexCount * static_cast<std::int64_t>(AppendFacesCommand::kFloatsPerVertex * sizeof(float)) +
                   triangleCount *
                       static_cast<std::int64_t>(AppendFacesCommand::kIntsPerTriangle * sizeof(std::int32_t)));
}

// The header up to kData followed by kFloatsPerTriangle floats for each triangle, with the same
// count limit and the same total check.
std::optional<std::size_t> AppendLEMLightCommandSize(std::int64_t triangleCount) {
    if (triangleCount < 0 || triangleCount > INT32_MAX) return std::nullopt;
    return Checked(static_cast<std::int64_t>(AppendLEMLightCommand::kData) +
                   triangleCount *
                       static_cast<std::int64_t>(AppendLEMLightCommand::kFloatsPerTriangle * sizeof(float)));
}

// Text as long as the block is refused before the sum; otherwise the room is the text plus its NUL
// after kText, again bounded by Checked.
std::optional<std::size_t> TextCommandSize(std::size_t textBytes) {
    if (textBytes >= kCommandBlockMaxSize) return std::nullopt;
    return Checked(static_cast<std::int64_t>(TextCommand::kText + textBytes + 1));
}

// The path and its NUL must fit kPathCapacity; the record then ends right after that NUL, so a
// short path gives a short record.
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

// The wire text ends at the NUL the encoders write, so a text "ab", NUL, "cd" is sent as just
// "ab".
std::string_view TextUpToNul(std::string_view text) {
    const auto nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// For commands that carry nothing but their code.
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
    // This encoder always asks for progress; the decoder still reads the flag, taking any nonzero
    // byte as true.
    PutField<std::uint8_t>(b, kShowProgress, 1);
    return true;
}

bool EncodeAppendMaterial(std::span<std::uint8_t> block, const float ambient[3], const float diffuse[3],
                          const float specular[3], float diffuseFactor, float specularExponent, float reflectance,
                          std::int32_t reflectionBlur, float refractionIndex, std::int32_t refractionBlur,
                          float opacity, bool hasTexture, std::string_view texturePath, float bumpDepth) {
    using namespace AppendMaterialCommand;
    // Cut first so that the size check counts only the bytes actually sent.
    const std::string_view path = TextUpToNul(texturePath);
    const auto size = AppendMaterialCommandSize(path.size());
    if (!size || block.size() < *size) return false;
    std::uint8_t* b = block.data();
    PutCode(block, IpcCommand::AppendMaterial);
    PutFloats(b, kAmbient, ambient, 3);
    PutFloats(b, kDiffuse, diffuse, 3);
    PutFloats(b, kSpecular, specular, 3);
    PutField<float>(b, kDiffuseFactor, diffuseFactor);
    PutField<float>(b, kSpecularExponent, specularExponent);
    PutField<float>(b, kReflectance, reflectance);
    PutField<std::int32_t>(b, kReflectionBlur, reflectionBlur);
    PutField<float>(b, kRefractionIndex, refractionIndex);
    PutField<std::int32_t>(b, kRefractionBlur, refractionBlur);
    PutField<float>(b, kOpacity, opacity);
    PutField<std::uint8_t>(b, kHasTexture, hasTexture ? 1 : 0);
    // Clears the bytes between the one-byte flag and the path offset field, so that gap never
    // keeps what the block held before.
    std::memset(b + kHasTexture + 1, 0, kPathOffset - kHasTexture - 1);
    // The offset is always kPath here, but the decoder follows the stored offset, so every record
    // must carry it.
    PutField<std::int32_t>(b, kPathOffset, static_cast<std::int32_t>(kPath));
    PutField<float>(b, kBumpDepth, bumpDepth);
    // memcpy needs valid pointers even for zero bytes, and an empty view's data may be null.
    if (!path.empty()) std::memcpy(b + kPath, path.data(), path.size());
    b[kPath + path.size()] = 0;
    return true;
}

bool EncodeAppendPointLight(std::span<std::uint8_t> block, const float color[3], const float position[3]) {
    using namespace AppendPointLightCommand;
    if (block.size() < kSize) return false;
    PutCode(block, IpcCommand::AppendPointLight);
    PutFloats(block.data(), kColor, color, 3);
    PutFloats(block.data(), kPosition, position, 3);
    return true;
}

bool EncodeAppendSpotLight(std::span<std::uint8_t> block, const float color[3], const float position[3],
                           const float direction[3], float innerAngle, float outerAngle) {
    using namespace AppendSpotLightCommand;
    if (block.size() < kSize) return false;
    std::uint8_t* b = block.data();
    PutCode(block, IpcCommand::AppendSpotLight);
    PutFloats(b, kColor, color, 3);
    PutFloats(b, kPosition, position, 3);
    PutFloats(b, kDirection, direction, 3);
    PutField<float>(b, kInnerAngle, innerAngle);
    PutField<float>(b, kOuterAngle, outerAngle);
    return true;
}

bool EncodeAppendDirectionalLight(std::span<std::uint8_t> block, const float color[3], const float direction[3]) {
    using namespace AppendDirectionalLightCommand;
    if (block.size() < kSize) return false;
    PutCode(block, IpcCommand::AppendDirectionalLight);
    PutFloats(block.data(), kColor, color, 3);
    PutFloats(block.data(), kDirection, direction, 3);
    return true;
}

bool EncodeAppendLEMLight(std::span<std::uint8_t> block, const float color[3], std::int32_t triangleCount,
                          const float* corners) {
    using namespace AppendLEMLightCommand;
    // Size and count limits come first; corners may be null only when there are no triangles to
    // copy.
    const auto size = AppendLEMLightCommandSize(triangleCount);
    if (!size || block.size() < *size || (triangleCount > 0 && corners == nullptr)) return false;
    std::uint8_t* b = block.data();
    PutCode(block, IpcCommand::AppendLEMLight);
    PutFloats(b, kColor, color, 3);
    PutField<std::int32_t>(b, kTriangleCount, triangleCount);
    PutField<std::int32_t>(b, kDataOffset, static_cast<std::int32_t>(kData));
    // triangleCount * kFloatsPerTriangle floats, the bytes the size helper counted after kData.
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
    // Indices follow the vertices with no padding; vertex bytes are a multiple of 4, so this
    // offset passes the decoder's 4-byte check whenever kVertices does. With 3 vertices it is
    // kVertices + 3 * kFloatsPerVertex * 4.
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
    // Cut at the first NUL before sizing, for the same reason as the material path.
    const std::string_view cut = TextUpToNul(text);
    const auto size = TextCommandSize(cut.size());
    if (!size || block.size() < *size) return false;
    // The code is the caller's, so one encoder serves every command that carries a single text.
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

// An entry is its kEntryCommand header bytes plus the command, rounded up to a multiple of 8 so
// that the next entry stays 8-aligned; if kEntryCommand + bytes is 21, the entry takes 24.
std::size_t ListedCommandSize(std::size_t bytes) {
    return (CommandListCommand::kEntryCommand + bytes + 7) / 8 * 8;
}

// The commands a list may hold; every other code, including DoRendering, AppendMaterial and
// CommandList itself, returns false.
bool IsListable(IpcCommand code) {
    switch (code) {
    case IpcCommand::AppendPointLight:
    case IpcCommand::AppendSpotLight:
    case IpcCommand::AppendDirectionalLight:
    case IpcCommand::AppendLEMLight:
    case IpcCommand::AppendFaces:
    case IpcCommand::SetModelName:
    case IpcCommand::StartBillboard:
    case IpcCommand::EndBillboard:
    case IpcCommand::StartStaticMesh:
    case IpcCommand::EndStaticMesh:
    case IpcCommand::SetBackgroundSettings:
    case IpcCommand::ShowMessage:
    case IpcCommand::SetProgress:
        return true;
    default:
        return false;
    }
}

bool EncodeCommandListHeader(std::span<std::uint8_t> block, std::int32_t count) {
    using namespace CommandListCommand;
    // Only the code and count go here; entries begin at kEntries and are written one by one with
    // EncodeListedCommand.
    if (block.size() < kSize || count < 0) return false;
    PutCode(block, IpcCommand::CommandList);
    PutField<std::int32_t>(block.data(), kCount, count);
    return true;
}

// Reserves one entry at offset at and returns the span the caller encodes the command into, or an
// empty span when the entry can't be placed. The next entry goes at at + ListedCommandSize(bytes),
// and the header count must match the entries written.
std::span<std::uint8_t> EncodeListedCommand(std::span<std::uint8_t> block, std::size_t at, std::size_t bytes) {
    using namespace CommandListCommand;
    // at must lie past the header on an 8-byte boundary, and the whole padded entry must fit; at
    // is compared with the size before size - at is taken, so the unsigned subtraction can't wrap.
    if (at < kEntries || at % 8 != 0 || bytes > static_cast<std::size_t>(INT32_MAX) || at > block.size() ||
        ListedCommandSize(bytes) > block.size() - at)
        return {};
    PutField<std::int32_t>(block.data(), at + kEntryLength, static_cast<std::int32_t>(bytes));
    PutField<std::int32_t>(block.data(), at + kEntryLength + 4, 0);
    return block.subspan(at + kEntryCommand, bytes);
}

// Calls run on each entry's command bytes, in order, for at most count entries; it stops early at
// the first entry whose header or length runs past the block or whose length is negative. The
// spans are writable, so run can change the commands in place.
void ForEachListedCommand(std::span<std::uint8_t> block, FunctionRef<void(std::span<std::uint8_t>)> run) {
    using namespace CommandListCommand;
    if (block.size() < kSize) return;
    const std::int32_t count = GetField<std::int32_t>(block.data(), kCount);
    std::size_t at = kEntries;
    // Each entry's header must fit before its length is read; every advance is checked to stay in
    // the block, so this difference can't wrap.
    for (std::int32_t i = 0; i < count && block.size() - at >= kEntryCommand; ++i) {
        const std::int32_t length = GetField<std::int32_t>(block.data(), at + kEntryLength);
        if (length < 0 || static_cast<std::size_t>(length) > block.size() - at - kEntryCommand) return;
        run(block.subspan(at + kEntryCommand, static_cast<std::size_t>(length)));
        // The last entry's padding may lie past the block: then nothing follows it.
        const std::size_t next = ListedCommandSize(static_cast<std::size_t>(length));
        if (next > block.size() - at) return;
        at += next;
    }
}

std::optional<IpcCommand> DecodeCommandCode(std::span<const std::uint8_t> block) {
    // Any int32 comes back as an IpcCommand, including values that name no command, so the
    // caller's dispatch must reject those.
    if (block.size() < BareCommand::kSize) return std::nullopt;
    return static_cast<IpcCommand>(GetField<std::int32_t>(block.data(), kCommandCodeOffset));
}

std::optional<DoRenderingView> DecodeDoRendering(std::span<const std::uint8_t> block) {
    using namespace DoRenderingCommand;
    using T = Triple<DoRenderingView>;
    // The four triples are read first; the field of view and the progress flag are scalars read
    // afterwards.
    auto view = DecodeTriples<DoRenderingView>(block, kSize, T{kEye, &DoRenderingView::eye},
                                               T{kDirection, &DoRenderingView::direction}, T{kUp, &DoRenderingView::up},
                                               T{kVector, &DoRenderingView::vector});
    if (view) {
        view->fieldOfView = GetField<float>(block.data(), kFieldOfView);
        view->showProgress = GetField<std::uint8_t>(block.data(), kShowProgress) != 0;
    }
    return view;
}

std::optional<AppendMaterialView> DecodeAppendMaterial(std::span<const std::uint8_t> block) {
    using namespace AppendMaterialCommand;
    if (block.size() < kSize) return std::nullopt;
    const std::uint8_t* b = block.data();
    // The path is found through the offset stored in the record, not through kPath, and the whole
    // command fails when TerminatedText yields nothing.
    const auto path = TerminatedText(block, GetField<std::int32_t>(b, kPathOffset));
    if (!path) return std::nullopt;
    AppendMaterialView view;
    GetFloats(b, kAmbient, view.ambient, 3);
    GetFloats(b, kDiffuse, view.diffuse, 3);
    GetFloats(b, kSpecular, view.specular, 3);
    view.diffuseFactor = GetField<float>(b, kDiffuseFactor);
    view.specularExponent = GetField<float>(b, kSpecularExponent);
    view.reflectance = GetField<float>(b, kReflectance);
    view.reflectionBlur = GetField<std::int32_t>(b, kReflectionBlur);
    view.refractionIndex = GetField<float>(b, kRefractionIndex);
    view.refractionBlur = GetField<std::int32_t>(b, kRefractionBlur);
    view.opacity = GetField<float>(b, kOpacity);
    view.hasTexture = GetField<std::uint8_t>(b, kHasTexture) != 0;
    view.texturePath = *path;
    view.bumpDepth = GetField<float>(b, kBumpDepth);
    return view;
}

std::optional<AppendPointLightView> DecodeAppendPointLight(std::span<const std::uint8_t> block) {
    using namespace AppendPointLightCommand;
    using T = Triple<AppendPointLightView>;
    return DecodeTriples<AppendPointLightView>(block, kSize, T{kColor, &AppendPointLightView::color},
                                               T{kPosition, &AppendPointLightView::position});
}

std::optional<AppendDirectionalLightView> DecodeAppendDirectionalLight(std::span<const std::uint8_t> block) {
    using namespace AppendDirectionalLightCommand;
    using T = Triple<AppendDirectionalLightView>;
    return DecodeTriples<AppendDirectionalLightView>(block, kSize, T{kColor, &AppendDirectionalLightView::color},
                                                     T{kDirection, &AppendDirectionalLightView::direction});
}

std::optional<AppendSpotLightView> DecodeAppendSpotLight(std::span<const std::uint8_t> block) {
    using namespace AppendSpotLightCommand;
    using T = Triple<AppendSpotLightView>;
    auto view = DecodeTriples<AppendSpotLightView>(block, kSize, T{kColor, &AppendSpotLightView::color},
                                                   T{kPosition, &AppendSpotLightView::position},
                                                   T{kDirection, &AppendSpotLightView::direction});
    if (view) {
        view->innerAngle = GetField<float>(block.data(), kInnerAngle);
        view->outerAngle = GetField<float>(block.data(), kOuterAngle);
    }
    return view;
}

std::optional<AppendLEMLightView> DecodeAppendLEMLight(std::span<const std::uint8_t> block) {
    using namespace AppendLEMLightCommand;
    if (block.size() < kSize) return std::nullopt;
    const std::uint8_t* b = block.data();
    const std::int32_t count = GetField<std::int32_t>(b, kTriangleCount);
    // Offset and count come from the record and are checked against the block with kSize as the
    // fixed part, so a record from EncodeAppendLEMLight decodes only when kData is at least kSize
    // and a multiple of 4.
    const std::uint8_t* corners =
        CheckedArray(block, GetField<std::int32_t>(b, kDataOffset), count, kFloatsPerTriangle * sizeof(float), kSize);
    if (corners == nullptr) return std::nullopt;
    AppendLEMLightView view;
    GetFloats(b, kColor, view.color, 3);
    view.triangleCount = count;
    // A pointer into the block, not a copy: the view is good only while the block is unchanged.
    view.corners = reinterpret_cast<const float*>(corners);
    return view;
}

std::optional<AppendFacesView> DecodeAppendFaces(std::span<const std::uint8_t> block) {
    using namespace AppendFacesCommand;
    if (block.size() < kSize) return std::nullopt;
    const std::uint8_t* b = block.data();
    const std::int32_t vertexCount = GetField<std::int32_t>(b, kVertexCount);
    const std::int32_t triangleCount = GetField<std::int32_t>(b, kTriangleCount);
    // Each array is checked on its own against the block, under the same rules as the LEM corners.
    const std::uint8_t* vertices = CheckedArray(block, GetField<std::int32_t>(b, kVertexOffset), vertexCount,
                                                kFloatsPerVertex * sizeof(float), kSize);
    const std::uint8_t* triangles = CheckedArray(block, GetField<std::int32_t>(b, kIndexOffset), triangleCount,
                                                 kIntsPerTriangle * sizeof(std::int32_t), kSize);
    if (vertices == nullptr || triangles == nullptr) return std::nullopt;
    // Both arrays point into the block, so the block must outlive the view.
    return AppendFacesView{vertexCount, reinterpret_cast<const float*>(vertices), triangleCount,
                           reinterpret_cast<const std::int32_t*>(triangles)};
}

std::optional<std::string_view> DecodeTextCommand(std::span<const std::uint8_t> block) {
    if (block.size() < TextCommand::kSize) return std::nullopt;
    // The text is found through the offset stored in the record, as the encoder wrote it.
    return TerminatedText(block, GetField<std::int32_t>(block.data(), TextCommand::kTextOffset));
}

std::optional<EndBillboardView> DecodeEndBillboard(std::span<const std::uint8_t> block) {
    using namespace EndBillboardCommand;
    using T = Triple<EndBillboardView>;
    return DecodeTriples<EndBillboardView>(block, kSize, T{kPivot, &EndBillboardView::pivot},
                                           T{kDirection, &EndBillboardView::direction});
}

std::optional<SetBackgroundSettingsView> DecodeSetBackgroundSettings(std::span<const std::uint8_t> block) {
    using namespace SetBackgroundSettingsCommand;
    if (block.size() < kSize) return std::nullopt;
    const std::uint8_t* b = block.data();
    // Aggregate initialisation: the order of these reads must match the order of
    // SetBackgroundSettingsView's members.
    return SetBackgroundSettingsView{GetField<float>(b, kNorthAngle),     GetField<float>(b, kLatitude),
                                     GetField<float>(b, kLongitude),      GetField<std::int32_t>(b, kYear),
                                     GetField<std::int32_t>(b, kMonth),   GetField<std::int32_t>(b, kDay),
                                     GetField<std::int32_t>(b, kHour),    GetField<std::int32_t>(b, kMinute),
                                     GetField<std::int32_t>(b, kSecond),  GetField<std::int32_t>(b, kTimeZone)};
}

std::optional<float> DecodeSetProgress(std::span<const std::uint8_t> block) {
    if (block.size() < SetProgressCommand::kSize) return std::nullopt;
    // The value is passed through unchecked; any float, NaN included, comes back as sent.
    return GetField<float>(block.data(), SetProgressCommand::kProgress);
}

}  // namespace vl
