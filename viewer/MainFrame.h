#pragma once
// The viewer's only top-level window: owns the renderer, the IPC server and its
// command thread, and runs the host's commands against them.
//
// Threads: the constructor, the handlers and the drawing run on the GUI thread; the
// vl::IVellicor operations run on the IPC command thread and the renderer's
// callbacks on its render thread. Those two never touch a window themselves: what
// they hand the GUI thread is posted (a FrameMessage, a queued call; the end of a
// pass is posted, and the GUI thread takes the picture from the renderer when it
// handles the post). The command thread alone waits for the GUI thread, where the
// order matters (CallOnGuiThreadAndWait), and gives up as the GUI thread begins to
// wait for it (close, Reload). The GUI thread waits on nobody who waits on it, and
// runs no events inside a wait: a stop of the renderer is a short join, so a close,
// a host command or a timer runs only between two handlers, never inside one.
// Close and Reload stop the command thread before the renderer goes.
// A model the host sends after a shown one is built in a renderer of its own and
// replaces the shown renderer once prepared, as Reload does. The window's long jobs
// run one at a time under the frame's job runner (JobRunner.h) and hold the
// renderer from their first question to their end (RendererJobs.h, handed over and
// taken back by RendererHandOver.h): what the host changes meanwhile waits for
// their end, and the windows refuse the user's commands (RefusedDuringJob.h). A
// close (the window manager's or the host's) cancels the job through the runner and
// the open dialogs and popup menus (ModalLoops.h), and ends the frame once they
// have let go.
//
// Files: MainFrame.cpp (windows, jobs, close, drawing), MainFrameHostCommands.cpp,
// MainFrameCapture.cpp, MainFrameLightMap.cpp, MainFrameNavigation.cpp,
// MainFrameMenuCommands.cpp, MainFrameDialogs.cpp, MainFrameExport.cpp,
// MainFrameLightPanel.cpp, MainFramePresetsPanel.cpp.

#include "common/IpcMessage.h"
#include "viewer/DialogKeyboard.h"
#include "viewer/IVellicor.h"
#include "viewer/JobRunner.h"
#include "viewer/LightImagePreset.h"
#include "viewer/NavigationStep.h"
#include "viewer/ModalLoops.h"
#include "viewer/RendererHandOver.h"
#include "viewer/RendererJobs.h"
#include "viewer/forms/_MainFrame.h"

#include <wx/font.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <vector>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace vl {

namespace platform {
class WindowManagerClose;
}
class Background;
class IpcInterfaceApp;
class LightPanel;
class LightPanelHost;
class EyeHeightPopUp;
class PresetsPanel;
class PresetsPanelHost;
struct LightMapRunResult;
class ProgressCancelDialog;
class RaytraceImpl;
struct BackgroundSetting;

// The fields of the frame's status bar, left to right.
namespace StatusField {
constexpr int kMessage = 0;    // the host's and the renderer's status text
constexpr int kSunTime = 1;    // the sun's date and time
constexpr int kEyeHeight = 2;  // the eye height; a click opens its pop-up
constexpr int kProgress = 3;   // holds the progress gauge
}  // namespace StatusField
constexpr int kStatusFieldCount = 4;

// The frame's own messages, queued to it from any thread.
enum class FrameMessage : int {
    RefreshStatus = 0x8064,
    Progress = 0x8066,
};

class MainFrame : public _MainFrame, public IVellicor {
public:
    MainFrame(int receiverWindow, int hostProcessId);
    ~MainFrame() override;

    // The floating windows and their steps of scene preparation join here as they
    // are built; an absent one is skipped.
    struct Panels {
        wxTopLevelWindow* presets = nullptr;
        wxTopLevelWindow* lighting = nullptr;
        wxTopLevelWindow* log = nullptr;
        // Command thread, during PrepareRendering: reads the presets the model keeps;
        // what it returns shows them in the panel (GUI thread).
        std::function<std::function<void()>()> readPresets;
        std::function<void()> refreshLighting;      // GUI thread, from the renderer's values
        std::function<void(const wxPoint&)> showEyeHeightPopUp;  // GUI thread, lower left corner
        std::function<void()> recordCameraSample;   // GUI thread, after each navigation step
    };
    Panels& GetPanels() { return panels_; }

