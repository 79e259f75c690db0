#include "viewer/MainFrame.h"

#include "common/LengthText.h"
#include "lightmap/run/LightMapGenerator.h"
#include "platform/toolkit/PopupMenu.h"
#include "platform/toolkit/WindowManagerClose.h"
#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"
#include "renderer/SunDateTime.h"
#include "viewer/EyeHeightPopUp.h"
#include "viewer/ImageDisplay.h"
#include "viewer/IpcInterfaceApp.h"
#include "viewer/LogPanel.h"
#include "viewer/MessageDialog.h"
#include "viewer/ModelParameters.h"
#include "viewer/PresetsPanel.h"
#include "viewer/RefusedDuringJob.h"
#include "viewer/RendererHandOver.h"
#include "viewer/ViewerSettings.h"
#include "viewer/WindowLayout.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/listctrl.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <thread>
#include <utility>

namespace vl {

std::atomic<MainFrame*> g_mainFrame{nullptr};

namespace {

wxDEFINE_EVENT(EVT_FRAME_MESSAGE, wxThreadEvent);

constexpr int kSizeSettleMs = 200;

// A status field's text stands two pixels in from either side of the field, and the
// field is two pixels narrower on either side than the width it is given.
constexpr int kStatusTextMargins = 4;
constexpr int kStatusFieldMargins = 8;
constexpr int kGaugeFieldWidth = 150;

constexpr const char* kMainViewLayout = "/Layouts/MainView/";
constexpr const char* kPresetsPanelLayout = "/Layouts/PresetsPanel/";
constexpr const char* kLightPanelLayout = "/Layouts/LightPanel/";
constexpr const char* kLogPanelLayout = "/Layouts/LogPanel/";

std::mutex g_progressLock;

// Shown in the message field while the host takes no messages; it fits there whole (SizeStatusFields).
wxString HostBusyText() { return _("Host busy; changes reach it later"); }

// The renderer's output image as a picture, when it holds a pass of request `from`
// or a later one; false else.
bool CopyOutputImage(RaytraceImpl& renderer, std::uint64_t from, wxImage& picture) {
    std::lock_guard guard(renderer.outputLock);
    if (renderer.outputRequest == 0 || renderer.outputRequest < from) return false;
    const int width = renderer.image.width;
    const int height = renderer.image.height;
    const int pitch = renderer.outputPitch;
    if (width <= 0 || height <= 0 || pitch < 3 * width ||
        renderer.outputImage.size() < static_cast<size_t>(pitch) * static_cast<size_t>(height))
        return false;
    picture.Create(width, height, false);
    OutputImageToRgb(renderer.outputImage.data(), width, height, pitch, picture.GetData());
    return true;
}

}  // namespace

MainFrame::MainFrame(int receiverWindow, int hostProcessId)
    : _MainFrame(nullptr, wxID_ANY, _("Vellicor"), wxDefaultPosition, wxSize(783, 602)),
      statisticsFont_(7, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL),
      navigationTimer_(this),
      sizeTimer_(this) {
    gauge_ = new wxGauge(m_statusBar, 10001, 10, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
    panels_.log = new LogPanel(this);
    g_mainFrame = this;
    SetIcons(wxIconBundle(wxT("images/Vellicor.ico"), wxBITMAP_TYPE_ICO));
    CreateLightPanel();
    CreatePresetsPanel();
    // While a job holds the renderer every tool and menu item is refused, and drawn so.
    PushEventHandler(new RefusedDuringJob([this] { return JobHoldsRenderer(); }, [this] { TellJobRefusal(); }));

    SizeStatusFields();
    // Never narrower than the toolbar and the status bar's texts need; set before
    // the layouts, so that a stored size too small for them gives way.
    KeepContentWhole(this);

    // Restoring the layouts moves and sizes the frame; none of that resizes the renderer.
    sizeMove_ = true;
    for (const LayoutSlot& slot : LayoutSlots()) {
        if (slot.window == nullptr) continue;
        // No minimum of the frame's: each window keeps its own, the size its content needs.
        RestoreWindowLayout(slot.prefix, slot.defaultRect, wxDefaultSize, slot.window, slot.defaultVisible);
        if (ReadStoredBool(wxString(slot.prefix) + "Maximized", false)) slot.window->Maximize();
    }
    // Opened where nothing of the user's places them, on a small screen too, the two
    // panels stand side by side: the lighting panel, taller than its default place
    // allows there, would cover the presets list.
    KeepClearOf(panels_.presets, kPresetsPanelLayout, panels_.lighting);
    KeepClearOf(panels_.lighting, kLightPanelLayout, panels_.presets);
    sizeMove_ = false;

    m_toolBar->ToggleTool(kCmdPresetsPanel, true);

    EnableWindows(false);
    runner_ = std::make_unique<JobRunner>(
        this, jobs_,
        JobRunner::Hooks{[this](RendererJob job) { OnJobBegin(job); },
                         [this](RendererJob job, bool keptWaiting, const JobMessage& message) {
                             OnJobEnd(job, keptWaiting, message);
                         }});
    // A dialog that a close ended has let go once its loop is left.
    modalLoops_.onExit = [this] {
        if (closeRequested_) CallAfter([this] { ContinueClose(); });
    };

    showStatistics_ = ReadStoredBool("/Defaults/Rendering/ShowStatistics", true);
    CreateRenderer(AntialiasPreference());

    Bind(EVT_FRAME_MESSAGE, &MainFrame::OnFrameMessage, this);
    Bind(wxEVT_TIMER, &MainFrame::OnSizeSettled, this, sizeTimer_.GetId());
    Bind(wxEVT_TIMER, &MainFrame::OnNavigationTimer, this, navigationTimer_.GetId());
    Bind(wxEVT_ACTIVATE, &MainFrame::OnFrameActivate, this);
    // The toolkit drops it while the frame is disabled for a job or a dialog is open.
    windowManagerClose_ = std::make_unique<platform::WindowManagerClose>(*this, [this] { RequestClose(); });
    m_panel->Bind(wxEVT_MOUSE_CAPTURE_LOST, &MainFrame::OnMouseCaptureLost, this);
    m_panel->Bind(wxEVT_KILL_FOCUS, &MainFrame::OnPanelFocusLost, this);

    ipc_ = std::make_unique<IpcInterfaceApp>(this, receiverWindow, hostProcessId);
    // The host's quit arrives on the channel's reader thread; the frame closes on its own.
    ipc_->SetCloseRequestHandler([this] { CallAfter([this] { RequestClose(); }); });
    // The status bar says so while the host takes no messages, and no more once it does.
    ipc_->SetHostBusyHandler([this] { PostFrameMessage(FrameMessage::RefreshStatus); });
    if (ipc_->Open()) ipc_->StartCommandThread();

    CreateEyeHeightPopUp();
    m_toolsMenu->Destroy(kCmdExportEmbreeXml);
    if (panels_.log) panels_.log->Hide();
    UpdateWindowUI();
    PlaceGauge();
}

MainFrame::~MainFrame() {
    // Normally done by OnClose; a frame destroyed without closing still stops both.
    closing_ = true;
    WakeGuiCallers();
    windowManagerClose_.reset();
    PopEventHandler(true);
    // Its focus handlers reach the frame: it goes while the frame is whole.
    delete eyeHeightPopUp_;
    eyeHeightPopUp_ = nullptr;
    DestroyPresetsPanel();
    DestroyLightPanel();
    ReleaseRendererAndIpc(false);
    m_panel->Unbind(wxEVT_KILL_FOCUS, &MainFrame::OnPanelFocusLost, this);
    m_panel->Unbind(wxEVT_MOUSE_CAPTURE_LOST, &MainFrame::OnMouseCaptureLost, this);
    Unbind(wxEVT_ACTIVATE, &MainFrame::OnFrameActivate, this);
    Unbind(wxEVT_TIMER, &MainFrame::OnNavigationTimer, this, navigationTimer_.GetId());
    Unbind(wxEVT_TIMER, &MainFrame::OnSizeSettled, this, sizeTimer_.GetId());
    Unbind(EVT_FRAME_MESSAGE, &MainFrame::OnFrameMessage, this);
    sizeTimer_.Stop();
    navigationTimer_.Stop();
    MainFrame* self = this;
    g_mainFrame.compare_exchange_strong(self, nullptr);
}

int MainFrame::AntialiasPreference() {
    const wxString text = wxConfigBase::Get()->Read("/Defaults/Rendering/Antialias", wxEmptyString);
    return AntialiasLevelFromText(text.utf8_string());
}

std::unique_ptr<RaytraceImpl> MainFrame::MakeRenderer(int antialiasLevel) {
    auto renderer = std::make_unique<RaytraceImpl>();
    // The sky and the cube-map folders live beside the program.
    renderer->background = std::make_unique<Background>(std::filesystem::path(ProgramFolder().utf8_string()),
                                                        [](const std::string& text) {
                                                            return wxGetTranslation(wxString::FromUTF8(text)).utf8_string();
                                                        });
    const wxSize client = GetClientSize();
    renderer->Resize(static_cast<unsigned>(std::max(client.x, 1)), static_cast<unsigned>(std::max(client.y, 1)),
                     antialiasLevel);
    renderer->renderDoneCallback = &MainFrame::RenderDoneCallback;
    renderer->renderProgressCallback = &MainFrame::RenderProgressCallback;
    renderer->renderMessageCallback = &MainFrame::RenderMessageCallback;
    return renderer;
}

void MainFrame::InstallRenderer(std::unique_ptr<RaytraceImpl> renderer) {
    // Its requests are numbered from 1: a picture held stays until its first pass.
    heldFrom_ = 1;
    // Every renderer of the frame has the frame's sky (MakeRenderer).
    sky_ = static_cast<Background*>(renderer->background.get());
    renderer_ = std::move(renderer);
}

void MainFrame::CreateRenderer(int antialiasLevel) {
    InstallRenderer(MakeRenderer(antialiasLevel));
}

void MainFrame::DestroyRenderer() {
    if (!renderer_) return;
    renderer_->Shutdown();
    {
        // Its thread has ended: a pass it posted is not taken for a later renderer's.
        std::lock_guard guard(passDoneLock_);
        passDone_.renderer = nullptr;
    }
    sky_ = nullptr;  // the renderer owns it
    renderer_.reset();
}

std::array<MainFrame::LayoutSlot, 4> MainFrame::LayoutSlots() {
    return {{{kMainViewLayout, this, wxRect(0, 0, 640, 480), true},
             {kPresetsPanelLayout, panels_.presets, wxRect(500, 100, 308, 289), false},
             {kLightPanelLayout, panels_.lighting, wxRect(500, 389, 279, 345), false},
             {kLogPanelLayout, panels_.log, wxRect(0, 0, 400, 300), false}}};
}

void MainFrame::StopCommandThread() {
    if (ipc_) ipc_->StopCommandThread();
}

namespace {

// A window and its controls: the toolkit draws the controls of a disabled window
// as enabled. Its toolbar is left to its tools, which follow their update-UI
// (RefusedDuringJob). The windows over it (a progress window, a dialog) are left alone.
void EnableWindowAndControls(wxWindow* window, bool enable) {
    if (window == nullptr) return;
    window->Enable(enable);
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel() && dynamic_cast<wxToolBar*>(child) == nullptr) child->Enable(enable);
}

}  // namespace

void MainFrame::EnableWindows(bool enable) {
    EnableWindowAndControls(this, enable);
    for (size_t i = 0; i < m_menubar->GetMenuCount(); ++i) m_menubar->EnableTop(i, enable);
    EnableWindowAndControls(panels_.presets, enable);
    EnableWindowAndControls(panels_.lighting, enable);
    // A tool's picture is drawn greyed only while the tool itself is disabled
    // (RefusedDuringJob), and the toolkit does not draw the tools of a disabled
    // window again as they change: they are, once they have.
    for (wxToolBar* tools : {m_toolBar, presetsPanel_ ? presetsPanel_->Tools() : nullptr}) {
        if (tools == nullptr) continue;
        tools->UpdateWindowUI();
        tools->Refresh();
    }
    // The frame is disabled from its start until the first model shows, for Reload
    // and for each job: the focus it lost comes back to the view.
    if (enable) GiveViewTheKeyboard();
}

// ---------------------------------------------------------------- close ----

void MainFrame::OnClose(wxCloseEvent& event) {
    if (closing_) return;
    if ((runner_ && runner_->Busy()) || modalLoops_.Any()) {
        // The job and the dialogs end first; the close goes on once they have let go.
        RequestClose();
        if (event.CanVeto()) event.Veto();
        return;
    }
    closing_ = true;
    WakeGuiCallers();
    modalLoops_.onExit = nullptr;
    // From here on a logged error goes to stderr: a message box would keep the
    // program from ending, and the host may be waiting for that.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    sizeTimer_.Stop();
    ResetNavigation();
    KeepForClose();
    ReleaseRendererAndIpc(true);
    event.Skip();
}

void MainFrame::KeepForClose() {
    for (const LayoutSlot& slot : LayoutSlots())
        if (slot.window) SaveWindowLayoutMaximized(slot.prefix, slot.window);
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("/Defaults/CameraLink", cameraLinked_.load());
    SaveLightImagePresets();
    config->Flush();
}

void MainFrame::ReleaseRendererAndIpc(bool tellHost) {
    // Nothing of a job may outlive the renderer it holds.
    if (runner_) runner_->EndNow();
    // The command thread goes first, so that no host command reaches a renderer
    // that is being released; its sends to the host are time-limited.
    StopCommandThread();
    jobs_.DropKept();
    incoming_.reset();
    DestroyRenderer();
    if (ipc_) {
        if (tellHost) ipc_->PostRendererQuit();
        ipc_->Close();
        ipc_.reset();
    }
}

void MainFrame::ReplaceRenderer() {
    ResetNavigation();
    runner_->EndNow();
    // The host sends everything again for the new renderer.
    jobs_.DropKept();
    // The host's next command then waits, and runs on the new renderer.
    commandsHeld_ = true;
    WakeGuiCallers();
    StopCommandThread();
    // A model the host was sending aside is sent again too.
    incoming_.reset();
    // The picture on show stays until the new renderer has one: nothing asks for the
    // view to be cleared meanwhile, and the model comes back as it was or barely changed.
    HoldPicture();
    DestroyRenderer();
    // The new renderer has no image until the host renders again.
    renderedForHost_ = false;
    mainPassSeconds_ = 0.0;
    antialiasPassSeconds_ = 0.0;
    CreateRenderer(AntialiasPreference());
    if (ipc_ && ipc_->IsOpen()) ipc_->StartCommandThread();
    commandsHeld_ = false;
}

// ---------------------------------------------------------------- jobs ----

ProgressCancelDialog& MainFrame::ProgressWindow() {
    return runner_->Progress();
}

bool MainFrame::StartJob(RendererJob kind, Job job) {
    JobLease lease = LeaseRenderer(kind);
    if (!lease) return false;
    runner_->Start(std::move(lease), std::move(job));
    return true;
}

void MainFrame::TellJobRefusal() {
    ShowErrorMessage(this, JobRunner::RefusalText(JobRunner::Refusal::Busy));
}

JobLease MainFrame::LeaseRenderer(RendererJob job) {
    if (closing_ || closeRequested_) return {};
    JobRunner::Refusal refusal = JobRunner::Refusal::None;
    JobLease lease = runner_->Lease(job, &refusal);
    if (!lease) ShowErrorMessage(this, JobRunner::RefusalText(refusal));
    return lease;
}

void MainFrame::OnJobBegin(RendererJob job) {
    ResetNavigation();
    // Playback shows its frames as they come; the other jobs render at a size and
    // quality of their own, and the view keeps its picture meanwhile.
    if (!KindOf(job).holdsView) return;
    HoldPicture();
    // Its edit is refused as the windows are; what was typed is dropped, as by Escape.
    if (eyeHeightPopUp_) eyeHeightPopUp_->Dismiss();
    EnableWindows(false);
    UpdateWindowUI();
    if (!renderer_) return;
    viewBeforeJob_ = HandOverRenderer(*renderer_);
    handedOver_ = renderer_.get();
}

void MainFrame::OnJobEnd(RendererJob job, bool keptWaiting, const JobMessage& message) {
    const bool heldView = KindOf(job).holdsView;
    if (heldView) {
        // Not a renderer that replaced it meanwhile (a Reload's).
        if (renderer_ && renderer_.get() == handedOver_) {
            const wxSize view = GetClientSize();
            // The job's picture goes with the job: the view's comes with the render asked for now.
            HoldPicture();
            TakeBackRenderer(*renderer_, viewBeforeJob_, view.x, view.y, !closing_ && !closeRequested_);
        }
        handedOver_ = nullptr;
    }
    // What the host sent meanwhile, in order, on the command thread.
    if (keptWaiting && ipc_) ipc_->RunOnCommandThread([this] { jobs_.RunKept(); });
    if (heldView && !closing_) {
        EnableWindows(true);
        UpdateWindowUI();
        // The toolkit took the keyboard from the disabled list; Enter in the panel
        // plays the selected preset again once the user is back there.
        if (presetsPanel_ && presetsPanel_->IsShown()) presetsPanel_->List()->SetFocus();
        Raise();
        GiveViewTheKeyboard();
    }
    TellAfterJob(message);
    if (closeRequested_) CallAfter([this] { ContinueClose(); });
}

void MainFrame::TellAfterJob(const JobMessage& message) {
    if (message.kind == JobMessage::Kind::None || message.text.empty()) return;
    // Once the restore has run and the windows are back, between two events.
    CallAfter([this, message] {
        // A closing viewer tells nothing more: a box would keep it from ending.
        if (closing_ || closeRequested_) return;
        if (message.kind == JobMessage::Kind::Error)
            ShowErrorMessage(this, message.text);
        else
            ShowOkMessage(this, message.text);
    });
}

// --------------------------------------------------------------- close ----

void MainFrame::RequestClose() {
    if (closing_) return;
    // Kept at once, before whatever the close waits for (a job, the dialogs, the
    // command thread, the renderer): a viewer whose host is gone ends within its
    // bound even when the close has not finished by then. The close keeps it again.
    if (!closeRequested_.exchange(true)) KeepForClose();
    runner_->Cancel();
    // Goes on once whoever asked has returned to the event loop.
    CallAfter([this] { ContinueClose(); });
}

void MainFrame::ContinueClose() {
    if (closing_) return;
    // One cancel path for the job; dialogs and popup menus from the innermost out,
    // each as it lets go.
    runner_->Cancel();
    modalLoops_.CancelInnermost();
    if (runner_->Busy() || modalLoops_.Any()) return;
    // What runs no loop of its own goes as cancelled too, before the windows it
    // stands over: the menu bar's and the text fields' menus, the eye-height pop-up.
    platform::CancelShownMenus();
    if (eyeHeightPopUp_) eyeHeightPopUp_->Dismiss();
    Close(true);
}

void MainFrame::HoldPicture() {
    pictureHeld_ = true;
    heldFrom_ = renderer_ ? renderer_->LastRequest() + 1 : 1;
}

void MainFrame::TakeRendererPicture() {
    // A job's frames are its own (a preset played shows its frames as they come).
    if (!renderer_ || !renderedForHost_ || JobHoldsRenderer()) return;
    if (CopyOutputImage(*renderer_, pictureHeld_ ? heldFrom_ : 1, picture_)) pictureHeld_ = false;
}

// ------------------------------------------------------------ messages ----

void MainFrame::PostFrameMessage(FrameMessage message) {
    wxQueueEvent(this, new wxThreadEvent(EVT_FRAME_MESSAGE, static_cast<int>(message)));
}

void MainFrame::OnFrameMessage(wxThreadEvent& event) {
    if (!IsShown()) return;
    switch (static_cast<FrameMessage>(event.GetId())) {
        case FrameMessage::RefreshStatus:
            UpdateStatusBar();
            break;
        case FrameMessage::Progress:
            UpdateWindowUI();
            break;
    }
}

bool MainFrame::CallOnGuiThreadAndWait(std::function<void()> fn) {
    if (wxIsMainThread()) {
        fn();
        return true;
    }
    struct Completion {
        bool started = false;
        bool finished = false;
        bool abandoned = false;
    };
    auto completion = std::make_shared<Completion>();
    CallAfter([this, completion, fn = std::move(fn)] {
        {
            std::lock_guard guard(guiCallLock_);
            // Its caller gave up: what it asked for is out of date by now.
            if (completion->abandoned) return;
            completion->started = true;
        }
        fn();
        {
            std::lock_guard guard(guiCallLock_);
            completion->finished = true;
        }
        guiCallDone_.notify_all();
    });
    std::unique_lock guard(guiCallLock_);
    // The GUI thread may itself be waiting for this thread (close, reload): it wakes
    // this wait as it begins to (WakeGuiCallers), and a call not yet started is given up.
    guiCallDone_.wait(guard, [&] {
        return completion->finished || ((closing_ || commandsHeld_) && !completion->started);
    });
    if (completion->finished) return true;
    completion->abandoned = true;
    return false;
}

void MainFrame::WakeGuiCallers() {
    { std::lock_guard guard(guiCallLock_); }
    guiCallDone_.notify_all();
}

// ---------------------------------------------------------- callbacks ----

void MainFrame::RenderDoneCallback(RaytraceImpl& renderer, double) {
    MainFrame* frame = g_mainFrame;
    if (frame == nullptr) return;
    // Render thread: the pass is handed on and the thread goes on at once; one post
    // waiting at a time takes the latest pass.
    bool post = false;
    {
        std::lock_guard guard(frame->passDoneLock_);
        frame->passDone_.renderer = &renderer;
        frame->passDone_.mainSeconds = renderer.image.passSeconds;
        frame->passDone_.antialiasSeconds = renderer.supersampledImage.passSeconds;
        post = !std::exchange(frame->passDone_.posted, true);
    }
    if (post) frame->CallAfter([frame] { frame->OnPassDone(); });
}

void MainFrame::OnPassDone() {
    PassDone done;
    {
        std::lock_guard guard(passDoneLock_);
        done = passDone_;
        passDone_.posted = false;
    }
    // Not a pass of a renderer that has gone since.
    if (!renderer_ || done.renderer != renderer_.get()) return;
    mainPassSeconds_ = done.mainSeconds;
    antialiasPassSeconds_ = done.antialiasSeconds;
    DrawImage();
}

void MainFrame::RenderProgressCallback(float fraction) {
    std::lock_guard guard(g_progressLock);
    if (MainFrame* frame = g_mainFrame) frame->SetProgress(fraction);
}

void MainFrame::RenderMessageCallback(const wchar_t* text) {
    if (MainFrame* frame = g_mainFrame) frame->ShowMessage(text);
}

// --------------------------------------------------------------- size ----

void MainFrame::OnSize(wxSizeEvent& event) {
    // A drag sends many sizes; the renderer follows once they stop.
    // A job's renderer takes the view's size as the job ends.
    if (renderer_ && !sizeMove_ && !closing_ && renderer_->renderState != RenderState::Created && !handedOver_)
        sizeTimer_.StartOnce(kSizeSettleMs);
    PlaceGauge();
    // The message field has its new width once the frame's layout has run.
    CallAfter([this] { FitMessageField(MessageText()); });
    event.Skip();
}

void MainFrame::OnSizeSettled(wxTimerEvent&) {
    FitRendererToView();
}

void MainFrame::FitRendererToView() {
    if (!renderer_ || closing_ || handedOver_) return;
    const wxSize client = GetClientSize();
    if (client.x <= 0 || client.y <= 0) return;  // minimised: keep the last image
    // A window manager sizes the frame again as it maps it, often to the same size:
    // stopping then would drop the host's first request before it was rendered.
    if (client.x == renderer_->image.width && client.y == renderer_->image.height) return;
    // The resize stops the renderer; the camera of a request it dropped is rendered anew.
    renderer_->Resize(static_cast<unsigned>(client.x), static_cast<unsigned>(client.y), -1);
    renderer_->Rerender(RenderMode::Interactive);
}

void MainFrame::SizeStatusFields() {
    // Widths in field order: message, sun time, eye height, progress gauge. The time
    // and the eye height get at least the width their widest texts need in GTK's font.
    const auto fitting = [this](const wxString& text, int width) {
        return std::max(width, m_statusBar->GetTextExtent(text).x + kStatusFieldMargins);
    };
    const int widths[kStatusFieldCount] = {-1, fitting("00:00 12/31", 100),
                                           fitting(_("Cam Height: ") + wxString::FromUTF8(FormatInches(99999.9)), 150),
                                           messageTakesGauge_ ? 0 : kGaugeFieldWidth};
    const int styles[kStatusFieldCount] = {wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL};
    m_statusBar->SetStatusWidths(kStatusFieldCount, widths);
    m_statusBar->SetStatusStyles(kStatusFieldCount, styles);
    if (gauge_) gauge_->Show(!messageTakesGauge_);

    // The message field shows each tool's description whole while the pointer is on
    // the tool and that the host is busy, and says when a job lets the host's new
    // model show (with the gauge's room, FitMessageField): the bar is never narrower
    // than those texts need.
    int longest = 0;
    for (size_t i = 0; i < m_toolBar->GetToolsCount(); ++i) {
        const wxString help = m_toolBar->GetToolByPos(static_cast<int>(i))->GetLongHelp();
        longest = std::max(longest, m_statusBar->GetTextExtent(help).x);
    }
    longest = std::max(longest, m_statusBar->GetTextExtent(HostBusyText()).x);
    for (const RendererJobKind& kind : kRendererJobKinds)
        longest = std::max(longest, m_statusBar->GetTextExtent(KeptSceneMessage(kind.job)).x - kGaugeFieldWidth);
    wxRect message;
    if (!m_statusBar->GetFieldRect(StatusField::kMessage, message)) return;
    // What the bar keeps for itself besides its fields' texts (borders, the size grip),
    // the gauge's field counted.
    const int others = m_statusBar->GetClientSize().x - message.width + (messageTakesGauge_ ? kGaugeFieldWidth : 0);
    m_statusBar->SetMinSize(wxSize(longest + kStatusTextMargins + others, -1));
}

void MainFrame::FitMessageField(const wxString& text) {
    // The bar is refreshed with every pass of the renderer; the text and the bar's
    // width seldom change.
    const int barWidth = m_statusBar->GetClientSize().x;
    if (text == fittedMessage_ && barWidth == fittedWidth_) return;
    fittedMessage_ = text;
    fittedWidth_ = barWidth;
    wxRect field;
    if (!m_statusBar->GetFieldRect(StatusField::kMessage, field)) return;
    // The message field's width beside the gauge.
    const int room = field.width - (messageTakesGauge_ ? kGaugeFieldWidth : 0);
    const bool take = m_statusBar->GetTextExtent(text).x + kStatusTextMargins > room;
    if (take == messageTakesGauge_) return;
    messageTakesGauge_ = take;
    SizeStatusFields();
    PlaceGauge();
}

void MainFrame::PlaceGauge() {
    wxRect field;
    if (gauge_ == nullptr || !m_statusBar->GetFieldRect(StatusField::kProgress, field)) return;
    // While the window manager has not yet sized the frame its fields may have no room.
    if (field.width <= 4 || field.height <= 4) return;
    gauge_->SetSize(field.x + 2, field.y + 2, field.width - 4, field.height - 4);
}

// ------------------------------------------------------------- drawing ----

void MainFrame::OnEraseBackground(wxEraseEvent& event) {
    // Once the host's image is asked for or a picture is shown, an erase would
    // blank the view before every paint.
    if (!renderedForHost_ && !picture_.IsOk()) event.Skip();
}

void MainFrame::DrawImage() {
    TakeRendererPicture();
    m_panel->Refresh(false);
    m_panel->Update();
}

void MainFrame::OnPaintView(wxPaintEvent& event) {
    wxPaintDC dc(m_panel);
    DrawImageTo(dc);
    event.Skip();
}

void MainFrame::DrawImageTo(wxDC& dc) {
    // GTK repaints the whole view on every expose: the picture on show, drawn again.
    if (!picture_.IsOk()) {
        // Nothing drawn yet: a window manager's expose may come before the first DrawImage.
        TakeRendererPicture();
        if (!picture_.IsOk()) return;
    }
    wxImage picture = picture_;
    const wxSize panel = dc.GetSize();
    const ImageRect rect = LetterboxRect(panel.x, panel.y, picture.GetWidth(), picture.GetHeight());
    if (rect.IsEmpty()) return;
    if (rect.width != picture.GetWidth() || rect.height != picture.GetHeight())
        picture.Rescale(rect.width, rect.height, wxIMAGE_QUALITY_NEAREST);
    dc.DrawBitmap(wxBitmap(picture), rect.x, rect.y, false);

    const double mainSeconds = mainPassSeconds_;
    const double antialiasSeconds = antialiasPassSeconds_;
    if (ShouldDrawStatistics(mainSeconds, antialiasSeconds, showStatistics_)) {
        dc.SetFont(statisticsFont_);
        dc.SetTextForeground(*wxWHITE);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const std::string text = StatisticsText(mainSeconds, antialiasSeconds, sceneTriangles_, sceneMaterials_);
        dc.DrawLabel(wxString::FromUTF8(text), wxRect(0, 0, picture.GetWidth(), picture.GetHeight()),
                     wxALIGN_LEFT | wxALIGN_TOP);
    }
}

// ---------------------------------------------------------- status bar ----

void MainFrame::UpdateStatusBar() {
    if (!renderer_) return;
    m_statusBar->SetStatusText(_("Cam Height: ") + wxString::FromUTF8(FormatInches(eyeHeight_)), StatusField::kEyeHeight);
    const wxString message = MessageText();
    FitMessageField(message);
    m_statusBar->SetStatusText(message, StatusField::kMessage);
    m_statusBar->SetStatusText(SunTimeText(), StatusField::kSunTime);
    gauge_->SetValue(ProgressGaugeValue(progress_));
}

void MainFrame::DoGiveHelp(const wxString& help, bool show) {
    // The toolkit would put back the text the help covered, which may be a message
    // that has ended meanwhile ("Processing objects..." over a reload).
    if (m_statusBar == nullptr) return;
    if (show && !help.empty()) {
        m_statusBar->SetStatusText(help, StatusField::kMessage);
        return;
    }
    m_statusBar->SetStatusText(MessageText(), StatusField::kMessage);
}

wxString MainFrame::MessageText() const {
    // What the user changes meanwhile waits for the host; the host's own text is back once it reads.
    if (ipc_ && ipc_->HostBusy()) return HostBusyText();
    std::lock_guard guard(textLock_);
    return wxString(statusText_);
}

void MainFrame::OnStatusBarLeftDown(wxMouseEvent& event) {
    OnStatusBarClick(event);
}

void MainFrame::OnStatusBarClick(wxMouseEvent& event) {
    int field = -1;
    for (int i = 0; i < m_statusBar->GetFieldsCount(); ++i) {
        wxRect rect;
        if (m_statusBar->GetFieldRect(i, rect) && rect.Contains(event.GetPosition())) {
            field = i;
            break;
        }
    }
    if (field != StatusField::kEyeHeight || !panels_.showEyeHeightPopUp) return;
    panels_.showEyeHeightPopUp(wxGetMousePosition());
}

void MainFrame::SetEyeHeight(float inches) {
    eyeHeight_ = inches;
    UpdateStatusBar();
    // A walk step applies it: the eye rises or falls to the new height.
    StartNavigationTimer();
    if (ipc_) {
        const ParameterBytes bytes = EncodeEyeHeight(inches);
        ipc_->SaveParameter(kParamEyeHeight, bytes.data(), static_cast<unsigned>(bytes.size()));
    }
}

std::wstring MainFrame::ModelName() const {
    std::lock_guard guard(textLock_);
    return modelName_;
}

// ----------------------------------------------------------------- sky ----

void MainFrame::ApplyBackground(Background* sky, const BackgroundSetting& setting) {
    if (!sky) return;
    sky->backgroundId = setting.backgroundId;
    sky->cubeMapIndex = setting.cubeMapChoice;
    sky->backgroundDirty = 1;
    sky->cloudsDirty = 1;
}

wxString MainFrame::SunTimeText() const {
    if (!sky_) return wxEmptyString;
    const CalendarDate date = DateFromJulianDay(sky_->julianDate, sky_->longitude);
    const ClockTime clock = ClockTimeFromHours(date.hours);
    if (clock.hour < 0) return wxEmptyString;
    return wxString::FromUTF8(
        SunTimeStatusText(clock.hour, clock.minute, static_cast<int>(date.month), static_cast<int>(date.day)));
}

}  // namespace vl
