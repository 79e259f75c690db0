// libFuzzer target: command blocks through the viewer's dispatch into the real scene
// intake (materials, lights, faces, billboards, static meshes), then the scene is
// finished as the viewer finishes it. The input is a series of [length: 2 bytes]
// [block] records, each one command as the host would write it.

#include "viewer/SceneIntakeTarget.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One Embree device for the whole run: Clear keeps it.
    static vl::RenderScene* scene = [] {
        auto* s = new vl::RenderScene;
        s->Init();
        return s;
    }();
    scene->Clear();
    vl::SceneIntakeTarget target(*scene);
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
