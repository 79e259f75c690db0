// A stand-in for VLApp in the extension's tests: the real IPC server with a
// recording command interface. It writes every command it runs, and every answer
// the host gives it, to commands.log in $VL_FAKE_VIEWER_DIR, one line each.
// Status texts that start with "fake:" are instructions for it:
//   fake:link 0|1                 GetCameraLink's answer (0 at start)
//   fake:post-camera f*10         post a camera change
//   fake:post-date y m d h mi s   post a date change
//   fake:post-save name hexbytes  post stored parameters
//   fake:post-reload              post a reload request
//   fake:ask scenes|camera|shadow ask the host, after the command, and log the answer
//   fake:ask-load name            ask for stored parameters, after the command
//   fake:close                    close as the user would: post the quit notice and end
//   fake:hang                     never finish this command
//   fake:spin                     never finish this command, busy all the while
//   fake:hang-after               finish this command, then let the command thread hang
//                                 (logged as "Hanging" once it does)
//   fake:spin-after               the same, busy all the while (logged as "Spinning")
//   fake:slow ms                  take ms longer over every later batch of faces and preparation
//                                 (logged as "Waiting" each time), unless asked to close
//   fake:ignore-term              ignore SIGTERM from now on
//   fake:brief                    log faces from now on as "Faces <vertices> <triangles>"
// PrepareRendering asks for the stored parameters the way the viewer does. A
// stored block is logged as its bytes, "none" or "unread" (no readable answer).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/TextConversion.h"
#include "platform/ipc/ViewerProcess.h"
#include "viewer/IpcInterfaceApp.h"

namespace {

std::mutex logMutex;
FILE* logFile = nullptr;

void Log(const std::string& line) {
    std::lock_guard lock(logMutex);
    std::fprintf(logFile, "%s\n", line.c_str());
    std::fflush(logFile);
}

std::string Floats(const float* v, int n) {
    std::string s;
    char buffer[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buffer, sizeof buffer, " %.9g", static_cast<double>(v[i]));
        s += buffer;
    }
    return s;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char buffer[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x", b);
        s += buffer;
    }
    return s.empty() ? "-" : s;
}

// A stored block as logged: its bytes, "none" when nothing is stored, "unread"
// when the host gave no answer that could be read.
std::string Loaded(const vl::StoredParameter& stored) {
    if (!stored.answered) return "unread";
    return stored.bytes ? Hex(*stored.bytes) : "none";
}

std::vector<std::uint8_t> Unhex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Narrow(const wchar_t* text) {
    std::string s;
    for (; *text; ++text) {
        wchar_t c = *text;
        std::u16string unit;
        if (c > 0xFFFF) {
            c -= 0x10000;
            unit += char16_t(0xD800 + (c >> 10));
            unit += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            unit += char16_t(c);
        }
        s += vl::Utf16ToUtf8(unit);
    }
    return s;
}

