#pragma once
// The main of a benchmark's stand-in viewer: the real IPC server over the given
// command interface, started by the client as the viewer is ("-h<channel>
// -p<host pid>"), serving until the client asks it to close.

#include "viewer/IpcInterfaceApp.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vl::bench {

inline int ServeUntilClosed(IVellicor& target, int argc, char** argv) {
    auto value = [](const char* arg, const char* prefix) {
        return std::strncmp(arg, prefix, 2) == 0 ? std::atoi(arg + 2) : -1;
    };
    if (argc != 3) return 2;
    IpcInterfaceApp app(&target, value(argv[1], "-h"), value(argv[2], "-p"));
    if (!app.Open()) return 1;
    std::mutex mutex;
    std::condition_variable closed;
    bool closing = false;
    app.SetCloseRequestHandler([&] {
        std::lock_guard lock(mutex);
        closing = true;
        closed.notify_all();
    });
    app.StartCommandThread();
    app.SignalReady();
    std::unique_lock lock(mutex);
    closed.wait(lock, [&] { return closing; });
    lock.unlock();
    app.Close();
    return 0;
}

}  // namespace vl::bench
