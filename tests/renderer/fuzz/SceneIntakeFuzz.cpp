// libFuzzer target: command blocks through the viewer's dispatch into the real scene
// intake (materials, lights, faces, billboards, static meshes), then the scene is
// finished as the viewer finishes it. The input is a series of [length: 2 bytes]
// [block] records, each one command as the host would write it.

#include "renderer/RenderScene.h"
#include "viewer/IpcInterfaceApp.h"

#include <cstdint>
#include <vector>

namespace {

class SceneTarget final : public vl::IVellicor {
public:
    explicit SceneTarget(vl::RenderScene& scene) : scene_(scene) {}
    void PrepareRendering() override {}
    void DoRendering(const float*, const float*, const float*, float, const float*, bool) override {}
    int AppendMaterial(const float a[3], const float d[3], const float s[3], float diffuseFactor, float exponent,
                       float reflectance, int reflectionBlur, float ior, int refractionBlur, float opacity,
                       bool hasTexture, const char* path, float bump) override {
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
    void StartBillboard() override { scene_.StartBillboard(); }
    void EndBillboard(const float p[3], const float d[3]) override { scene_.EndBillboard(p, d); }
    void StartStaticMesh() override { scene_.StartStaticMesh(); }
    void EndStaticMesh() override { scene_.EndStaticMesh(); }
    void SetBackgroundSettings(float, float, float, int, int, int, int, int, int, float) override {}
    void ShowMessage(const wchar_t*) override {}
    void SetProgress(float) override {}
    bool GetCameraLink() override { return false; }

private:
    vl::RenderScene& scene_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One Embree device for the whole run: Clear keeps it.
    static vl::RenderScene* scene = [] {
        auto* s = new vl::RenderScene;
        s->Init();
        return s;
    }();
    scene->Clear();
    SceneTarget target(*scene);
    while (size >= 2) {
        std::size_t length = data[0] | (data[1] << 8);
        data += 2, size -= 2;
        if (length > size) length = size;
        // Exactly the block's size, so a read past it is caught.
        std::vector<std::uint8_t> block(data, data + length);
        vl::IpcInterfaceApp::Dispatch(block, target);
        data += length, size -= length;
    }
    scene->ComputeBoundingBox();
    scene->Rebuild();
    const float view[3] = {0, 1, 0};
    scene->CommitFrame(view, 0.001f);
    return 0;
}
