#include "renderer/RenderScene.h"

#include "renderer/ImageFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace vl {
namespace {

// One line on the viewer's standard error (the terminal it runs from, the demo's):
// the material goes on with its colour, as the model's other textures do.
void ReportUnreadTexture(const char* path, ImageRefusal refusal) {
    // The name comes from the host: control characters are shown, not sent to the terminal.
    std::string shown;
    for (const char* c = path; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += *c;
        }
    }
    const std::string_view why = RefusalText(refusal);
    std::fprintf(stderr, "VLApp: the texture %s could not be read: %.*s; its material shows its colour\n",
                 shown.c_str(), static_cast<int>(why.size()), why.data());
}

bool Finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Unit copy of v into out; false for a zero or non-finite vector.
bool Unit(const float v[3], Float3& out) {
    if (!Finite3(v)) return false;
    const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    if (!(length > 0.0)) return false;
    for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(v[k] / length);
    return true;
}

Float3 Copy3(const float v[3]) { return {v[0], v[1], v[2]}; }

void ReportEmbreeError(void*, RTCError code, const char* message) {
    std::fprintf(stderr, "Embree error %d: %s\n", static_cast<int>(code), message ? message : "");
}

}  // namespace

RenderScene::RenderScene() { Init(); }

RenderScene::~RenderScene() { Exit(); }

void RenderScene::Init() {
    if (device_ == nullptr) {
        path_ = ActiveVectorPath();
        device_ = rtcNewDevice(EmbreeDeviceConfig(path_));
        if (device_ != nullptr) {
            rtcSetDeviceErrorFunction(device_, ReportEmbreeError, nullptr);
            // Without filters every translucent surface would cast a full shadow.
            if (rtcGetDeviceProperty(device_, RTC_DEVICE_PROPERTY_FILTER_FUNCTION_SUPPORTED) == 0)
                std::fprintf(stderr, "Embree was built without filter functions: glass casts full shadows.\n");
            // Sixteen rays at once pay only where Embree traverses them together; an
            // Embree that would split them keeps the whole scene on eight.
            if (path_ == VectorPath::Avx512 &&
                rtcGetDeviceProperty(device_, RTC_DEVICE_PROPERTY_NATIVE_RAY16_SUPPORTED) == 0)
                path_ = VectorPath::Avx2;
        }
    }
    Clear();
    lemInLightMaps = 0;
}

void RenderScene::Exit() {
    Clear();
    if (device_ != nullptr) {
        rtcReleaseDevice(device_);
        device_ = nullptr;
    }
}

void RenderScene::ReleaseEmbreeScene() {
    if (embreeScene != nullptr) {
        rtcReleaseScene(embreeScene);
        embreeScene = nullptr;
    }
}

void RenderScene::Clear() {
    std::unique_lock lock(commitLock_);
    committing = true;
    sealed_ = false;
    currentMesh.reset();
    // A mesh still used elsewhere keeps its own reference to the Embree scene and
    // takes its geometry out of it when it goes.
    meshes.clear();
    ReleaseEmbreeScene();
    lights.clear();
    lemLights.clear();
    materials.clear();
    lightMapTextures.clear();
}

void RenderScene::ClearLightMaps() {
    for (const auto& mesh : meshes) {
        mesh->lightMapUVs.Free();
        mesh->lightMapColors.Free();
    }
    lightMapTextures.clear();
}

void RenderScene::ComputeBoundingBox() {
    float box[6];
    for (int k = 0; k < 3; ++k) {
        box[k] = std::numeric_limits<float>::max();
        box[k + 3] = std::numeric_limits<float>::lowest();
    }
    for (const auto& mesh : meshes) {
        const auto& intake = mesh->vertexIntake;
        for (std::size_t i = 0; i + kFloatsPerVertex <= intake.size(); i += kFloatsPerVertex) {
            for (int k = 0; k < 3; ++k) {
                box[k] = std::min(box[k], intake[i + k]);
                box[k + 3] = std::max(box[k + 3], intake[i + k]);
            }
        }
    }
    for (int k = 0; k < 6; ++k) boundingBox[k] = box[k];
}

