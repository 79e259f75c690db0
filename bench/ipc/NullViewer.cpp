// The viewer's server with a command interface that does nothing, for measuring
// the IPC alone. Started by the client as the viewer is: "-h<channel> -p<host pid>".

#include "bench/ipc/ViewerMain.h"

namespace {

// Every command returns at once and keeps nothing, so a stream's time is the client sending and
// the server receiving and dispatching, not any rendering.
class NullVellicor final : public vl::IVellicor {
public:
    void PrepareRendering() override {}
    void DoRendering(const float*, const float*, const float*, float, const float*, bool) override {}
    int AppendMaterial(const float*, const float*, const float*, float, float, float, int, float, int, float, bool,
                       const char*, float) override {
        // Every material gets 0 back as its id.
        return 0;
    }
    void AppendPointLight(const float*, const float*) override {}
    void AppendSpotLight(const float*, const float*, const float*, float, float) override {}
    void AppendDirectionalLight(const float*, const float*) override {}
    void AppendLEMLight(const float*, int, const float*) override {}
    void AppendFaces(int, const float*, int, const int*) override {}
    void SetModelName(const wchar_t*) override {}
    void StartBillboard() override {}
    void EndBillboard(const float*, const float*) override {}
    void StartStaticMesh() override {}
    void EndStaticMesh() override {}
    void SetBackgroundSettings(float, float, float, int, int, int, int, int, int, float) override {}
    void ShowMessage(const wchar_t*) override {}
    void SetProgress(float) override {}
    // The camera is reported as never linked.
    bool GetCameraLink() override { return false; }
};

}  // namespace

// The target must outlive ServeUntilClosed, which returns 2 for a wrong argument count, 1 if the
// server cannot open, and 0 once the client has asked it to close.
int main(int argc, char** argv) {
    NullVellicor target;
    return vl::bench::ServeUntilClosed(target, argc, argv);
}
