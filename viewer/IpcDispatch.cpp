// The command thread's dispatch: one command from the block to vl::IVellicor.
// The block comes from another process, so nothing in it is trusted: every field
// is read within the block, every offset and count is checked before a pointer is
// formed, and every text must end inside the block.

#include "IpcInterfaceApp.h"

#include "common/AnsiText.h"
#include "common/ByteRecord.h"
#include "common/IpcCommand.h"

#include <string>

namespace vl {
namespace {

// A pointer to count items of itemBytes each at offset, when they lie inside the
// block after its fixed part and are aligned for float/int32 access.
const std::uint8_t* CheckedArray(std::span<std::uint8_t> block, std::int64_t offset, std::int64_t count,
                                 std::size_t itemBytes, std::size_t fixedPart) {
    if (count < 0 || offset < static_cast<std::int64_t>(fixedPart) || offset % 4 != 0) return nullptr;
    const std::int64_t size = static_cast<std::int64_t>(block.size());
    if (offset > size || count > (size - offset) / static_cast<std::int64_t>(itemBytes)) return nullptr;
    return block.data() + offset;
}

std::optional<std::wstring> WideText(std::span<std::uint8_t> block) {
    if (block.size() < TextCommand::kSize) return std::nullopt;
    const auto text = TerminatedText(block, GetField<std::int32_t>(block.data(), TextCommand::kTextOffset));
    if (!text) return std::nullopt;
    return AnsiToWide(*text);
}

struct Vec3 {
    float v[3];
};

Vec3 Read3(const std::uint8_t* b, std::size_t offset) {
    Vec3 r;
    GetFloats(b, offset, r.v, 3);
    return r;
}

int DispatchAppendMaterial(std::span<std::uint8_t> block, IVellicor& target) {
    using namespace AppendMaterialCommand;
    if (block.size() < kSize) return -1;
    const std::uint8_t* b = block.data();
    const auto path = TerminatedText(block, GetField<std::int32_t>(b, kPathOffset));
    if (!path) return -1;
    const std::string texturePath(*path);
    const Vec3 ambient = Read3(b, kAmbient), diffuse = Read3(b, kDiffuse), specular = Read3(b, kSpecular);
    return target.AppendMaterial(ambient.v, diffuse.v, specular.v, GetField<float>(b, kDiffuseFactor),
                                 GetField<float>(b, kGlossiness), GetField<float>(b, kReflectance),
                                 GetField<std::int32_t>(b, kGlossyReflection), GetField<float>(b, kRefractionIndex),
                                 GetField<std::int32_t>(b, kGlossyRefraction), GetField<float>(b, kOpacity),
                                 GetField<std::uint8_t>(b, kHasTexture) != 0, texturePath.c_str(),
                                 GetField<float>(b, kBumpDepth));
}

}  // namespace

void IpcInterfaceApp::Dispatch(std::span<std::uint8_t> block, IVellicor& target) {
    if (block.size() < BareCommand::kSize) return;
    std::uint8_t* b = block.data();
    const auto fits = [&](std::size_t bytes) { return block.size() >= bytes; };
    switch (static_cast<IpcCommand>(GetField<std::int32_t>(b, kCommandCodeOffset))) {
    case IpcCommand::PrepareRendering:
        target.PrepareRendering();
        break;
    case IpcCommand::DoRendering: {
        using namespace DoRenderingCommand;
        if (!fits(kSize)) break;
        const Vec3 eye = Read3(b, kEye), direction = Read3(b, kDirection), up = Read3(b, kUp), vector = Read3(b, kVector);
        target.DoRendering(eye.v, direction.v, up.v, GetField<float>(b, kFieldOfView), vector.v,
                           GetField<std::uint8_t>(b, kShowProgress) != 0);
        break;
    }
    case IpcCommand::AppendMaterial:
        PutField<std::int32_t>(b, kAnswerOffset, DispatchAppendMaterial(block, target));
        break;
    case IpcCommand::AppendPointLight: {
        using namespace AppendPointLightCommand;
        if (!fits(kSize)) break;
        const Vec3 colour = Read3(b, kColour), position = Read3(b, kPosition);
        target.AppendPointLight(colour.v, position.v);
        break;
    }
    case IpcCommand::AppendSpotLight: {
        using namespace AppendSpotLightCommand;
        if (!fits(kSize)) break;
        const Vec3 colour = Read3(b, kColour), position = Read3(b, kPosition), direction = Read3(b, kDirection);
        target.AppendSpotLight(colour.v, position.v, direction.v, GetField<float>(b, kBeamAngle),
                               GetField<float>(b, kWideBeamAngle));
        break;
    }
    case IpcCommand::AppendDirectionalLight: {
        using namespace AppendDirectionalLightCommand;
        if (!fits(kSize)) break;
        const Vec3 colour = Read3(b, kColour), direction = Read3(b, kDirection);
        target.AppendDirectionalLight(colour.v, direction.v);
        break;
    }
    case IpcCommand::AppendLEMLight: {
        using namespace AppendLEMLightCommand;
        if (!fits(kSize)) break;
        const std::int32_t count = GetField<std::int32_t>(b, kTriangleCount);
        const std::uint8_t* corners = CheckedArray(block, GetField<std::int32_t>(b, kDataOffset), count,
                                                   kFloatsPerTriangle * sizeof(float), kSize);
        if (corners == nullptr) break;
        const Vec3 colour = Read3(b, kColour);
        target.AppendLEMLight(colour.v, count, reinterpret_cast<const float*>(corners));
        break;
    }
    case IpcCommand::AppendFaces: {
        using namespace AppendFacesCommand;
        if (!fits(kSize)) break;
        const std::int32_t vertexCount = GetField<std::int32_t>(b, kVertexCount);
        const std::int32_t triangleCount = GetField<std::int32_t>(b, kTriangleCount);
        const std::uint8_t* vertices = CheckedArray(block, GetField<std::int32_t>(b, kVertexOffset), vertexCount,
                                                    kFloatsPerVertex * sizeof(float), kSize);
        const std::uint8_t* triangles = CheckedArray(block, GetField<std::int32_t>(b, kIndexOffset), triangleCount,
                                                     kIntsPerTriangle * sizeof(std::int32_t), kSize);
        if (vertices == nullptr || triangles == nullptr) break;
        target.AppendFaces(vertexCount, reinterpret_cast<const float*>(vertices), triangleCount,
                           reinterpret_cast<const int*>(triangles));
        break;
    }
    case IpcCommand::SetModelName:
        if (const auto name = WideText(block)) target.SetModelName(name->c_str());
        break;
    case IpcCommand::StartBillboard:
        target.StartBillboard();
        break;
    case IpcCommand::EndBillboard: {
        using namespace EndBillboardCommand;
        if (!fits(kSize)) break;
        const Vec3 pivot = Read3(b, kPivot), direction = Read3(b, kDirection);
        target.EndBillboard(pivot.v, direction.v);
        break;
    }
    case IpcCommand::StartStaticMesh:
        target.StartStaticMesh();
        break;
    case IpcCommand::EndStaticMesh:
        target.EndStaticMesh();
        break;
    case IpcCommand::SetBackgroundSettings: {
        using namespace SetBackgroundSettingsCommand;
        if (!fits(kSize)) break;
        target.SetBackgroundSettings(GetField<float>(b, kNorthAngle), GetField<float>(b, kLatitude),
                                     GetField<float>(b, kLongitude), GetField<std::int32_t>(b, kYear),
                                     GetField<std::int32_t>(b, kMonth), GetField<std::int32_t>(b, kDay),
                                     GetField<std::int32_t>(b, kHour), GetField<std::int32_t>(b, kMinute),
                                     GetField<std::int32_t>(b, kSecond),
                                     static_cast<float>(GetField<std::int32_t>(b, kTimeZone)));
        break;
    }
    case IpcCommand::ShowMessage:
        if (const auto text = WideText(block)) target.ShowMessage(text->c_str());
        break;
    case IpcCommand::SetProgress:
        if (fits(SetProgressCommand::kSize)) target.SetProgress(GetField<float>(b, SetProgressCommand::kProgress));
        break;
    case IpcCommand::GetCameraLink:
        PutField<std::uint8_t>(b, kAnswerOffset, target.GetCameraLink() ? 1 : 0);
        break;
    default:
        break;  // acknowledged without effect
    }
}

}  // namespace vl
