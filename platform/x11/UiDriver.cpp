// vl-uidriver: the user's hands for end-to-end tests under an X server without a
// window manager, for tests written in Ruby.
//
//   vl-uidriver window  <pid> [seconds]           prints the main window's id once mapped
//   vl-uidriver close   <pid>                     closes it as a window manager would
//   vl-uidriver wheel   <pid> <fx> <fy> <notches>  fx, fy: 0..1 of the window; + is away from the user
//   vl-uidriver key     <pid> <keysym> <milliseconds>
//   vl-uidriver capture <pid> <file.ppm>          what the window shows, as a binary PPM
// Exit status 0 on success, 1 when the window is not there or the action failed,
// 2 on bad arguments.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/x11/WindowProbe.h"

namespace {

unsigned long WaitWindow(vl::x11::WindowProbe& probe, int pid, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        if (unsigned long window = probe.FindWindow(pid)) return window;
        if (std::chrono::steady_clock::now() >= until) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool WritePpm(const vl::x11::RgbImage& image, const char* path) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    const bool written = std::fwrite(image.pixels.data(), 1, image.pixels.size(), file) == image.pixels.size();
    return std::fclose(file) == 0 && written;
}

int Usage() {
    std::fprintf(stderr, "usage: vl-uidriver window|close|wheel|key|capture <pid> ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    const int pid = std::atoi(argv[2]);
    vl::x11::WindowProbe probe;
    if (!probe.Connected()) {
        std::fprintf(stderr, "vl-uidriver: no display\n");
        return 1;
    }
    const double seconds = command == "window" && argc > 3 ? std::atof(argv[3]) : 10.0;
    const unsigned long window = WaitWindow(probe, pid, seconds);
    if (!window) {
        std::fprintf(stderr, "vl-uidriver: process %d has no window\n", pid);
        return 1;
    }
    if (command == "window") {
        std::printf("%lu\n", window);
        return 0;
    }
    if (command == "close") return probe.RequestClose(window) ? 0 : 1;
    if (command == "wheel" && argc == 6)
        return probe.Scroll(window, std::atof(argv[3]), std::atof(argv[4]), std::atoi(argv[5])) ? 0 : 1;
    if (command == "key" && argc == 5) return probe.PressKey(window, argv[3], std::atoi(argv[4])) ? 0 : 1;
    if (command == "capture" && argc == 4) {
        const auto image = probe.Capture(window);
        return image && WritePpm(*image, argv[3]) ? 0 : 1;
    }
    return Usage();
}
