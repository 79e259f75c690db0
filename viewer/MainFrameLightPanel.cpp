// The main frame's side of the lighting/image panel: creating it, what the panel
// reaches through the frame, and the light/image presets kept in the configuration.

#include "renderer/RaytraceImpl.h"
#include "viewer/IpcInterfaceApp.h"
#include "viewer/LightPanel.h"
#include "viewer/MainFrame.h"

#include <wx/config.h>

namespace vl {
namespace {

class FrameLightPanelHost : public LightPanelHost {
public:
    explicit FrameLightPanelHost(MainFrame& frame) : frame_(frame) {}

    RaytraceImpl* Renderer() override { return frame_.Renderer(); }
    void SaveParameter(const char* name, const ParameterBytes& bytes) override {
        if (IpcInterfaceApp* ipc = frame_.Ipc())
            ipc->SaveParameter(name, bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    void RenderFull() override {
        if (RaytraceImpl* renderer = frame_.Renderer()) renderer->Rerender(RenderMode::Full);
    }
    void DrawImage() override { frame_.DrawImage(); }
    std::vector<LightImagePreset>& Presets() override { return frame_.LightImagePresets(); }
    void UpdateFrameUI() override { frame_.UpdateWindowUI(); }
    bool BakingLightMaps() const override { return frame_.BakingLightMaps(); }

private:
    MainFrame& frame_;
};

}  // namespace

void MainFrame::CreateLightPanel() {
    LoadLightImagePresets();
    lightHost_ = std::make_shared<FrameLightPanelHost>(*this);
    lightPanel_ = new LightPanel(this, *lightHost_);
    panels_.lighting = lightPanel_;
    panels_.refreshLighting = [this] { lightPanel_->UpdateFromRenderer(); };
}

void MainFrame::DestroyLightPanel() {
    // Before the members it reaches through the frame go.
    if (panels_.lighting == lightPanel_) {
        panels_.lighting = nullptr;
        panels_.refreshLighting = nullptr;
    }
    delete lightPanel_;
    lightPanel_ = nullptr;
}

void MainFrame::LoadLightImagePresets() {
    lightImagePresets_ = ReadLightImagePresets(*wxConfigBase::Get());
}

void MainFrame::SaveLightImagePresets() {
    WriteLightImagePresets(*wxConfigBase::Get(), lightImagePresets_);
}

}  // namespace vl
