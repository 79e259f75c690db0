// The viewer program with a user at its controls, for the end-to-end tests: it
// starts as the viewer program does (the same start-up, frame, renderer and IPC
// server; started by the real client with "-h<channel> -p<host pid>"), and once
// the host's first image is shown it plays the scenario named by
// VL_DRIVER_SCENARIO into the frame as events. What it sees goes to the file
// named by VL_DRIVER_LOG, one "name values" line each. Pictures load from
// VL_STAGE_DIR.
//
// Scenarios:
//   walk    camera link as VL_DRIVER_LINK (0 or 1); walk mode; W held 0.3 s, released; close
//   reload  Reload; wait until the host's next model is shown; close
//   sync    Synchronise twice; then linked, a middle-button press and release; close
//   sync-dropped  Synchronise twice at once; linked, a middle-button press released at
//           once; Synchronise and close at once
//   background  the background dialog: texture mode, OK; logs the sky's id and folder index; close
//   export  the scene export command (it has no menu item) with the file dialog
//           answered by VL_DRIVER_EXPORT; logs whether the file is there; close
//   deadlock-gui   the GUI thread waits for good on what never comes (no CPU); logs "deadlocked"
//   hang-commands  the command thread waits for good between two commands (no CPU);
//                  logs "hung"; the frame stays open

#include "ModalAnswers.h"
#include "FrameInput.h"
#include "renderer/Background.h"
#include "renderer/RaytraceImpl.h"
#include "viewer/BackgroundSettingsDialog.h"
#include "viewer/IpcInterfaceApp.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerStartUp.h"
#include "viewer/WindowLayout.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/timer.h>

#include <chrono>
#include <condition_variable>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace {

