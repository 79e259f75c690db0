// The host's commands: the vl::IVellicor operations, which the IPC command thread
// calls one per command of the stream. They hand the model to the renderer and
// never touch a window themselves: status and progress go to the GUI thread as
// frame messages, and scene preparation waits for the GUI thread where it must.
// While a job of the window holds the renderer, a new scene, sun or camera of the
// host waits for the job's end (RendererJobs); the host has its answer at once.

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

void MainFrame::PrepareRendering() {
    // While a job holds the renderer the host has its answer at once, and is asked
    // to send the model again once the job has ended: it then answers the viewer's
    // questions and waits for the scene as it does for any model.
    const bool now = jobs_.Run(HostChange::Scene, [this] { PrepareScene(); }, [this] {
        if (ipc_) ipc_->PostReload();
    });
    if (!now) ShowMessage(KeptSceneMessage().wc_str());
}

void MainFrame::PrepareScene() {
    ShowMessage(wxGetTranslation("Processing objects...").wc_str());
    RaytraceImpl& renderer = *renderer_;
    // A host may export again while the last frame still renders.
    renderer.BeginScenePreparation();

    const ModelParameters stored = LoadModelParameters([this](const char* name) -> std::optional<ParameterBytes> {
        // A closing frame asks the host nothing more.
        if (closing_) return std::nullopt;
        return ipc_->LoadParameter(name);
    });
    ApplyBackground(stored.background);
    if (stored.brightness) {
        renderer.brightness = stored.brightness->brightness;
        renderer.contrast = stored.brightness->contrast;
    }
    if (stored.gamma) {
        renderer.gamma = *stored.gamma;
        // A shown image takes the new gamma at once.
        if (renderer.renderState == RenderState::Idle) renderer.ToneMap(1);
    }
    if (stored.eyeHeight) eyeHeight_ = *stored.eyeHeight;
    if (stored.lightFactors) {
        renderer.sunFactor = stored.lightFactors->sun;
        renderer.ambientFactor = stored.lightFactors->ambient;
        renderer.pointFactor = stored.lightFactors->point;
        renderer.lemFactor = stored.lightFactors->lem;
        renderer.useSkyColorForAmbient = stored.lightFactors->useSkyColorForAmbient ? 1 : 0;
    }
    if (stored.lightMapMeshSize) lightMapMeshSize_ = *stored.lightMapMeshSize;
    PostFrameMessage(FrameMessage::RefreshStatus);

    renderer.FinishScene(nullptr);
    sceneTriangles_ = renderer.scene.triangleTotal;
    sceneMaterials_ = static_cast<int>(renderer.scene.materials.size());
    renderedForHost_ = false;

    if (panels_.reloadPresets) panels_.reloadPresets();
    CallOnGuiThreadAndWait([this] {
        // Sizes the window took before the scene was ready (a window manager's
        // placement) did not reach the renderer.
        FitRendererToView();
        if (panels_.refreshLighting) panels_.refreshLighting();
        cameraLinked_ = ReadStoredBool("/Defaults/CameraLink", false);
        UpdateWindowUI();
        ShowMessage(L"");
        EnableWindows(true);
    });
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
    return renderer_->AppendMaterial(ambient, diffuse, specular, diffuseFactor, specularExponent, reflectance,
                                     reflectionBlur, refractionIndex, refractionBlur, opacity,
                                     hasTexture ? 1 : 0, texturePath, bumpDepth);
}

void MainFrame::AppendPointLight(const float color[3], const float position[3]) {
    renderer_->AppendPointLight(color, position);
}

void MainFrame::AppendSpotLight(const float color[3], const float position[3], const float direction[3],
                                float innerAngle, float outerAngle) {
    renderer_->AppendSpotLight(color, position, direction, innerAngle, outerAngle);
}

void MainFrame::AppendDirectionalLight(const float color[3], const float direction[3]) {
    renderer_->AppendDirectionalLight(color, direction);
}

void MainFrame::AppendLEMLight(const float color[3], int triangleCount, const float* corners) {
    renderer_->AppendLEMLight(color, triangleCount, corners);
}

void MainFrame::AppendFaces(int vertexCount, const float* vertices, int triangleCount, const int* triangles) {
    renderer_->AppendFaces(vertexCount, vertices, triangleCount, triangles);
}

void MainFrame::SetModelName(const wchar_t* name) {
    std::lock_guard guard(textLock_);
    modelName_ = name ? name : L"";
}

void MainFrame::StartBillboard() {
    renderer_->StartBillboard();
}

void MainFrame::EndBillboard(const float pivot[3], const float direction[3]) {
    renderer_->EndBillboard(pivot, direction);
}

void MainFrame::StartStaticMesh() {
    renderer_->StartStaticMesh();
}

void MainFrame::EndStaticMesh() {
    renderer_->scene.EndStaticMesh();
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
    return cameraLinked_;
}

void MainFrame::SetBackgroundSettings(float northAngle, float latitude, float longitude, int year, int month,
                                      int day, int hour, int minute, int second, float timeZone) {
    if (!sky_) return;
    const double julianDate = JulianDayFromDate(year, month, day, hour + minute / 60.0 + second / 3600.0, longitude);
    jobs_.Run(HostChange::Sun, [this, northAngle, latitude, longitude, julianDate, timeZone] {
        if (!sky_) return;
        sky_->northAngle = northAngle;
        sky_->latitude = latitude;
        sky_->longitude = longitude;
        sky_->julianDate = julianDate;
        sky_->backgroundDirty = 1;
        sky_->timeZone = timeZone;
    });
}

wxString MainFrame::KeptSceneMessage() const {
    switch (jobs_.Current().value_or(RendererJob::Playback)) {
        case RendererJob::Capture: return _("The updated model is shown once the image is saved.");
        case RendererJob::Movie: return _("The updated model is shown once the movie is finished.");
        case RendererJob::LightMaps: return _("The updated model is shown once the light maps are baked.");
        case RendererJob::Playback: break;
    }
    return _("The updated model is shown once the animation has ended.");
}

}  // namespace vl