    // ---- vl::IVellicor: the host's commands (command thread; MainFrameHostCommands.cpp) ----
    void PrepareRendering() override;
    void DoRendering(const float eye[3], const float direction[3], const float up[3], float fieldOfView,
                     const float vector[3], bool showProgress) override;
    int AppendMaterial(const float ambient[3], const float diffuse[3], const float specular[3], float diffuseFactor,
                       float specularExponent, float reflectance, int reflectionBlur, float refractionIndex,
                       int refractionBlur, float opacity, bool hasTexture, const char* texturePath,
                       float bumpDepth) override;
    void AppendPointLight(const float color[3], const float position[3]) override;
    void AppendSpotLight(const float color[3], const float position[3], const float direction[3], float innerAngle,
                         float outerAngle) override;
    void AppendDirectionalLight(const float color[3], const float direction[3]) override;
    void AppendLEMLight(const float color[3], int triangleCount, const float* corners) override;
    void AppendFaces(int vertexCount, const float* vertices, int triangleCount, const int* triangles) override;
    void SetModelName(const wchar_t* name) override;
    void StartBillboard() override;
    void EndBillboard(const float pivot[3], const float direction[3]) override;
    void StartStaticMesh() override;
    void EndStaticMesh() override;
    void SetBackgroundSettings(float northAngle, float latitude, float longitude, int year, int month, int day,
                               int hour, int minute, int second, float timeZone) override;
    void ShowMessage(const wchar_t* text) override;
    void SetProgress(float progress) override;
    bool GetCameraLink() override;

    // ---- GUI thread ----
    void EnableWindows(bool enable);
    // Repaints the drawing panel now.
    void DrawImage();
    // The shown image, letterboxed into dc (of the drawing panel's size), with the statistics.
    void DrawImageTo(wxDC& dc);
    void UpdateStatusBar();
    // A tool's or menu item's help shows in the message field while it is pointed
    // at; afterwards the field shows the frame's message as it is then.
    void DoGiveHelp(const wxString& help, bool show) override;
    void SetEyeHeight(float inches);
    // The progress window of the frame's long jobs (the job runner's).
    ProgressCancelDialog& ProgressWindow();
    // Image capture (MainFrameCapture.cpp): a playing preset ends, the renderer is
    // leased, the two dialogs, then StartCapture.
    void CaptureImage();
    // The capture job under its lease: renders the current view at width x height
    // with the final quality and writes it to path; the view, its size, the camera
    // link and the windows are restored whatever happens (a cancel writes nothing),
    // and what went wrong is told afterwards.
    void StartCapture(JobLease lease, const wxString& path, int width, int height);
    // How long a capture waits for each of its renders.
    void SetCaptureTimeLimit(std::chrono::milliseconds limit) { captureTimeLimit_ = limit; }
    // Any thread.
    bool Capturing() const { return jobs_.Running(RendererJob::Capture); }
    // Light maps (MainFrameLightMap.cpp): a playing preset ends, the renderer is
    // leased, the dialog, then the bake as a job while the frame and its panels are
    // disabled.
    void CreateLightMap();
    void StartLightMapGeneration(JobLease lease);
    // Any thread: a bake holds the renderer.
    bool BakingLightMaps() const { return jobs_.Running(RendererJob::LightMaps); }

    // The frame's long jobs, one at a time; a capture, a movie or a bake keeps the
    // picture on show until the renderer has one of the view again.
    JobRunner& Runner() { return *runner_; }
    // A job other than a preset played holds the renderer (from its first question
    // to its end): the windows refuse the user's commands, and show it.
    bool JobHoldsRenderer() const { return !ViewIsTheUsers(jobs_.Current()); }
    // Tells the user why what was asked is refused while the job runs.
    void TellJobRefusal();
    // The renderer for a job, from its first question on; none (the user was told
    // why) while another job or the host's model holds it, or the frame closes.
    JobLease LeaseRenderer(RendererJob job);
    // Leases and starts a job without questions, or tells the user why not.
    bool StartJob(RendererJob kind, Job job);
    // What a job tells the user, shown once its lease has ended and the windows are back.
    void TellAfterJob(const JobMessage& message);
    const RendererJobs& Jobs() const { return jobs_; }
    // What the status bar says while the job keeps the host's new model waiting; the
    // bar shows each whole.
    static wxString KeptSceneMessage(RendererJob job);

