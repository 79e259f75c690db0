// libFuzzer target: arbitrary command blocks through the viewer's dispatch, and
// through every command reader whatever the block's code. The target reads
// everything it is handed, so a pointer or count that escaped the checks shows up
// under the address sanitizer.

#include "common/IpcCommand.h"
#include "viewer/IpcInterfaceApp.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// Where the sum of what was read ends up, so the reads are not optimised away.
volatile std::size_t published;

class TouchingTarget final : public vl::IVellicor {
public:
    void PrepareRendering() override {}
    void DoRendering(const float eye[3], const float direction[3], const float up[3], float fov, const float vector[3],
                     bool) override {
        Touch(eye, 3), Touch(direction, 3), Touch(up, 3), Touch(&fov, 1), Touch(vector, 3);
    }
    int AppendMaterial(const float a[3], const float d[3], const float s[3], float, float, float, int, float, int,
                       float, bool, const char* path, float) override {
        Touch(a, 3), Touch(d, 3), Touch(s, 3);
        sink += std::strlen(path);
        return 0;
    }
    void AppendPointLight(const float c[3], const float p[3]) override { Touch(c, 3), Touch(p, 3); }
    void AppendSpotLight(const float c[3], const float p[3], const float d[3], float, float) override {
        Touch(c, 3), Touch(p, 3), Touch(d, 3);
    }
    void AppendDirectionalLight(const float c[3], const float d[3]) override { Touch(c, 3), Touch(d, 3); }
    void AppendLEMLight(const float c[3], int count, const float* corners) override {
        Touch(c, 3), Touch(corners, 9 * static_cast<std::size_t>(count));
    }
    void AppendFaces(int n, const float* vertices, int m, const int* triangles) override {
        Touch(vertices, 10 * static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < 4 * static_cast<std::size_t>(m); ++i) sink += static_cast<unsigned>(triangles[i]);
    }
    void SetModelName(const wchar_t* name) override { sink += std::wcslen(name); }
    void StartBillboard() override {}
    void EndBillboard(const float p[3], const float d[3]) override { Touch(p, 3), Touch(d, 3); }
    void StartStaticMesh() override {}
    void EndStaticMesh() override {}
    void SetBackgroundSettings(float, float, float, int, int, int, int, int, int, float) override {}
    void ShowMessage(const wchar_t* text) override { sink += std::wcslen(text); }
    void SetProgress(float) override {}
    bool GetCameraLink() override { return true; }

    std::size_t sink = 0;

private:
    void Touch(const float* v, std::size_t n) {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t b;
            std::memcpy(&b, v + i, 4);
            bits ^= b;
        }
        sink += bits;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the input's size, so any read past the block is caught.
    std::vector<std::uint8_t> block(data, data + size);
    TouchingTarget target;
    vl::IpcInterfaceApp::Dispatch(block, target);
    if (const auto c = vl::DecodeAppendFaces(block))
        target.AppendFaces(c->vertexCount, c->vertices, c->triangleCount, c->triangles);
    if (const auto c = vl::DecodeAppendLEMLight(block))
        target.AppendLEMLight(c->color, c->triangleCount, c->corners);
    if (const auto c = vl::DecodeAppendMaterial(block)) target.sink += std::strlen(c->texturePath.data());
    if (const auto text = vl::DecodeTextCommand(block)) target.sink += std::strlen(text->data());
    published = target.sink;
    return 0;
}
