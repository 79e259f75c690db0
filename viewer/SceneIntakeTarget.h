/*
 * Adapts the IVellicor command interface to a RenderScene held by reference. The append, billboard
 * and static-mesh calls go to the scene unchanged. Rendering, model name, background, message and
 * progress calls do nothing, and the camera link is reported as off.
 */
#pragma once
// The viewer's commands straight into a scene's intake (materials, lights, faces,
// billboards, static meshes), with no window and no rendering: the command
// interface of the intake fuzz target (tests/renderer/fuzz) and of the streaming
// benchmark's viewer (bench/extension). VLApp's own is the main frame.

#include "renderer/RenderScene.h"
#include "viewer/IpcInterfaceApp.h"

namespace vl {

class SceneIntakeTarget final : public IVellicor {
public:
    explicit SceneIntakeTarget(RenderScene& scene) : scene_(scene) {}
    void PrepareRendering() override {}
    void DoRendering(const float*, const float*, const float*, float, const float*, bool) override {}
    int AppendMaterial(const float a[3], const float d[3], const float s[3], float diffuseFactor, float exponent,
                       float reflectance, int reflectionBlur, float ior, int refractionBlur, float opacity,
                       bool hasTexture, const char* path, float bump) override {
        // The interface's bool texture flag becomes the 1 or 0 the scene's AppendMaterial takes,
        // and the index it returns goes back to the caller.
        return scene_.AppendMaterial(a, d, s, diffuseFactor, exponent, reflectance, reflectionBlur, ior,
                                     refractionBlur, opacity, hasTexture ? 1 : 0, path, bump);
    }
    void AppendPointLight(const float c[3], const float p[3]) override { scene_.AppendPointLight(c, p); }
    void AppendSpotLight(const float c[3], const float p[3], const float d[3], float inner, float outer) override {
        scene_.AppendSpotLight(c, p, d, inner, outer);
    }
    void AppendDirectionalLight(const float c[3], const float d[3]) override { scene_.AppendDirectionalLight(c, d); }
    void AppendLEMLight(const float c[3], int count, const float* corners) override {
        scene_.AppendLEMLight(c, count, corners);
    }
    void AppendFaces(int n, const float* vertices, int m, const int* triangles) override {
        scene_.AppendFaces(n, vertices, m, triangles);
    }
    void SetModelName(const wchar_t*) override {}
    // Start and End go to the scene as they come, with no check here, so any rule about their
    // pairing is the scene's.
    void StartBillboard() override { scene_.StartBillboard(); }
    void EndBillboard(const float p[3], const float d[3]) override { scene_.EndBillboard(p, d); }
    void StartStaticMesh() override { scene_.StartStaticMesh(); }
    void EndStaticMesh() override { scene_.EndStaticMesh(); }
    void SetBackgroundSettings(float, float, float, int, int, int, int, int, int, float) override {}
    void ShowMessage(const wchar_t*) override {}
    void SetProgress(float) override {}
    bool GetCameraLink() override { return false; }

private:
    // Not owned: the target must not outlive the scene given to its constructor.
    RenderScene& scene_;
};

}  // namespace vl