void RenderScene::Rebuild() {
    std::unique_lock lock(commitLock_);
    committing = true;
    sealed_ = true;
    currentMesh.reset();
    ReleaseEmbreeScene();
    if (device_ != nullptr) {
        embreeScene = rtcNewScene(device_);
        if (embreeScene != nullptr) {
            // Billboards change every frame; the rest is built once and kept.
            rtcSetSceneFlags(embreeScene, RTC_SCENE_FLAG_DYNAMIC);
            // No spatial splits: a split triangle would meet a filter twice.
            rtcSetSceneBuildQuality(embreeScene, RTC_BUILD_QUALITY_MEDIUM);
        }
    }
    triangleTotal = 0;
    // The per-triangle work of the meshes is independent; the Embree part is not.
    BuildMeshArrays();
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        meshes[i]->AddToScene(embreeScene, *this, static_cast<unsigned>(i));
        triangleTotal += meshes[i]->triangleCount;
    }
    // Committed here as well, so the scene answers queries before the first frame.
    if (embreeScene != nullptr) rtcCommitScene(embreeScene);
    committing = false;
}

void RenderScene::BuildMeshArrays() {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < meshes.size(); i = next++) meshes[i]->BuildArrays(*this);
    };
    const std::size_t helpers =
        std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), meshes.size(), std::size_t{32}});
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < helpers; ++k) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer helpers; this thread does the rest
        }
    }
    work();
    for (std::thread& thread : threads) thread.join();
}

void RenderScene::CommitFrame(const float viewDirection[3], float footprintScale) {
    std::unique_lock lock(commitLock_);
    committing = true;
    footprintScale_ = std::isfinite(footprintScale) && footprintScale > 0.0f ? footprintScale : 0.0f;
    if (embreeScene != nullptr) {
        if (Finite3(viewDirection))
            for (const auto& mesh : meshes) mesh->UpdateForCamera(viewDirection);
        // Record 0 is the sun, brought up to date for this frame before the commit.
        if (!lights.empty() && lights[0].kind == LightKind::Directional) {
            const float sunTravel[3] = {lights[0].direction[0], lights[0].direction[1], lights[0].direction[2]};
            if (Finite3(sunTravel))
                for (const auto& mesh : meshes) mesh->UpdateForSun(sunTravel);
        }
        rtcCommitScene(embreeScene);
    }
    committing = false;
}

int RenderScene::AppendMaterial(const float ambient[3], const float diffuse[3], const float specular[3],
                                float diffuseFactor, float specularExponent, float reflectance,
                                int reflectionBlur, float refractionIndex, int refractionBlur, float opacity,
                                std::uint8_t hasTexture, const char* texturePath, float bumpDepth) {
    // Shading reads the list without a lock once the scene is built; and the packed
    // material word has 16 bits per side.
    if (sealed_ || materials.size() > 0xFFFF) return -1;
    RenderMaterial material;
    material.ambientColor = Copy3(ambient);
    material.diffuseColor = Copy3(diffuse);
    material.specularColor = Copy3(specular);
    material.diffuseFactor = diffuseFactor;
    material.specularExponent = specularExponent;
    material.reflectance = reflectance;
    material.reflectionBlur = static_cast<float>(reflectionBlur);
    material.refractionIndex = refractionIndex;
    material.refractionBlur = static_cast<float>(refractionBlur);
    material.opacity = opacity;
    material.bumpDepth = bumpDepth;
    if (hasTexture != 0 && texturePath != nullptr && texturePath[0] != '\0') {
        ImageRefusal refusal = ImageRefusal::None;
        if (LoadTexture(texturePath, material.texture, &refusal)) {
            material.hasTexture = 1;
            material.texture.path = texturePath;
        } else {
            ReportUnreadTexture(texturePath, refusal);
        }
    }
    materials.push_back(std::move(material));
    return static_cast<int>(materials.size()) - 1;
}

