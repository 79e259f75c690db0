// The main frame's side of the presets panel: creating it, what the panel reaches
// through the frame, and the stored presets read during scene preparation.

#include "viewer/IpcInterfaceApp.h"
#include "viewer/MainFrame.h"
#include "viewer/PresetsPanel.h"
#include "viewer/PresetsParameter.h"
#include "viewer/RefusedDuringJob.h"

namespace vl {
namespace {

// Adapter that forwards each PresetsPanelHost call to the frame it holds by reference, so it is
// valid only while that frame lives; the frame keeps it in presetsHost_.
class FramePresetsPanelHost : public PresetsPanelHost {
public:
    explicit FramePresetsPanelHost(MainFrame& frame) : frame_(frame) {}

    RaytraceImpl* Renderer() override { return frame_.Renderer(); }
    Background* Sky() override { return frame_.Sky(); }
    void SavePresets(const PresetList& presets) override {
        // Without an IPC link the presets are not saved, and nothing reports that.
        if (IpcInterfaceApp* ipc = frame_.Ipc()) SavePresetsParameter(presets, *ipc);
    }
    void AskScenes(std::function<void(std::optional<std::vector<SceneRecord>>)> answered) override {
        // Both paths answer through the same wrapped callback, so the panel receives the reply the
        // same way; without IPC it is answered at once with nullopt.
        auto then = frame_.WhenAnswered<std::vector<SceneRecord>>(std::move(answered));
        if (IpcInterfaceApp* ipc = frame_.Ipc())
            ipc->AskScenes(std::move(then));
        else
            then(std::nullopt);
    }
    void PostDatetime(const HostDateTime& t) override {
        if (IpcInterfaceApp* ipc = frame_.Ipc())
            ipc->PostDatetimeUpdated(t.year, t.month, t.day, t.hour, t.minute, t.second);
    }
    bool CameraLinked() override { return frame_.CameraLinked(); }
    void SetCameraLinked(bool linked) override { frame_.SetCameraLinked(linked); }
    float EyeHeight() override { return frame_.EyeHeight(); }
    wxString ModelName() override { return wxString(frame_.ModelName()); }
    void UpdateFrameUI() override { frame_.UpdateWindowUI(); }
    JobLease LeaseRenderer(RendererJob job) override { return frame_.LeaseRenderer(job); }
    void StartJob(JobLease lease, Job job) override { frame_.Runner().Start(std::move(lease), std::move(job)); }
    // Unlike the overload above, this one lets the frame take the lease for the job kind and
    // reports whether the job started.
    bool StartJob(RendererJob kind, Job job) override { return frame_.StartJob(kind, std::move(job)); }
    void EndPlayback() override { frame_.Runner().EndPlayback(); }
    void TellAfterJob(const JobMessage& message) override { frame_.TellAfterJob(message); }

private:
    MainFrame& frame_;
};

}  // namespace

void MainFrame::CreatePresetsPanel() {
    presetsHost_ = std::make_shared<FramePresetsPanelHost>(*this);
    // The frame is the parent window; DestroyPresetsPanel deletes the panel and resets this
    // pointer.
    presetsPanel_ = new PresetsPanel(this, *presetsHost_);
    // Its tools are refused while a job holds the renderer, as the frame's are.
    presetsPanel_->PushEventHandler(new RefusedDuringJob([this] { return JobHoldsRenderer(); }, [this] { TellJobRefusal(); }));
    panels_.presets = presetsPanel_;
    panels_.recordCameraSample = [this] { presetsPanel_->RecordCameraSample(); };
    // Splits the work in two: the stored presets are read now, on the calling thread, and the
    // returned function later shows them on the panel. The result sits behind a shared_ptr so it
    // lives until that function runs.
    panels_.readPresets = [this]() -> std::function<void()> {
        // The host is asked on this (the command) thread; the list is a window's.
        auto read = std::make_shared<PresetsReadResult>();
        // While the frame is closing, or has no IPC link, the result stays default-constructed and
        // that is what gets shown.
        if (ipc_ && !closing_ && !closeRequested_) *read = LoadPresetsParameter(*ipc_);
        return [this, read] {
            // Checked again because the panel may have been destroyed between the read and this
            // call.
            if (presetsPanel_) presetsPanel_->ShowStoredPresets(std::move(*read));
        };
    };
}

void MainFrame::DestroyPresetsPanel() {
    // The panels_ entries are cleared only if they still point at this panel.
    if (panels_.presets == presetsPanel_) {
        panels_.presets = nullptr;
        panels_.readPresets = nullptr;
        panels_.recordCameraSample = nullptr;
    }
    // Passing true deletes the RefusedDuringJob handler pushed at creation, before the panel
    // itself is deleted.
    if (presetsPanel_) presetsPanel_->PopEventHandler(true);
    delete presetsPanel_;
    presetsPanel_ = nullptr;
}

}  // namespace vl
