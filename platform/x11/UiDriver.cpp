// vl-uidriver: the user's hands for end-to-end tests under an X server, with a
// window manager or without, for tests written in Ruby.
//
//   vl-uidriver window  <pid> [seconds [title]]   prints the window's id once mapped
//   vl-uidriver close   <pid> [title]             closes it as a window manager would
//   vl-uidriver wheel   <pid> <fx> <fy> <notches> [title]  fx, fy: 0..1 of the window; + is away from the
//                                                          user; 0 notches only moves the pointer there
//   vl-uidriver key     <pid> <keysym> <milliseconds> [title]   "Shift_L+Down": held together
//   vl-uidriver type    <pid> <text> [title]      types printable ASCII text
//   vl-uidriver capture <pid> <file.ppm> [title]  what the window shows, as a binary PPM
//   vl-uidriver click   <pid> <x> <y> [title]     a left click at a pixel of the window
//   vl-uidriver dclick  <pid> <x> <y> [title]     a double click there
//   vl-uidriver rclick  <pid> <x> <y> [title]     a right click there
//   vl-uidriver press   <keysym> <milliseconds>   the key held wherever the keyboard is
//   vl-uidriver drag    <pid> <x0> <y0> <x1> <y1> [title]   left button held from one pixel to another
//   vl-uidriver locate  <pid> <picture.png> [title]   prints "x y", the centre of the picture in the window
//   vl-uidriver shows   <pid> <title> <picture.png>...  prints each picture the window shows, one a line,
//                                                   all looked for in one look at the window
//   vl-uidriver geometry <pid> [title]            prints "x y width height" of its client area on the screen
//   vl-uidriver frame   <pid> [title]             the same of the window with the window manager's frame
//   vl-uidriver workarea                          the same of the screen's work area
//   vl-uidriver move    <pid> <dx> <dy> [title]   moves it as a user does (by its title bar under a window manager)
//   vl-uidriver popups  <pid>                     prints the kind of each popup it shows, one a line
//   vl-uidriver focused                           prints the title of the window that has the keyboard
//   vl-uidriver manager                           prints the window manager's name; 1 on a bare display
// With a title the command acts on the process's window of that title (waiting
// for it up to 10 s), otherwise on its main window.
// Exit status 0 on success, 1 when the window is not there or the action failed,
// 2 on bad arguments.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/x11/PictureSearch.h"
#include "platform/x11/WindowProbe.h"

#include <FreeImage.h>

namespace {

unsigned long WaitWindow(vl::x11::WindowProbe& probe, int pid, double seconds, const char* title) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        if (unsigned long window = title ? probe.FindWindow(pid, title) : probe.FindWindow(pid)) return window;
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

std::optional<vl::x11::RgbaImage> ReadPicture(const char* path) {
    FIBITMAP* loaded = FreeImage_Load(FreeImage_GetFileType(path, 0), path, 0);
    if (loaded == nullptr) return std::nullopt;
    FIBITMAP* rgba = FreeImage_ConvertTo32Bits(loaded);
    FreeImage_Unload(loaded);
    if (rgba == nullptr) return std::nullopt;
    vl::x11::RgbaImage picture;
    picture.width = static_cast<int>(FreeImage_GetWidth(rgba));
    picture.height = static_cast<int>(FreeImage_GetHeight(rgba));
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    for (int y = 0; y < picture.height; ++y) {
        // FreeImage keeps the bottom row first, each pixel as B, G, R, A.
        const BYTE* row = FreeImage_GetScanLine(rgba, picture.height - 1 - y);
        for (int x = 0; x < picture.width; ++x) {
            std::uint8_t* out = &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * 4];
            out[0] = row[x * 4 + FI_RGBA_RED];
            out[1] = row[x * 4 + FI_RGBA_GREEN];
            out[2] = row[x * 4 + FI_RGBA_BLUE];
            out[3] = row[x * 4 + FI_RGBA_ALPHA];
        }
    }
    FreeImage_Unload(rgba);
    return picture;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: vl-uidriver window|close|wheel|key|type|capture|click|dclick|rclick|drag|locate|geometry|frame|"
                 "move|popups|shows <pid> ...\n"
                 "       vl-uidriver workarea|manager|focused|press\n");
    return 2;
}