    // The window manager's close and the host's: what a close keeps is written first;
    // the running capture, movie, playback or bake is cancelled (a movie's file
    // finished, a capture not written), every open dialog ends as cancelled, and the
    // frame closes as soon as nothing of them is left on this thread's stack. GUI thread.
    void RequestClose();

    // ---- any thread ----
    void PostFrameMessage(FrameMessage message);
    // Runs fn on the GUI thread, between two of its events, and waits for it; gives
    // up (false) once the frame closes or Reload holds the commands. Not for a thread
    // the GUI thread may wait for otherwise.
    bool CallOnGuiThreadAndWait(std::function<void()> fn);

    // Hands an answer of the host (it comes on the channel's reader thread) to then,
    // on the GUI thread between two events; dropped once the frame has begun to
    // close. Made on the GUI thread, as the question is asked.
    template <typename T>
    std::function<void(std::optional<T>)> WhenAnswered(std::function<void(std::optional<T>)> then);
    // Answers of the host that were asked for and have not come yet (GUI thread).
    bool AwaitsHost() const { return hostAsks_ > 0; }

    // A stored background on a sky (of any renderer of the frame; null is left alone).
    static void ApplyBackground(Background* sky, const BackgroundSetting& setting);

    RaytraceImpl* Renderer() const { return renderer_.get(); }
    // The renderer's environment: sky, cube maps, sun date, time and place.
    Background* Sky() const { return sky_; }
    IpcInterfaceApp* Ipc() const { return ipc_.get(); }
    float EyeHeight() const { return eyeHeight_; }
    float LightMapMeshSize() const { return lightMapMeshSize_; }
    bool CameraLinked() const { return cameraLinked_; }
    bool ShowStatistics() const { return showStatistics_; }
    void SetCameraLinked(bool linked) { cameraLinked_ = linked; }
    bool WalkMode() const { return walkMode_ == 1; }
    // The navigation timer runs (a motion or a fall is under way).
    bool Navigating() const { return navigationTimer_.IsRunning(); }
    const NavigationState& Navigation() const { return navigation_; }
    bool RenderedForHost() const { return renderedForHost_; }
    std::wstring ModelName() const;
    wxPanel* DrawingPanel() const { return m_panel; }
    wxGauge* ProgressGauge() const { return gauge_; }

    // The lighting/image panel and the light/image presets (MainFrameLightPanel.cpp).
    LightPanel* GetLightPanel() const { return lightPanel_; }
    std::vector<LightImagePreset>& LightImagePresets() { return lightImagePresets_; }
    void LoadLightImagePresets();
    void SaveLightImagePresets();

    // Called by the renderer (plain function pointers; they reach the frame through
    // the global frame pointer). None waits for the GUI thread.
    static void RenderDoneCallback(RaytraceImpl& renderer, double passSeconds);
    static void RenderProgressCallback(float fraction);
    static void RenderMessageCallback(const wchar_t* text);

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnSize(wxSizeEvent& event) override;
    void OnEraseBackground(wxEraseEvent& event) override;
    void OnPaintView(wxPaintEvent& event) override;
    void OnStatusBarLeftDown(wxMouseEvent& event) override;

    // Navigation (MainFrameNavigation.cpp).
    void OnLeftDown(wxMouseEvent& event) override;
    void OnRightDown(wxMouseEvent& event) override;
    void OnMiddleDown(wxMouseEvent& event) override;
    void OnLeftUp(wxMouseEvent& event) override;
    void OnRightUp(wxMouseEvent& event) override;
    void OnMiddleUp(wxMouseEvent& event) override;
    void OnMotion(wxMouseEvent& event) override;
    void OnKeyDown(wxKeyEvent& event) override;
    void OnKeyUp(wxKeyEvent& event) override;
    void OnMouseWheel(wxMouseEvent& event) override;