void RenderScene::AppendPointLight(const float color[3], const float position[3]) {
    if (sealed_ || !Finite3(color) || !Finite3(position)) return;
    RenderLight light;
    light.kind = LightKind::Point;
    light.color = Copy3(color);
    light.position = Copy3(position);
    lights.push_back(light);
}

void RenderScene::AppendSpotLight(const float color[3], const float position[3], const float direction[3],
                                  float innerAngle, float outerAngle) {
    RenderLight light;
    // The importer sends the cone axis unscaled; shading needs it unit.
    if (sealed_ || !Finite3(color) || !Finite3(position) || !Unit(direction, light.direction) ||
        !std::isfinite(innerAngle) || !std::isfinite(outerAngle))
        return;
    light.kind = LightKind::Spot;
    light.color = Copy3(color);
    light.position = Copy3(position);
    light.innerAngle = innerAngle;
    light.outerAngle = outerAngle;
    light.innerCos = std::cos(innerAngle);
    light.outerCos = std::cos(outerAngle);
    lights.push_back(light);
}

void RenderScene::AppendDirectionalLight(const float color[3], const float direction[3]) {
    RenderLight light;
    if (sealed_ || !Finite3(color) || !Unit(direction, light.direction)) return;
    light.kind = LightKind::Directional;
    light.color = Copy3(color);
    lights.push_back(light);
}

void RenderScene::AppendLEMLight(const float color[3], int triangleCount, const float* corners) {
    if (sealed_ || !Finite3(color) || triangleCount < 0 || (triangleCount > 0 && corners == nullptr)) return;
    RenderLEMLight light;
    light.color = Copy3(color);
    light.corners.reserve(3 * static_cast<std::size_t>(triangleCount));
    light.faceNormals.reserve(static_cast<std::size_t>(triangleCount));
    for (int t = 0; t < triangleCount; ++t) {
        const float* p = corners + 9 * static_cast<std::size_t>(t);
        if (!Finite3(p) || !Finite3(p + 3) || !Finite3(p + 6)) continue;
        const float e1[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
        const float e2[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        Float3 normal;
        if (!Unit(n, normal)) continue;  // no area, no light, no NaN normal
        light.corners.push_back(Copy3(p));
        light.corners.push_back(Copy3(p + 3));
        light.corners.push_back(Copy3(p + 6));
        light.faceNormals.push_back(normal);
    }
    lemLights.push_back(std::move(light));
}

void RenderScene::AppendFaces(int vertexCount, const float* vertices, int triangleCount,
                              const std::int32_t* triangles) {
    // Faces belong to an open mesh; without one they have nowhere to go.
    if (sealed_ || !currentMesh) return;
    currentMesh->AppendFaces(vertexCount, vertices, triangleCount, triangles);
}

void RenderScene::StartBillboard() {
    if (sealed_) return;
    currentMesh = std::allocate_shared<Billboard>(MeshAllocator<Billboard>());
    meshes.push_back(currentMesh);
}

void RenderScene::StartStaticMesh() {
    if (sealed_) return;
    currentMesh = std::allocate_shared<StaticMesh>(MeshAllocator<StaticMesh>());
    meshes.push_back(currentMesh);
}

void RenderScene::EndBillboard(const float pivot[3], const float facing[3]) {
    auto* billboard = dynamic_cast<Billboard*>(currentMesh.get());
    if (billboard == nullptr || pivot == nullptr || facing == nullptr) return;
    billboard->SetFacing(pivot, facing);
    currentMesh.reset();
}

void RenderScene::EndStaticMesh() {
    if (dynamic_cast<StaticMesh*>(currentMesh.get()) != nullptr) currentMesh.reset();
}

}  // namespace vl