void PrintRect(const vl::x11::ScreenRect& rect) {
    std::printf("%d %d %d %d\n", rect.x, rect.y, rect.width, rect.height);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    vl::x11::WindowProbe probe;
    if (!probe.Connected()) {
        std::fprintf(stderr, "vl-uidriver: no display\n");
        return 1;
    }
    if (command == "manager" && argc == 2) {
        const auto name = probe.WindowManager();
        if (!name) return 1;
        std::printf("%s\n", name->c_str());
        return 0;
    }
    if (command == "workarea" && argc == 2) {
        const auto area = probe.WorkArea();
        if (!area) return 1;
        PrintRect(*area);
        return 0;
    }
    if (command == "focused" && argc == 2) {
        const auto title = probe.FocusedTitle();
        if (!title) return 1;
        std::printf("%s\n", title->c_str());
        return 0;
    }
    if (command == "press" && argc == 4) return probe.PressKeyAsIs(argv[2], std::atoi(argv[3])) ? 0 : 1;
    if (argc < 3) return Usage();
    const int pid = std::atoi(argv[2]);
    if (command == "popups" && argc == 3) {
        for (const std::string& kind : probe.Popups(pid)) std::printf("%s\n", kind.c_str());
        return 0;
    }
    if (command == "shows" && argc >= 4) {
        const unsigned long window = WaitWindow(probe, pid, 10.0, argv[3]);
        const auto image = window ? probe.Capture(window) : std::nullopt;
        if (!image) return 1;
        for (int i = 4; i < argc; ++i) {
            const auto picture = ReadPicture(argv[i]);
            if (picture && vl::x11::FindPicture(*image, *picture)) std::printf("%s\n", argv[i]);
        }
        return 0;
    }
    const double seconds = command == "window" && argc > 3 ? std::atof(argv[3]) : 10.0;
    // The optional title follows the command's own arguments.
    const int ownArguments = command == "capture" ? 4 : command == "click" || command == "dclick" || command == "rclick" ? 5 : command == "drag" ? 7
                             : command == "locate" ? 4 : command == "key" ? 5 : command == "type" ? 4
                             : command == "window" ? 4 : command == "geometry" || command == "frame" ? 3
                             : command == "move" ? 5 : command == "close" ? 3 : command == "wheel" ? 6
                             : argc;
    const char* title = argc == ownArguments + 1 ? argv[ownArguments] : nullptr;
    if (argc > ownArguments + 1) return Usage();
    const unsigned long window = WaitWindow(probe, pid, seconds, title);
    if (!window) {
        std::fprintf(stderr, "vl-uidriver: process %d has no such window\n", pid);
        return 1;
    }
    if (command == "window") {
        std::printf("%lu\n", window);
        return 0;
    }
    if (command == "close") return probe.RequestClose(window) ? 0 : 1;
    if (command == "wheel" && argc >= 6)
        return probe.Scroll(window, std::atof(argv[3]), std::atof(argv[4]), std::atoi(argv[5])) ? 0 : 1;
    if (command == "key" && argc >= 5) return probe.PressKey(window, argv[3], std::atoi(argv[4])) ? 0 : 1;
    if (command == "type" && argc >= 4) return probe.TypeText(window, argv[3]) ? 0 : 1;
    if (command == "capture" && argc >= 4) {
        const auto image = probe.Capture(window);
        return image && WritePpm(*image, argv[3]) ? 0 : 1;
    }
    if ((command == "click" || command == "dclick" || command == "rclick") && argc >= 5)
        return probe.Click(window, std::atoi(argv[3]), std::atoi(argv[4]), command == "dclick" ? 2 : 1,
                           command == "rclick" ? 3 : 1)
                   ? 0
                   : 1;
    if (command == "drag" && argc >= 7)
        return probe.Drag(window, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])) ? 0
                                                                                                                : 1;
    if (command == "geometry" || command == "frame") {
        const auto rect = command == "frame" ? probe.FrameGeometry(window) : probe.Geometry(window);
        if (!rect) return 1;
        PrintRect(*rect);
        return 0;
    }
    if (command == "move" && argc >= 5) return probe.MoveBy(window, std::atoi(argv[3]), std::atoi(argv[4])) ? 0 : 1;
    if (command == "locate" && argc >= 4) {
        const auto picture = ReadPicture(argv[3]);
        const auto image = probe.Capture(window);
        if (!picture || !image) return 1;
        const auto place = vl::x11::FindPicture(*image, *picture);
        if (!place) return 1;
        std::printf("%d %d\n", place->x, place->y);
        return 0;
    }
    return Usage();
}
