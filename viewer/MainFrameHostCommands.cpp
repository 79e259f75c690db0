// The host's commands: the vl::IVellicor operations, which the IPC command thread
// calls one per command of the stream. They hand the model to the renderer and
// never touch a window themselves: status and progress go to the GUI thread as
// frame messages, and scene preparation waits for the GUI thread where it must.
// A model sent after a shown one streams into a renderer of its own and replaces
// the shown renderer once prepared, as the viewer's Reload does. While a job of the
// window holds the renderer, a new scene, sun or camera of the host waits for the
// job's end (RendererJobs); the host has its answer at once.

#include "viewer/MainFrame.h"

#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"
#include "renderer/SunDateTime.h"
#include "viewer/IpcInterfaceApp.h"
#include "viewer/ModelParameters.h"
#include "viewer/ViewerSettings.h"

#include <wx/intl.h>

namespace vl {

// ---------------------------------------------------- scene preparation ----

struct MainFrame::PreparedModel {
    // The renderer the model was streamed into aside from the shown one; none when
    // the start-up (or Reload's) renderer took it, or when the host sent nothing
    // since its last model and the shown one is prepared again.
    std::unique_ptr<RaytraceImpl> renderer;
    ModelParameters stored;
    // The stored settings are in the renderer (set before its scene was finished).
    bool storedInRenderer = false;
    std::function<void()> showPresets;
};

namespace {

// The stored settings the renderer keeps: its sky, the tone map and the light factors.
void ApplyToRenderer(const ModelParameters& stored, RaytraceImpl& renderer) {
    MainFrame::ApplyBackground(static_cast<Background*>(renderer.background.get()), stored.background);
    if (stored.brightness) {
        renderer.brightness = stored.brightness->brightness;
        renderer.contrast = stored.brightness->contrast;
    }
    if (stored.gamma) {
        renderer.gamma = *stored.gamma;
        // A shown image takes the new gamma at once.
        if (renderer.renderState == RenderState::Idle) renderer.ToneMap(1);
    }
    if (stored.lightFactors) {
        renderer.sunFactor = stored.lightFactors->sun;
        renderer.ambientFactor = stored.lightFactors->ambient;
        renderer.pointFactor = stored.lightFactors->point;
        renderer.lemFactor = stored.lightFactors->lem;
        renderer.useSkyColorForAmbient = stored.lightFactors->useSkyColorForAmbient ? 1 : 0;
    }
}

// A new model's settings go in before its scene is finished, as the environment is set up then.
void FinishModelScene(const ModelParameters& stored, RaytraceImpl& renderer) {
    renderer.BeginScenePreparation();
    ApplyToRenderer(stored, renderer);
    renderer.FinishScene(nullptr);
}

}  // namespace

RaytraceImpl* MainFrame::IntakeRenderer() {
    if (incoming_) return incoming_.get();
    if (renderer_ && !renderer_->ScenePrepared()) return renderer_.get();
    // The shown model's scene is finished; the new one is built beside it, and the
    // view and the jobs go on with the shown one until it is prepared.
    CallOnGuiThreadAndWait([this] { incoming_ = MakeRenderer(AntialiasPreference()); });
    return incoming_.get();
}

void MainFrame::PrepareRendering() {
    ShowMessage(wxGetTranslation("Processing objects...").wc_str());
    auto model = std::make_shared<PreparedModel>();
    // The host answers the viewer's questions only while it waits for this command:
    // what the model keeps is read now, even when a job makes the model wait.
    model->stored = LoadModelParameters([this](const char* name) -> std::optional<ParameterBytes> {
        // A closing frame asks the host nothing more.
        if (closing_ || closeRequested_) return std::nullopt;
        return ipc_->LoadParameter(name);
    });
    if (panels_.readPresets) model->showPresets = panels_.readPresets();
    // A model streamed aside is finished at once: it concerns no job.
    model->renderer = std::move(incoming_);
    if (model->renderer) {
        FinishModelScene(model->stored, *model->renderer);
        model->storedInRenderer = true;
    }
    // While a job holds the renderer the host has its answer at once; the model
    // replaces the shown one once the job has ended.
    const bool now = jobs_.Run(HostChange::Scene, [this, model] { ShowModel(*model); });
    if (now) return;
    const std::optional<RendererJob> job = jobs_.Current();
    // A job that has ended since makes what it kept at once: nothing to say.
    if (!job) return;
    ShowMessage(KeptSceneMessage(*job).wc_str());
    // What it makes for the model replaced would be thrown away (light maps): it stops.
    if (KindOf(*job).stoppedByNewModel)
        CallAfter([this, kind = *job] {
            if (jobs_.Running(kind)) runner_->Cancel();
        });
}

void MainFrame::ShowModel(PreparedModel& model) {
    // The first model (or Reload's) went into the renderer itself.
    if (!model.renderer && renderer_ && !renderer_->ScenePrepared()) {
        FinishModelScene(model.stored, *renderer_);
        model.storedInRenderer = true;
    }
    CallOnGuiThreadAndWait([this, &model] { ShowPreparedModel(model); });
}

void MainFrame::ShowPreparedModel(PreparedModel& model) {
    if (!renderer_ || closing_) return;
    if (model.renderer) {
        // As Reload: the picture on show stays until the new renderer has one.
        ResetNavigation();
        HoldPicture();
        DestroyRenderer();
        InstallRenderer(std::move(model.renderer));
        mainPassSeconds_ = 0.0;
        antialiasPassSeconds_ = 0.0;
    } else {
        // The model again: nothing renders while its stored settings are set.
        renderer_->StopRendering();
    }
    if (!model.storedInRenderer) ApplyToRenderer(model.stored, *renderer_);
    if (model.stored.eyeHeight) eyeHeight_ = *model.stored.eyeHeight;
    if (model.stored.lightMapMeshSize) lightMapMeshSize_ = *model.stored.lightMapMeshSize;
    HoldPicture();
    // An empty model shows empty: nothing of the one before stays.
    if (renderer_->scene.triangleTotal == 0) picture_.Destroy();
    // Not drawn until the host's next camera.
    renderedForHost_ = false;
    sceneTriangles_ = renderer_->scene.triangleTotal;
    sceneMaterials_ = static_cast<int>(renderer_->scene.materials.size());
    // Sizes the window took before the scene was ready (a window manager's
    // placement) did not reach the renderer.
    FitRendererToView();
    if (model.showPresets) model.showPresets();
    if (panels_.refreshLighting) panels_.refreshLighting();
    cameraLinked_ = ReadStoredBool("/Defaults/CameraLink", false);
    UpdateStatusBar();
    UpdateWindowUI();
    ShowMessage(L"");
    EnableWindows(true);
}

void MainFrame::DoRendering(const float eye[3], const float direction[3], const float up[3], float fieldOfView,
                            const float vector[3], bool showProgress) {
    // While a job holds the renderer the camera waits for its end: a job's frames are its own.
    const CameraSnapshot camera = MakeCameraSnapshot(eye, direction, up, fieldOfView, vector);
    jobs_.Run(HostChange::Camera, [this, camera, showProgress] {
        renderer_->RequestRender(camera.eye, camera.viewDirection, camera.up, camera.fieldOfView, camera.pivot,
                                 RenderMode::Interactive, showProgress ? 1 : 0);
        renderedForHost_ = true;
    });
}

int MainFrame::AppendMaterial(const float ambient[3], const float diffuse[3], const float specular[3],
                              float diffuseFactor, float specularExponent, float reflectance, int reflectionBlur,
                              float refractionIndex, int refractionBlur, float opacity, bool hasTexture,
                              const char* texturePath, float bumpDepth) {
    RaytraceImpl* renderer = IntakeRenderer();
    if (!renderer) return -1;
    return renderer->AppendMaterial(ambient, diffuse, specular, diffuseFactor, specularExponent, reflectance,
                                    reflectionBlur, refractionIndex, refractionBlur, opacity, hasTexture ? 1 : 0,
                                    texturePath, bumpDepth);
}

void MainFrame::AppendPointLight(const float color[3], const float position[3]) {
    if (RaytraceImpl* renderer = IntakeRenderer()) renderer->AppendPointLight(color, position);
}

void MainFrame::AppendSpotLight(const float color[3], const float position[3], const float direction[3],
                                float innerAngle, float outerAngle) {
    if (RaytraceImpl* renderer = IntakeRenderer())
        renderer->AppendSpotLight(color, position, direction, innerAngle, outerAngle);
}

void MainFrame::AppendDirectionalLight(const float color[3], const float direction[3]) {
    if (RaytraceImpl* renderer = IntakeRenderer()) renderer->AppendDirectionalLight(color, direction);
}

void MainFrame::AppendLEMLight(const float color[3], int triangleCount, const float* corners) {
    if (RaytraceImpl* renderer = IntakeRenderer()) renderer->AppendLEMLight(color, triangleCount, corners);
}

void MainFrame::AppendFaces(int vertexCount, const float* vertices, int triangleCount, const int* triangles) {
    if (RaytraceImpl* renderer = IntakeRenderer())
        renderer->AppendFaces(vertexCount, vertices, triangleCount, triangles);
}

void MainFrame::SetModelName(const wchar_t* name) {
    std::lock_guard guard(textLock_);
    modelName_ = name ? name : L"";
}

void MainFrame::StartBillboard() {
    if (RaytraceImpl* renderer = IntakeRenderer()) renderer->StartBillboard();
}

void MainFrame::EndBillboard(const float pivot[3], const float direction[3]) {
    if (RaytraceImpl* renderer = IntakeRenderer()) renderer->EndBillboard(pivot, direction);
}

void MainFrame::StartStaticMesh() {
    if (RaytraceImpl* renderer = IntakeRenderer()) renderer->StartStaticMesh();
}

void MainFrame::EndStaticMesh() {
    if (RaytraceImpl* renderer = IntakeRenderer()) renderer->scene.EndStaticMesh();
}

void MainFrame::ShowMessage(const wchar_t* text) {
    {
        std::lock_guard guard(textLock_);
        statusText_ = text ? text : L"";
    }
    PostFrameMessage(FrameMessage::RefreshStatus);
    CallAfter([this] { UpdateWindowUI(); });
}

void MainFrame::SetProgress(float progress) {
    progress_ = progress;
    PostFrameMessage(FrameMessage::RefreshStatus);
    CallAfter([this] { UpdateWindowUI(); });
}

bool MainFrame::GetCameraLink() {
    // A capture's view is the capture's: the host does not follow it.
    return cameraLinked_ && !Capturing();
}

void MainFrame::SetBackgroundSettings(float northAngle, float latitude, float longitude, int year, int month,
                                      int day, int hour, int minute, int second, float timeZone) {
    const double julianDate = JulianDayFromDate(year, month, day, hour + minute / 60.0 + second / 3600.0, longitude);
    const auto apply = [northAngle, latitude, longitude, julianDate, timeZone](Background* sky) {
        if (!sky) return;
        sky->northAngle = northAngle;
        sky->latitude = latitude;
        sky->longitude = longitude;
        sky->julianDate = julianDate;
        sky->backgroundDirty = 1;
        sky->timeZone = timeZone;
    };
    // With a model that streams in aside, the sun is that model's: no job concerns it.
    if (incoming_) {
        apply(static_cast<Background*>(incoming_->background.get()));
        return;
    }
    jobs_.Run(HostChange::Sun, [this, apply] { apply(sky_); });
}

wxString MainFrame::KeptSceneMessage(RendererJob job) {
    return wxGetTranslation(KindOf(job).keptModelText);
}

}  // namespace vl