    // Menu and toolbar commands (MainFrameMenuCommands.cpp).
    void OnNavigationMode(wxCommandEvent& event) override;
    void OnUpdateNavigationMode(wxUpdateUIEvent& event) override;
    void OnResetCameraRoll(wxCommandEvent& event) override;
    void OnUpdatePreferences(wxUpdateUIEvent& event) override;
    void OnTogglePresetsPanel(wxCommandEvent& event) override;
    void OnUpdateTogglePresetsPanel(wxUpdateUIEvent& event) override;
    void OnToggleLightPanel(wxCommandEvent& event) override;
    void OnUpdateToggleLightPanel(wxUpdateUIEvent& event) override;
    void OnToggleCameraLink(wxCommandEvent& event) override;
    void OnUpdateToggleCameraLink(wxUpdateUIEvent& event) override;
    void OnSyncCamera(wxCommandEvent& event) override;
    void OnToggleShading(wxCommandEvent& event) override;
    void OnUpdateToggleShading(wxUpdateUIEvent& event) override;
    void OnToggleLightMap(wxCommandEvent& event) override;
    void OnUpdateToggleLightMap(wxUpdateUIEvent& event) override;
    void OnUpdateBackgroundSettings(wxUpdateUIEvent& event) override;
    void OnCaptureImage(wxCommandEvent& event) override;
    void OnUpdateCaptureImage(wxUpdateUIEvent& event) override;
    void OnCreateLightMap(wxCommandEvent& event) override;
    void OnUpdateCreateLightMap(wxUpdateUIEvent& event) override;
    void OnReload(wxCommandEvent& event) override;

    // Dialogs (MainFrameDialogs.cpp) and the scene export (MainFrameExport.cpp).
    void OnPreferences(wxCommandEvent& event) override;
    void OnBackgroundSettings(wxCommandEvent& event) override;
    void OnExportEmbreeXml(wxCommandEvent& event) override;

private:
    // A model of the host, prepared on the command thread, waiting to be shown
    // (MainFrameHostCommands.cpp).
    struct PreparedModel;
    // Command thread: the renderer the host's model commands go into. The start-up
    // renderer and Reload's new one take the model themselves; a model sent after a
    // shown one goes into a renderer of its own (none when the frame closes).
    RaytraceImpl* IntakeRenderer();
    // Command thread: shows the prepared model once the GUI thread is free for it.
    void ShowModel(PreparedModel& model);
    // GUI thread: the model replaces the shown one (or the shown one takes its
    // stored settings again).
    void ShowPreparedModel(PreparedModel& model);
    // The renderer's picture becomes the one on show, unless a job holds the renderer
    // or the picture on show is held until a pass the renderer has not finished yet
    // (GUI thread).
    void TakeRendererPicture();
    // The picture on show stays until the renderer has a pass of a request made from
    // now on (a new renderer: its first pass).
    void HoldPicture();
    // The end of a pass, posted by the render thread: the view shows the renderer's picture.
    void OnPassDone();
    void CreateEyeHeightPopUp();
    // Asks for the file, writes the scene and its command file; failures are told.
    void ExportEmbreeXml();