using vl::MainFrame;
using Clock = std::chrono::steady_clock;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class DriverApp : public wxApp {
public:
    bool OnInit() override {
        std::setlocale(LC_CTYPE, "");
        const std::string stage = Env("VL_STAGE_DIR");
        frame_ = vl::StartViewer(*this, stage.empty() ? vl::ProgramFolder() : wxString::FromUTF8(stage));
        if (frame_ == nullptr) return false;
        log_ = std::fopen(Env("VL_DRIVER_LOG").c_str(), "a");
        Script(Env("VL_DRIVER_SCENARIO"));
        ticker_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        ticker_.Start(10);
        return true;
    }
    int OnExit() override {
        ticker_.Stop();
        if (log_) std::fclose(log_);
        return wxApp::OnExit();
    }

private:
    // A step answers true once it is done; the ticker runs the steps in order.
    using Step = std::function<bool()>;

    void Then(std::function<void()> action) {
        steps_.push_back([action = std::move(action)] {
            action();
            return true;
        });
    }
    void WaitUntil(std::function<bool()> condition) { steps_.push_back(std::move(condition)); }
    void Wait(double seconds) {
        const auto length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        auto until = std::make_shared<Clock::time_point>();
        steps_.push_back([until, length] {
            if (*until == Clock::time_point()) *until = Clock::now() + length;
            return Clock::now() >= *until;
        });
    }
    void Tick() {
        while (!steps_.empty() && !closed_ && steps_.front()()) steps_.pop_front();
    }

    bool Idle() const { return frame_->Renderer()->renderState == vl::RenderState::Idle; }
    // The host's model is prepared and its image shown.
    bool Shown() const { return frame_->IsEnabled() && frame_->RenderedForHost() && Idle(); }
    wxPoint PanelCentre() const {
        const wxSize panel = frame_->DrawingPanel()->GetClientSize();
        return {panel.x / 2, panel.y / 2};
    }
    void SetLink(bool linked) {
        if (frame_->GetCameraLink() != linked) vl::test::ClickTool(*frame_, vl::kCmdCameraLink);
    }
    void CloseFrame() {
        closed_ = true;
        frame_->Close(true);
    }

    void Log(const std::string& name, const std::string& values) {
        if (!log_) return;
        std::fprintf(log_, "%s %s\n", name.c_str(), values.c_str());
        std::fflush(log_);
    }
    static std::string Numbers(std::initializer_list<double> values) {
        std::string text;
        for (double v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
        return text;
    }
    void LogCamera(const std::string& name) {
        const vl::CameraSnapshot c = frame_->Renderer()->CurrentCamera();
        Log(name, Numbers({c.eye[0], c.eye[1], c.eye[2], c.viewDirection[0], c.viewDirection[1],
                           c.viewDirection[2], c.fieldOfView}));
    }

    // Blocks the calling thread for good without using the CPU.
    static void WaitForever() {
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        never.wait(lock, [] { return false; });
    }

    void Script(const std::string& scenario) {
        WaitUntil([this] { return Shown(); });
        if (scenario == "deadlock-gui") {
            Then([this] {
                Log("deadlocked", "");
                WaitForever();
            });
            return;
        }
        if (scenario == "hang-commands") {
            Then([this] {
                frame_->Ipc()->RunOnCommandThread(WaitForever);
                Log("hung", "");
            });
            return;
        }
        if (scenario == "walk") {
            Then([this] {
                SetLink(Env("VL_DRIVER_LINK") == "1");
                vl::test::ClickTool(*frame_, vl::kCmdWalkMode);
                vl::test::PressKey(*frame_, 'W', true);
            });
            Wait(0.3);
            Then([this] {
                vl::test::PressKey(*frame_, 'W', false);
                LogCamera("released");
            });
            // A step of a few microseconds can leave the eye a float's width above
            // its height, and the fall it starts ends on the next step.
            Wait(0.3);
            Then([this] { Log("navigating", std::to_string(frame_->Navigating())); });
        } else if (scenario == "reload") {
            Then([this] {
                Log("enabled", std::to_string(frame_->IsEnabled()));
                vl::test::ClickTool(*frame_, vl::kCmdReload);
                Log("reloaded-enabled", std::to_string(frame_->IsEnabled()));
                Log("reloaded-shown", std::to_string(frame_->RenderedForHost()));
            });
            WaitUntil([this] { return Shown(); });
            Then([this] {
                Log("shown-again", std::to_string(frame_->IsEnabled()));
                Log("triangles", std::to_string(frame_->Renderer()->scene.triangleTotal));
            });
        } else if (scenario == "sync") {
            // The host's answers come while the frame runs on.
            Then([this] { vl::test::ClickTool(*frame_, vl::kCmdSyncCamera); });
            WaitUntil([this] { return !frame_->AwaitsHost(); });
            Then([this] {
                LogCamera("synced");
                const vl::Background& sky = *frame_->Sky();
                Log("sky", Numbers({sky.northAngle, sky.latitude, sky.longitude, sky.timeZone}));
                Log("sun-time", frame_->GetStatusBar()->GetStatusText(1).utf8_string());
                const Eigen::Vector3f pivot = frame_->Navigation().orbitPivot;
                Log("synced-pivot", Numbers({pivot.x(), pivot.y(), pivot.z()}));
            });
            WaitUntil([this] { return Idle(); });
            // The host has nothing to tell this time.
            Then([this] { vl::test::ClickTool(*frame_, vl::kCmdSyncCamera); });
            WaitUntil([this] { return !frame_->AwaitsHost(); });
            Then([this] {
                LogCamera("synced-again");
                SetLink(true);
                vl::test::SendMouse(*frame_, wxEVT_MIDDLE_DOWN, PanelCentre());
            });
            // The host's pivot comes while the orbit goes on.
            WaitUntil([this] { return !frame_->AwaitsHost(); });
            Then([this] {
                const Eigen::Vector3f pivot = frame_->Navigation().orbitPivot;
                Log("orbit-pivot", Numbers({pivot.x(), pivot.y(), pivot.z()}));
                vl::test::SendMouse(*frame_, wxEVT_MIDDLE_UP, PanelCentre());
            });
            WaitUntil([this] { return Idle(); });
        } else if (scenario == "sync-dropped") {
            // Answers to questions asked again since, or to an orbit that has ended, are dropped.
            Then([this] {
                vl::test::ClickTool(*frame_, vl::kCmdSyncCamera);
                vl::test::ClickTool(*frame_, vl::kCmdSyncCamera);
            });
            WaitUntil([this] { return !frame_->AwaitsHost(); });
            WaitUntil([this] { return Idle(); });
            Then([this] {
                LogCamera("synced");
                const vl::Background& sky = *frame_->Sky();
                Log("sky", Numbers({sky.northAngle, sky.latitude, sky.longitude, sky.timeZone}));
                SetLink(true);
                vl::test::SendMouse(*frame_, wxEVT_MIDDLE_DOWN, PanelCentre());
                vl::test::SendMouse(*frame_, wxEVT_MIDDLE_UP, PanelCentre());
            });
            WaitUntil([this] { return !frame_->AwaitsHost(); });
            Then([this] {
                const Eigen::Vector3f pivot = frame_->Navigation().orbitPivot;
                Log("orbit-pivot", Numbers({pivot.x(), pivot.y(), pivot.z()}));
                vl::test::ClickTool(*frame_, vl::kCmdSyncCamera);
            });
        } else if (scenario == "export") {
            Then([this] {
                const std::string path = Env("VL_DRIVER_EXPORT");
                // A failed export says so in a message box, answered here too.
                wxTEST_DIALOG(vl::test::ChooseMenuItem(*frame_, vl::kCmdExportEmbreeXml),
                              vl::test::ExpectFileDialog(wxString::FromUTF8(path)),
                              vl::test::ExpectMessageBox(wxID_OK).Optional());
                Log("exported", std::to_string(std::filesystem::exists(path)));
            });
        } else if (scenario == "background") {
            Then([this] {
                wxTEST_DIALOG(vl::test::ClickTool(*frame_, vl::kCmdBackground),
                              vl::test::ExpectDialog<vl::BackgroundSettingsDialog>([](vl::BackgroundSettingsDialog& d) {
                                  // The user picks the texture mode and leaves the folder unchosen.
                                  d.TextureRadio()->SetValue(true);
                                  wxCommandEvent event(wxEVT_RADIOBUTTON, d.TextureRadio()->GetId());
                                  event.SetEventObject(d.TextureRadio());
                                  d.TextureRadio()->GetEventHandler()->ProcessEvent(event);
                                  return wxID_OK;
                              }));
                const vl::Background& sky = *frame_->Sky();
                Log("background", std::to_string(sky.backgroundId) + " " + std::to_string(sky.cubeMapIndex));
            });
            WaitUntil([this] { return Idle(); });
        }
        Then([this] { CloseFrame(); });
    }

    MainFrame* frame_ = nullptr;
    std::FILE* log_ = nullptr;
    wxTimer ticker_;
    std::deque<Step> steps_;
    bool closed_ = false;
};

}  // namespace

wxIMPLEMENT_APP(DriverApp);
