// The command thread's dispatch: one command from the block to vl::IVellicor.
// The block comes from another process, so nothing in it is trusted: the readers
// in common/IpcCommand.h check every field, offset, count and text, and a command
// they refuse is acknowledged without effect.

#include "IpcInterfaceApp.h"

#include "common/AnsiText.h"
#include "common/ByteRecord.h"
#include "common/IpcCommand.h"

#include <string>

namespace vl {

// Reads the command code and calls the matching target method with the decoded fields. When a
// decoder returns empty because the block's fields fail their checks, no call is made. A block
// whose code cannot be read is left untouched, and the command loop still sets the done event
// afterwards.
void IpcInterfaceApp::Dispatch(std::span<std::uint8_t> block, IVellicor& target) {
    const auto code = DecodeCommandCode(block);
    if (!code) return;
    switch (*code) {
    case IpcCommand::PrepareRendering:
        target.PrepareRendering();
        break;
    case IpcCommand::DoRendering:
        if (const auto c = DecodeDoRendering(block))
            target.DoRendering(c->eye, c->direction, c->up, c->fieldOfView, c->vector, c->showProgress);
        break;
    case IpcCommand::AppendMaterial: {
        // The answer is written whether or not decoding succeeds, so for a refused material the
        // host reads -1 at the answer offset rather than whatever bytes were there before.
        std::int32_t id = -1;  // the answer to a refused material
        if (const auto c = DecodeAppendMaterial(block)) {
            // The path is copied into a std::string, so the target gets a NUL-terminated path that
            // lives for the whole call.
            const std::string texturePath(c->texturePath);
            id = target.AppendMaterial(c->ambient, c->diffuse, c->specular, c->diffuseFactor, c->specularExponent,
                                       c->reflectance, c->reflectionBlur, c->refractionIndex, c->refractionBlur,
                                       c->opacity, c->hasTexture, texturePath.c_str(), c->bumpDepth);
        }
        PutField<std::int32_t>(block.data(), kAnswerOffset, id);
        break;
    }
    case IpcCommand::AppendPointLight:
        if (const auto c = DecodeAppendPointLight(block)) target.AppendPointLight(c->color, c->position);
        break;
    case IpcCommand::AppendSpotLight:
        if (const auto c = DecodeAppendSpotLight(block))
            target.AppendSpotLight(c->color, c->position, c->direction, c->innerAngle, c->outerAngle);
        break;
    case IpcCommand::AppendDirectionalLight:
        if (const auto c = DecodeAppendDirectionalLight(block)) target.AppendDirectionalLight(c->color, c->direction);
        break;
    case IpcCommand::AppendLEMLight:
        if (const auto c = DecodeAppendLEMLight(block)) target.AppendLEMLight(c->color, c->triangleCount, c->corners);
        break;
    case IpcCommand::AppendFaces:
        if (const auto c = DecodeAppendFaces(block))
            target.AppendFaces(c->vertexCount, c->vertices, c->triangleCount, c->triangles);
        break;
    case IpcCommand::SetModelName:
        // The block's text is ANSI and is widened here. The temporary wide string lives until the
        // end of the full expression, so its pointer stays valid during the call.
        if (const auto text = DecodeTextCommand(block)) target.SetModelName(AnsiToWide(*text).c_str());
        break;
    case IpcCommand::StartBillboard:
        target.StartBillboard();
        break;
    case IpcCommand::EndBillboard:
        if (const auto c = DecodeEndBillboard(block)) target.EndBillboard(c->pivot, c->direction);
        break;
    case IpcCommand::StartStaticMesh:
        target.StartStaticMesh();
        break;
    case IpcCommand::EndStaticMesh:
        target.EndStaticMesh();
        break;
    case IpcCommand::SetBackgroundSettings:
        if (const auto c = DecodeSetBackgroundSettings(block))
            target.SetBackgroundSettings(c->northAngle, c->latitude, c->longitude, c->year, c->month, c->day, c->hour,
                                         c->minute, c->second, static_cast<float>(c->timeZone));
        break;
    case IpcCommand::ShowMessage:
        if (const auto text = DecodeTextCommand(block)) target.ShowMessage(AnsiToWide(*text).c_str());
        break;
    case IpcCommand::SetProgress:
        if (const auto progress = DecodeSetProgress(block)) target.SetProgress(*progress);
        break;
    case IpcCommand::GetCameraLink:
        // The answer is a single byte at the answer offset: 1 when the camera link is on, 0
        // otherwise, for the host to read once the command is done.
        PutField<std::uint8_t>(block.data(), kAnswerOffset, target.GetCameraLink() ? 1 : 0);
        break;
    case IpcCommand::CommandList:
        // Each as if it had come alone; one that may not be listed is skipped.
        ForEachListedCommand(block, [&](std::span<std::uint8_t> command) {
            // Each listed command runs through this same switch with its own sub-span of the
            // buffer, so any answer it gives lands at the answer offset inside that listed
            // command. IsListable decides which codes may appear here.
            if (const auto listed = DecodeCommandCode(command); listed && IsListable(*listed)) Dispatch(command, target);
        });
        break;
    default:
        break;  // acknowledged without effect
    }
}

}  // namespace vl