    // The four windows whose places are kept, with their defaults (absent panels are
    // null); the log window last, as only closing keeps its place.
    struct LayoutSlot {
        const char* prefix;
        wxTopLevelWindow* window;
        wxRect defaultRect;
        bool defaultVisible;
    };
    std::array<LayoutSlot, 4> LayoutSlots();
    // A renderer of the view's size with the three callbacks (GUI thread); Install
    // makes it the frame's.
    std::unique_ptr<RaytraceImpl> MakeRenderer(int antialiasLevel);
    void InstallRenderer(std::unique_ptr<RaytraceImpl> renderer);
    void CreateRenderer(int antialiasLevel);
    // Shuts the renderer down and deletes it (and the sky it owns); the command
    // thread must be stopped first.
    void DestroyRenderer();
    // The stored antialias preference as a renderer level.
    static int AntialiasPreference();
    // Reload's new renderer: the command thread is held out while the old one goes.
    void ReplaceRenderer();
    // The runner's begin and end of every lease: the renderer handed over and taken
    // back (RendererHandOver.h), the windows, the host's kept changes.
    void OnJobBegin(RendererJob job);
    void OnJobEnd(RendererJob job, bool keptWaiting, const JobMessage& message);
    // A requested close goes on once the job and the dialogs it ended have let go.
    void ContinueClose();
    // What a close keeps: the windows' places, the camera link, the light/image presets.
    void KeepForClose();
    // A request of the current camera, Full, with progress.
    void RenderWithCurrentCamera();
    void StopCommandThread();
    // Wakes the waits of CallOnGuiThreadAndWait after closing_ or commandsHeld_ was set.
    void WakeGuiCallers();
    // Command thread, renderer, IPC server, in that order; tellHost posts the viewer's quit.
    void ReleaseRendererAndIpc(bool tellHost);
    void OnFrameMessage(wxThreadEvent& event);
    // End of a resize (the frame's size settled): resize the renderer and render again.
    void OnSizeSettled(wxTimerEvent& event);
    // Gives the renderer the view's size when it has another, and renders its camera again.
    void FitRendererToView();
    void OnStatusBarClick(wxMouseEvent& event);
    // The status fields' widths, and the bar's minimum width for its longest texts.
    void SizeStatusFields();
    // A message wider than its field (what a job says of the host's waiting model)
    // takes the progress gauge's room while it shows; the renderer's progress is not
    // shown during a job.
    void FitMessageField(const wxString& text);
    void PlaceGauge();
    wxString SunTimeText() const;
    // The message field's text: the host's and the renderer's, or that the host is busy.
    wxString MessageText() const;

    // Lighting panel (MainFrameLightPanel.cpp).
    void CreateLightPanel();
    void DestroyLightPanel();

    // Presets panel (MainFramePresetsPanel.cpp).
    void CreatePresetsPanel();
    void DestroyPresetsPanel();

