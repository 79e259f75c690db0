// A stand-in viewer for the end-to-end tests: the real IPC server with a recording
// vl::IVellicor, started by the real client as the viewer program is
// ("<program> -h<channel> -p<host pid>"). Every call goes to the file named by
// VL_IPC_TEST_LOG, one line each, written before the command is acknowledged.
// ShowMessage texts starting with "!" make it misbehave on purpose.

#include "common/IpcCommand.h"
#include "tests/ipc/RecordingVellicor.h"
#include "tests/support/MachineLoad.h"
#include "platform/ipc/ViewerProcess.h"
#include "viewer/IpcInterfaceApp.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace vl::test;

class RecordingViewer final : public RecordingVellicor {
public:
    RecordingViewer(const char* logPath, int channel) : channel_(channel) {
        log_ = std::fopen(logPath ? logPath : "/dev/null", "a");
    }
    ~RecordingViewer() override {
        if (log_) std::fclose(log_);
    }

    void Attach(vl::IpcInterfaceApp* app) { app_ = app; }
    void Record(const std::string& line) override {
        std::lock_guard lock(mutex_);
        if (!log_) return;
        std::fprintf(log_, "%s | block=%zu reopens=%u\n", line.c_str(), app_ ? app_->BlockSize() : 0,
                     app_ ? app_->BlockReopenCount() : 0);
        std::fflush(log_);
    }
    void RequestClose() {
        std::lock_guard lock(mutex_);
        closing_ = true;
        closed_.notify_all();
    }
    void WaitForClose() {
        std::unique_lock lock(mutex_);
        closed_.wait(lock, [&] { return closing_; });
    }
    void SleepUnlessClosed(std::chrono::milliseconds length) {
        std::unique_lock lock(mutex_);
        closed_.wait_for(lock, length, [&] { return closing_; });
    }

    void PrepareRendering() override {
        // Loads as the main frame does while it prepares the scene, and asks the host the rest.
        const auto gamma = app_->LoadParameter("gamma");
        const vl::StoredParameter presets = app_->LoadStoredParameter("presets");
        const auto scenes = app_->GetScenes();
        const auto camera = app_->RequestCameraInfo();
        const auto shadow = app_->RequestShadowInfo();
        std::ostringstream s;
        s << "PrepareRendering gamma=" << (gamma ? Hex(*gamma) : "none")
          << " presets=" << (!presets.answered ? "unread" : presets.bytes ? Hex(*presets.bytes) : "none")
          << " scenes=";
        if (scenes) {
            s << scenes->size();
            for (const auto& scene : *scenes)
                s << ":" << std::string(scene.name.begin(), scene.name.end()) << "@" << Floats(scene.eye, 3) << "/"
                  << int(scene.applyDate) << "/" << scene.dateTime[0] << "/" << scene.extra;
        } else {
            s << "none";
        }
        s << " camera=" << (camera ? Floats(camera->eye, 3) + ";" + Floats(camera->pivot, 3) : "none");
        s << " shadow=" << (shadow ? std::to_string(shadow->year) + "/" + std::to_string(shadow->timeZone) : "none");
        Record(s.str());
    }

    bool Act(const std::string& t) override {
        if (t == "!die") std::raise(SIGKILL);
        if (t == "!die-keep-channel") {
            // A child that holds the channel open: the host can only see the death through waitpid.
            auto holder = vl::ipc::ViewerProcess::Spawn("/bin/sleep", {"sleep", "4"}, channel_);
            holder.Release();
            std::raise(SIGKILL);
        }
        // Asleep past the bounds the host's tests give it on this machine, however busy,
        // and closed as asked (a quit is not made to wait out the rest).
        if (t == "!hang") SleepUnlessClosed(vl::test::LoadBound(std::chrono::seconds(3)));
        // Asleep until the host ends it.
        if (t == "!stuck") std::this_thread::sleep_for(std::chrono::minutes(1));
        if (t == "!spin") {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            for (volatile unsigned n = 0; std::chrono::steady_clock::now() < end;) n = n + 1;
        }
        if (t == "!fds") {
            // What this process holds open, by what each descriptor is.
            std::string held;
            for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
                std::error_code error;
                held += " " + entry.path().filename().string() + "=" +
                        std::filesystem::read_symlink(entry.path(), error).string();
            }
            Record("ShowMessage fds" + held);
            return true;
        }
        if (t == "!link") linked = true;
        if (t == "!close") RequestClose();
        if (t == "!post-camera") {
            const float eye[3] = {1, 2, 3}, dir[3] = {0, 1, 0}, up[3] = {0, 0, 1};
            app_->PostCameraChanged(eye, dir, up, 0.75f);
        }
        if (t == "!post-datetime") app_->PostDatetimeUpdated(2024, 6, 21, 12, 30, 15);
        if (t == "!save") {
            const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
            app_->SaveParameter("light_factors", bytes, sizeof bytes);
        }
        if (t == "!load") {
            const auto value = app_->LoadParameter("gamma");
            Record("ShowMessage load=" + (value ? Hex(*value) : std::string("none")));
            return true;
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::condition_variable closed_;
    bool closing_ = false;
    std::FILE* log_ = nullptr;
    vl::IpcInterfaceApp* app_ = nullptr;
    int channel_;
};

bool Decimal(const char* arg, const char* prefix, int& value) {
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(arg, prefix, n) != 0 || arg[n] == 0) return false;
    char* end = nullptr;
    const long v = std::strtol(arg + n, &end, 10);
    if (*end != 0) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int channel = -1, host = -1;
    for (int i = 1; i < argc; ++i)
        if (!Decimal(argv[i], "-h", channel) && !Decimal(argv[i], "-p", host)) return 2;
    if (channel < 0 || host < 0) return 2;

    // A viewer that never comes up, for the host's start time limit.
    if (std::getenv("VL_IPC_TEST_NEVER_READY")) {
        std::FILE* log = std::fopen(std::getenv("VL_IPC_TEST_LOG"), "a");
        if (log) std::fprintf(log, "Stuck %d\n", vl::ipc::CurrentProcessId()), std::fclose(log);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    RecordingViewer viewer(std::getenv("VL_IPC_TEST_LOG"), channel);
    vl::IpcInterfaceApp app(&viewer, channel, host);
    viewer.Attach(&app);
    if (const char* ms = std::getenv("VL_IPC_TEST_SEND_MS")) app.SetSendTimeLimit(std::chrono::milliseconds(std::atoi(ms)));
    if (!app.Open()) {
        viewer.Record("OpenFailed");
        return 1;
    }
    app.SetCloseRequestHandler([&] { viewer.RequestClose(); });
    app.StartCommandThread();
    viewer.Record("Ready");
    app.SignalReady();
    viewer.WaitForClose();
    // As the main frame closes: tell the host, stop the command thread, close.
    app.PostRendererQuit();
    app.StopCommandThread();
    viewer.Record("Closed");
    app.Close();
    return 0;
}
