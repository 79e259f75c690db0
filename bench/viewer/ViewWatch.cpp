// bench_view_watch: the eyes and the hand of the Reload benchmark (reload_first_picture.rb)
// on the real viewer under an X server.
//
//   bench_view_watch <viewer pid>
//
// Watches the middle of the viewer's main window (its picture, clear of the
// toolbar and the status bar) and prints a line whenever it changes:
//   view <seconds> <signature> <plain>
// seconds on the monotonic clock (Ruby's Process::CLOCK_MONOTONIC), signature a
// hash of the pixels, plain 1 when the region is one flat colour (an erased view).
// Commands on standard input: "click <x> <y>" clicks that pixel of the window and
// prints "click <seconds>" when the button is released (a tool acts then); "quit"
// ends the program. Exit status 1
// when the window does not show within ten seconds.
#include "platform/x11/WindowProbe.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Look {
    std::uint64_t signature = 0;
    bool plain = false;
};

Look LookAt(const vl::x11::RgbImage& image) {
    const int x0 = image.width / 20, x1 = image.width - image.width / 20;
    const int y0 = image.height / 5, y1 = image.height - image.height / 5;
    std::uint64_t hash = 1469598103934665603ull;
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = image.At(x, y);
            for (int c = 0; c < 3; ++c) {
                hash = (hash ^ p[c]) * 1099511628211ull;
                low[c] = std::min<int>(low[c], p[c]);
                high[c] = std::max<int>(high[c], p[c]);
            }
        }
    }
    const bool plain = high[0] - low[0] < 8 && high[1] - low[1] < 8 && high[2] - low[2] < 8;
    return {hash, plain};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_view_watch <viewer pid>\n");
        return 2;
    }
    const int pid = std::atoi(argv[1]);
    vl::x11::WindowProbe probe;
    if (!probe.Connected()) {
        std::fprintf(stderr, "bench_view_watch: no display\n");
        return 1;
    }
    unsigned long window = 0;
    for (const double until = Now() + 10.0; window == 0 && Now() < until;) {
        window = probe.FindWindow(pid);
        if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (window == 0) {
        std::fprintf(stderr, "bench_view_watch: process %d shows no window\n", pid);
        return 1;
    }

    std::mutex lock;
    std::deque<std::string> commands;
    bool ended = false;
    std::thread reader([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::lock_guard guard(lock);
            commands.push_back(line);
        }
        std::lock_guard guard(lock);
        ended = true;
    });
    reader.detach();

    Look last{0, false};
    bool first = true;
    for (;;) {
        std::string command;
        {
            std::lock_guard guard(lock);
            if (!commands.empty()) {
                command = commands.front();
                commands.pop_front();
            } else if (ended) {
                command = "quit";
            }
        }
        if (command == "quit") break;
        if (command.starts_with("click ")) {
            std::istringstream words(command.substr(6));
            int x = 0, y = 0;
            words >> x >> y;
            probe.Click(window, x, y);
            std::printf("click %.6f\n", Now());
            std::fflush(stdout);
            continue;
        }
        const double at = Now();
        const auto image = probe.Capture(window);
        if (!image) {
            // The window went away: the viewer has ended.
            if (probe.FindWindow(pid) == 0) break;
            continue;
        }
        const Look look = LookAt(*image);
        if (first || look.signature != last.signature) {
            std::printf("view %.6f %016llx %d\n", at, static_cast<unsigned long long>(look.signature), look.plain ? 1 : 0);
            std::fflush(stdout);
            last = look;
            first = false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::_Exit(0);  // the reader may still wait for input
}