    // Navigation (MainFrameNavigation.cpp).
    void OnButtonDown(wxMouseEvent& event);
    // Captures the mouse to the panel; the press is where a drag is measured from.
    void TakeMouse(const wxMouseEvent& event);
    void OnButtonUp(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnNavigationTimer(wxTimerEvent& event);
    // Focus left the panel or the frame: the keys it held count as released.
    void OnPanelFocusLost(wxFocusEvent& event);
    void OnFrameActivate(wxActivateEvent& event);
    // The view is the only part of the frame that takes keys: W A S D walk from the
    // first picture on, and after every dialog and job, without a click into it.
    void GiveViewTheKeyboard();
    void ReleaseHeldKeys();
    void StartNavigationTimer();
    NavigationInput GatherNavigationInput() const;
    void NavigationStep(const NavigationInput& input);
    void EndMotion();
    void ApplyDateDrag(double julianDayDelta);
    // Synchronise's answers: the host's place, date and camera, as far as they came.
    void TakeHostView(const std::optional<ShadowInfoRecord>& shadow, const std::optional<CameraInfoRecord>& camera);
    void PostCurrentCamera();
    // Half the length of the scene's bounding-box diagonal (0 for an empty scene).
    float HalfSceneDiagonal() const;
    // Stops navigating and forgets what was held (reload, close).
    void ResetNavigation();

    // Light maps (MainFrameLightMap.cpp): the bake's end, on the GUI thread, and what
    // to tell the user of it.
    JobMessage FinishLightMaps(const LightMapRunResult& result, bool cancelled);

    // Members in the order of the frame's design.
    float turnSpeed_ = 0.26179934f;
    float moveSpeed_ = 50.0f;
    float collisionDistance_ = 5.0f;
    wxFont statisticsFont_;
    std::atomic<bool> sizeMove_{false};
    std::unique_ptr<RaytraceImpl> renderer_;
    // The host's next model while it streams in, aside from the shown one (command thread).
    std::unique_ptr<RaytraceImpl> incoming_;
    Background* sky_ = nullptr;  // owned by the renderer
    std::atomic<bool> cameraLinked_{false};
    std::atomic<bool> renderedForHost_{false};
    bool showStatistics_ = true;
    mutable std::mutex textLock_;  // status text and model name
    std::wstring statusText_;
    std::atomic<float> progress_{0.0f};
    wxGauge* gauge_ = nullptr;
    bool messageTakesGauge_ = false;
    // The message and the bar's width FitMessageField last measured.
    wxString fittedMessage_;
    int fittedWidth_ = 0;
    Panels panels_;
    std::wstring modelName_;
    NavigationState navigation_;
    wxTimer navigationTimer_;
    int walkMode_ = 0;
    std::atomic<float> eyeHeight_{70.0f};
    std::atomic<float> lightMapMeshSize_{2.0f};
    std::unique_ptr<IpcInterfaceApp> ipc_;
    RendererJobs jobs_;
    std::unique_ptr<JobRunner> runner_;
    // The renderer a job holds (none while the view has it) and what the view had (GUI thread).
    RaytraceImpl* handedOver_ = nullptr;
    ViewBeforeJob viewBeforeJob_;
    // The picture on show, the only one drawn (GUI thread); held while a job has the
    // renderer or the renderer has no picture of the view yet: until it has a pass of
    // request heldFrom_ or later.
    wxImage picture_;
    bool pictureHeld_ = false;
    std::uint64_t heldFrom_ = 1;
    // The frame's modal dialogs and popup menus, and the window manager's close in every state of the frame.
    ModalLoops modalLoops_;
    DialogKeyboard dialogKeyboard_;
    std::unique_ptr<platform::WindowManagerClose> windowManagerClose_;
    // Set by the first close request; the frame closes once the job and the dialogs have let go.
    std::atomic<bool> closeRequested_{false};

    // Debounces size events: the renderer is resized once the size has settled.
    wxTimer sizeTimer_;
    // Set when the frame starts closing; waits for the GUI thread give up then.
    std::atomic<bool> closing_{false};
    // Set while Reload stops the command thread: its waits for the GUI thread give up too.
    std::atomic<bool> commandsHeld_{false};
    // The waits of CallOnGuiThreadAndWait block on these; setting closing_ or
    // commandsHeld_ wakes them (WakeGuiCallers).
    std::mutex guiCallLock_;
    std::condition_variable guiCallDone_;
    // Navigation input: keys from the panel's key events (GTK cannot poll letter
    // keys), buttons and position from its mouse events while it holds the mouse.
    std::set<int> heldKeys_;
    bool leftHeld_ = false, middleHeld_ = false, rightHeld_ = false;
    wxPoint mousePosition_;
    // Scene figures for the statistics text, taken when the scene is finished.
    std::atomic<int> sceneTriangles_{0};
    std::atomic<int> sceneMaterials_{0};
    std::chrono::milliseconds captureTimeLimit_{std::chrono::minutes(10)};
    // The last pass the render thread posted, and whether its post waits; the
    // durations of the last main and antialias passes shown (GUI thread).
    struct PassDone {
        const RaytraceImpl* renderer = nullptr;
        double mainSeconds = 0.0;
        double antialiasSeconds = 0.0;
        bool posted = false;
    };
    std::mutex passDoneLock_;
    PassDone passDone_;
    double mainPassSeconds_ = 0.0;
    double antialiasPassSeconds_ = 0.0;
    // The presets in list order; the panel reads and changes them through the frame.
    std::vector<LightImagePreset> lightImagePresets_;
    std::shared_ptr<LightPanelHost> lightHost_;
    LightPanel* lightPanel_ = nullptr;
    std::shared_ptr<PresetsPanelHost> presetsHost_;
    PresetsPanel* presetsPanel_ = nullptr;
    EyeHeightPopUp* eyeHeightPopUp_ = nullptr;  // a child of the frame: it goes with it
    // The host's answers asked for and not come yet, and the latest orbit's and
    // synchronisation's questions, which drop the answers to those before (GUI thread).
    int hostAsks_ = 0;
    unsigned orbitAsks_ = 0;
    unsigned syncAsks_ = 0;
};

template <typename T>
std::function<void(std::optional<T>)> MainFrame::WhenAnswered(std::function<void(std::optional<T>)> then) {
    ++hostAsks_;
    return [this, then = std::move(then)](std::optional<T> answer) {
        CallAfter([this, then, answer = std::move(answer)] {
            --hostAsks_;
            if (!closing_ && !closeRequested_) then(answer);
        });
    };
}

// Set while the main frame exists (for the renderer's callbacks and the panels).
extern std::atomic<MainFrame*> g_mainFrame;

}  // namespace vl