// The fake's "GUI thread": actions that must run after the current command.
class MainQueue {
public:
    void Push(std::function<void()> action) {
        std::lock_guard lock(mutex_);
        actions_.push_back(std::move(action));
        ready_.notify_one();
    }
    // Ends the process after lifetime, so a fake whose host vanished does not linger.
    void Run(std::chrono::seconds lifetime) {
        const auto end = std::chrono::steady_clock::now() + lifetime;
        while (true) {
            std::function<void()> action;
            {
                std::unique_lock lock(mutex_);
                if (!ready_.wait_until(lock, end, [&] { return !actions_.empty(); })) std::_Exit(3);
                action = std::move(actions_.front());
                actions_.pop_front();
            }
            action();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> actions_;
};

MainQueue mainQueue;
vl::IpcInterfaceApp* app = nullptr;

// How much longer every command takes (fake:slow); a close request cuts it short,
// as a real viewer stops its work to close.
class Pace {
public:
    void Set(std::chrono::milliseconds extra) {
        std::lock_guard lock(mutex_);
        extra_ = extra;
    }
    void Close() {
        std::lock_guard lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        if (extra_.count() == 0) return;
        Log("Waiting");
        changed_.wait_for(lock, extra_, [&] { return closing_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::milliseconds extra_ {0};
    bool closing_ = false;
};

Pace pace;

void CloseAndExit() {
    app->PostRendererQuit();
    app->Close();
    Log("Closed");
    std::exit(0);
}

class Recorder final : public vl::IVellicor {
public:
    void PrepareRendering() override {
        pace.Wait();
        Log("PrepareRendering");
        for (const char* name : {"background", "brightness2", "gamma", "eye_height", "light_factors",
                                 "lightMap_settings", "presets"}) {
            Log(std::string("Loaded ") + name + " " + Loaded(app->LoadStoredParameter(name)));
        }
    }
    void DoRendering(const float eye[3], const float direction[3], const float up[3], float fov, const float vector[3],
                     bool showProgress) override {
        Log("DoRendering" + Floats(eye, 3) + Floats(direction, 3) + Floats(up, 3) + Floats(&fov, 1) +
            Floats(vector, 3) + (showProgress ? " 1" : " 0"));
    }
    int AppendMaterial(const float ambient[3], const float diffuse[3], const float specular[3], float diffuseFactor,
                       float specularExponent, float reflectance, int reflectionBlur, float refractionIndex,
                       int refractionBlur, float opacity, bool hasTexture, const char* texturePath,
                       float bumpDepth) override {
        const float rest[] = {diffuseFactor, specularExponent, reflectance, float(reflectionBlur), refractionIndex,
                              float(refractionBlur), opacity, float(hasTexture), bumpDepth};
        Log("AppendMaterial" + Floats(ambient, 3) + Floats(diffuse, 3) + Floats(specular, 3) + Floats(rest, 9) +
            " |" + texturePath);
        return materials_++;
    }
    void AppendPointLight(const float color[3], const float position[3]) override {
        Log("AppendPointLight" + Floats(color, 3) + Floats(position, 3));
    }
    void AppendSpotLight(const float color[3], const float position[3], const float direction[3], float beam,
                         float wide) override {
        Log("AppendSpotLight" + Floats(color, 3) + Floats(position, 3) + Floats(direction, 3) + Floats(&beam, 1) +
            Floats(&wide, 1));
    }
    void AppendDirectionalLight(const float color[3], const float direction[3]) override {
        Log("AppendDirectionalLight" + Floats(color, 3) + Floats(direction, 3));
    }
    void AppendLEMLight(const float color[3], int triangleCount, const float* corners) override {
        Log("AppendLEMLight" + Floats(color, 3) + " " + std::to_string(triangleCount) +
            Floats(corners, triangleCount * 9));
    }
    void AppendFaces(int vertexCount, const float* vertices, int triangleCount, const int* triangles) override {
        pace.Wait();
        if (brief_) return Log("Faces " + std::to_string(vertexCount) + " " + std::to_string(triangleCount));
        std::string indices;
        for (int i = 0; i < triangleCount * 4; ++i) indices += " " + std::to_string(triangles[i]);
        Log("AppendFaces " + std::to_string(vertexCount) + Floats(vertices, vertexCount * 10) + " " +
            std::to_string(triangleCount) + indices);
    }
    void SetModelName(const wchar_t* name) override { Log("SetModelName |" + Narrow(name)); }
    void StartBillboard() override { Log("StartBillboard"); }
    void EndBillboard(const float pivot[3], const float direction[3]) override {
        Log("EndBillboard" + Floats(pivot, 3) + Floats(direction, 3));
    }
    void StartStaticMesh() override { Log("StartStaticMesh"); }
    void EndStaticMesh() override { Log("EndStaticMesh"); }
    void SetBackgroundSettings(float north, float latitude, float longitude, int year, int month, int day, int hour,
                               int minute, int second, float timeZone) override {
        const float v[] = {north, latitude, longitude, float(year), float(month), float(day), float(hour),
                           float(minute), float(second), timeZone};
        Log("SetBackgroundSettings" + Floats(v, 10));
    }
    void ShowMessage(const wchar_t* wide) override {
        const std::string text = Narrow(wide);
        Log("ShowMessage |" + text);
        if (text.rfind("fake:", 0) == 0) Instruct(text.substr(5));
    }
    void SetProgress(float progress) override { Log("SetProgress" + Floats(&progress, 1)); }
    bool GetCameraLink() override {
        Log(std::string("GetCameraLink ") + (linked_ ? "1" : "0"));
        return linked_;
    }

private:
    void Instruct(const std::string& instruction) {
        std::istringstream in(instruction);
        std::string verb;
        in >> verb;
        if (verb == "link") {
            in >> linked_;
        } else if (verb == "post-camera") {
            float v[10] = {};
            for (float& f : v) in >> f;
            app->PostCameraChanged(v, v + 3, v + 6, v[9]);
        } else if (verb == "post-date") {
            int v[6] = {};
            for (int& i : v) in >> i;
            app->PostDatetimeUpdated(v[0], v[1], v[2], v[3], v[4], v[5]);
        } else if (verb == "post-save") {
            std::string name, hex;
            in >> name >> hex;
            const auto bytes = Unhex(hex == "-" ? "" : hex);
            app->SaveParameter(name.c_str(), bytes.data(), static_cast<unsigned>(bytes.size()));
        } else if (verb == "post-reload") {
            app->PostReload();
        } else if (verb == "ask") {
            std::string what;
            in >> what;
            mainQueue.Push([what] { Ask(what); });
        } else if (verb == "ask-load") {
            std::string name;
            in >> name;
            mainQueue.Push([name] {
                Log("Answer load " + name + " " + Loaded(app->LoadStoredParameter(name.c_str())));
            });
        } else if (verb == "close") {
            mainQueue.Push(CloseAndExit);
        } else if (verb == "brief") {
            brief_ = true;
        } else if (verb == "hang") {
            std::this_thread::sleep_for(std::chrono::hours(1));
        } else if (verb == "spin") {
            std::atomic<unsigned long> turns {0};
            for (;;) turns.fetch_add(1, std::memory_order_relaxed);
        } else if (verb == "hang-after") {
            app->RunOnCommandThread([] {
                Log("Hanging");
                std::this_thread::sleep_for(std::chrono::hours(1));
            });
        } else if (verb == "spin-after") {
            app->RunOnCommandThread([] {
                Log("Spinning");
                std::atomic<unsigned long> turns {0};
                for (;;) turns.fetch_add(1, std::memory_order_relaxed);
            });
        } else if (verb == "slow") {
            long ms = 0;
            in >> ms;
            pace.Set(std::chrono::milliseconds(ms));
        } else if (verb == "ignore-term") {
            std::signal(SIGTERM, SIG_IGN);
        }
    }

    static void Ask(const std::string& what) {
        if (what == "scenes") {
            const auto scenes = app->GetScenes();
            if (!scenes) return Log("Answer scenes none");
            std::string line = "Answer scenes " + std::to_string(scenes->size());
            for (const auto& s : *scenes) {
                line += " [" + vl::Utf16ToUtf8(s.name) + "]" + Floats(s.eye, 3) + Floats(s.direction, 3) +
                        Floats(s.up, 3) + Floats(&s.fieldOfView, 1) + (s.applyDate ? " 1" : " 0");
                for (int v : s.dateTime) line += " " + std::to_string(v);
                line += Floats(&s.latitude, 1) + Floats(&s.longitude, 1) + Floats(&s.extra, 1);
            }
            Log(line);
        } else if (what == "camera") {
            const auto info = app->RequestCameraInfo();
            if (!info) return Log("Answer camera none");
            Log("Answer camera" + Floats(info->eye, 3) + Floats(info->direction, 3) + Floats(info->up, 3) +
                Floats(&info->fieldOfView, 1) + Floats(info->pivot, 3));
        } else if (what == "shadow") {
            const auto info = app->RequestShadowInfo();
            if (!info) return Log("Answer shadow none");
            const float place[] = {info->northAngle, info->latitude, info->longitude};
            Log("Answer shadow" + Floats(place, 3) + " " + std::to_string(info->year) + " " +
                std::to_string(info->month) + " " + std::to_string(info->day) + " " + std::to_string(info->hour) +
                " " + std::to_string(info->minute) + " " + std::to_string(info->second) + " " +
                std::to_string(info->timeZone));
        }
    }

    int materials_ = 0;
    bool linked_ = false;
    bool brief_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    int channel = -1, host = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-h", 2) == 0) channel = std::atoi(argv[i] + 2);
        if (std::strncmp(argv[i], "-p", 2) == 0) host = std::atoi(argv[i] + 2);
    }
    const char* dir = std::getenv("VL_FAKE_VIEWER_DIR");
    const std::string path = std::string(dir ? dir : ".") + "/commands.log";
    logFile = std::fopen(path.c_str(), "a");
    if (!logFile || channel < 0 || host < 0) return 1;
    Log("Started " + std::to_string(vl::ipc::CurrentProcessId()));

    Recorder recorder;
    vl::IpcInterfaceApp server(&recorder, channel, host);
    app = &server;
    server.SetSendTimeLimit(std::chrono::milliseconds(3000));
    server.SetCloseRequestHandler([] {
        pace.Close();
        mainQueue.Push(CloseAndExit);
    });
    if (!server.Open() || !server.StartCommandThread() || !server.SignalReady()) return 1;
    mainQueue.Run(std::chrono::seconds(120));
}
