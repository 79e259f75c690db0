// The watch on the GUI thread meets the loops that windows run inside a handler:
// a modal dialog's, the toolkit's file chooser's, a popup menu's. The calls it
// hands the GUI thread run inside them, so a window waiting there for the user
// is never taken for a frozen one.

#include "platform/toolkit/MainLoopCall.h"
#include "platform/toolkit/NativeDialog.h"
#include "platform/toolkit/PopupMenu.h"
#include "viewer/GuiWatchdog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace vl;
using namespace std::chrono_literals;

TEST(GuiWatchdogLoops, ModalDialogsFileChoosersAndPopupMenusAreNotTakenForAFrozenWindow) {
    const auto limit = 2000ms;
    std::atomic<int> frozen {0};
    // The calls run on the GUI thread; shared with calls that may run after the test.
    const auto ran = std::make_shared<std::atomic<int>>(0);
    GuiWatchdog watchdog;
    // As the viewer program watches: through the main loop, counting the calls that ran.
    const GuiWatchdog::Post post = [ran](std::function<void()> call) {
        platform::CallInMainLoop([ran, call] {
            ++*ran;
            call();
        });
    };
    ASSERT_TRUE(watchdog.Start(limit, post, [&] { ++frozen; }));
    std::atomic<bool> stop {false};
    std::thread host([&] {
        while (!stop) {
            watchdog.HostActive();
            std::this_thread::sleep_for(5ms);
        }
    });
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Loops");
    frame->Show();

    // Each loop runs for more than twice the limit, then a timer ends it as the user would.
    struct Loop {
        const char* name;
        std::function<void(const std::function<void(std::function<void()>)>& endLater)> run;
    };
    const std::vector<Loop> loops = {
        {"a modal dialog",
         [&](const auto& endLater) {
             wxDialog dialog(frame, wxID_ANY, "Question");
             endLater([&] { dialog.EndModal(wxID_CANCEL); });
             dialog.ShowModal();
         }},
        {"the file chooser",
         [&](const auto& endLater) {
             wxFileDialog dialog(frame, "Open", "", "", "*.*", wxFD_OPEN);
             endLater([&] {
                 if (dialog.IsModal())
                     dialog.EndModal(wxID_CANCEL);
                 else
                     platform::CancelNativeDialog(dialog);
             });
             dialog.ShowModal();
         }},
        {"a popup menu",
         [&](const auto& endLater) {
             wxMenu menu;
             menu.Append(wxID_ANY, "Item");
             endLater([&] { platform::CancelPopupMenu(menu); });
             frame->GetPopupMenuSelectionFromUser(menu, wxPoint(10, 10));
         }},
    };
    for (const Loop& loop : loops) {
        wxTimer timer;
        std::function<void()> end;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { end(); });
        const int before = *ran;
        loop.run([&](std::function<void()> ending) {
            end = std::move(ending);
            timer.StartOnce(static_cast<int>(5 * limit.count() / 2));
        });
        timer.Stop();
        EXPECT_EQ(frozen, 0) << loop.name;
        EXPECT_GT(*ran, before) << loop.name << ": the watchdog's calls ran inside it";
    }
    stop = true;
    host.join();
    watchdog.Stop();
    frame->Destroy();
    EXPECT_EQ(frozen, 0);
}
