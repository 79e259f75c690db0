// The renderer's scene intake: each command of the streamed model goes to the scene.
#include "renderer/RaytraceImpl.h"

namespace vl {

// Passes every argument through unchanged and returns the scene's result, so the number a caller
// gets back for a material is the one RenderScene::AppendMaterial assigns; the wrapper adds no
// check, lock or state of its own.
int RaytraceImpl::AppendMaterial(const float ambient[3], const float diffuse[3], const float specular[3],
                                 float diffuseFactor, float specularExponent, float reflectance, int reflectionBlur,
                                 float refractionIndex, int refractionBlur, float opacity, std::uint8_t hasTexture,
                                 const char* texturePath, float bumpDepth) {
    return scene.AppendMaterial(ambient, diffuse, specular, diffuseFactor, specularExponent, reflectance,
                                reflectionBlur, refractionIndex, refractionBlur, opacity, hasTexture, texturePath,
                                bumpDepth);
}

void RaytraceImpl::AppendPointLight(const float color[3], const float position[3]) {
    scene.AppendPointLight(color, position);
}

void RaytraceImpl::AppendSpotLight(const float color[3], const float position[3], const float direction[3],
                                   float innerAngle, float outerAngle) {
    scene.AppendSpotLight(color, position, direction, innerAngle, outerAngle);
}

void RaytraceImpl::AppendDirectionalLight(const float color[3], const float direction[3]) {
    scene.AppendDirectionalLight(color, direction);
}

void RaytraceImpl::AppendLEMLight(const float color[3], int triangleCount, const float* corners) {
    scene.AppendLEMLight(color, triangleCount, corners);
}

// The vertex and index arrays go to the scene as given: no count or index is checked here, so
// whatever is accepted or dropped is decided by RenderScene::AppendFaces.
void RaytraceImpl::AppendFaces(int vertexCount, const float* vertices, int triangleCount,
                               const std::int32_t* triangles) {
    scene.AppendFaces(vertexCount, vertices, triangleCount, triangles);
}

// The mesh commands keep no state in the renderer; which mesh later AppendFaces calls feed, and
// how EndBillboard's pivot and facing apply, rest on the scene's own state.
void RaytraceImpl::StartBillboard() { scene.StartBillboard(); }

void RaytraceImpl::StartStaticMesh() { scene.StartStaticMesh(); }

void RaytraceImpl::EndBillboard(const float pivot[3], const float facing[3]) { scene.EndBillboard(pivot, facing); }

}  // namespace vl
