// The progress window: reset, Cancel, the timer's copy of percent and text, the
// close box, and a worker writing while the GUI thread shows.

#include "WxTestEnvironment.h"
#include "viewer/ProgressCancelDialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <atomic>
#include <thread>

using namespace vl;

namespace {

// Reaches the dialog's gauge, label and Cancel button for the checks, and inherits the dialog's
// constructors so it is built exactly like one.
class ProbedProgress : public ProgressCancelDialog {
public:
    using ProgressCancelDialog::ProgressCancelDialog;
    wxGauge* Gauge() const { return m_gauge; }
    wxStaticText* Label() const { return m_label; }
    wxButton* CancelButton() const { return m_cancelButton; }
    // Sends the button event a real click would send, with the button's id and object, through the
    // button's own handler; a command event travels up to the dialog, so its Cancel handler has
    // run before this returns, with no event loop.
    void ClickCancel() {
        wxCommandEvent click(wxEVT_BUTTON, m_cancelButton->GetId());
        click.SetEventObject(m_cancelButton);
        m_cancelButton->GetEventHandler()->ProcessEvent(click);
    }
};

// A shown parent frame owns the progress window, and onCancel only counts, so a test can compare
// the asks that reached the job runner with the clicks and keys it made.
struct Fixture {
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(50, 50), wxSize(400, 300));
    ProbedProgress* progress = new ProbedProgress(parent);
    int cancels = 0;  // the job runner's cancels asked for
    Fixture() {
        parent->Show();
        progress->onCancel = [this] { ++cancels; };
    }
    ~Fixture() { parent->Destroy(); }  // takes the progress window with it
};

// A key as the toolkit hands it to the window first; true when it went no further.
bool PressKey(wxWindow& window, int key) {
    // A char-hook event reaches the top-level window before any focused control does, so this is
    // where the dialog decides which keys stop.
    wxKeyEvent press(wxEVT_CHAR_HOOK);
    press.m_keyCode = key;
    press.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(press);
    // The key went no further when no handler called Skip on it.
    return !press.GetSkipped();
}

// Builds the vetoable close event that the close box or window manager would send, and reports
// whether the dialog vetoed it.
bool CloseFromWindowManager(wxWindow* window) {
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, window->GetId());
    close.SetEventObject(window);
    close.SetCanVeto(true);
    window->GetEventHandler()->ProcessEvent(close);
    return close.GetVeto();
}

}  // namespace

TEST(ProgressCancelDialog, LaidOutAsACaptionOnlyFloatingFrame) {
    Fixture f;
    EXPECT_TRUE(f.progress->HasFlag(wxCAPTION));
    EXPECT_TRUE(f.progress->HasFlag(wxFRAME_FLOAT_ON_PARENT));
    EXPECT_TRUE(f.progress->HasFlag(wxFRAME_NO_TASKBAR));
    EXPECT_FALSE(f.progress->HasFlag(wxCLOSE_BOX));
    EXPECT_FALSE(f.progress->HasFlag(wxSYSTEM_MENU));
    // The expected size holds only at 96 dpi; on a scaled screen it differs.
    EXPECT_EQ(f.progress->GetSize(), wxSize(300, 133));  // at 96 dpi
    EXPECT_EQ(f.progress->Gauge()->GetRange(), 100);
    EXPECT_EQ(f.progress->CancelButton()->GetLabel(), "Cancel");
    EXPECT_FALSE(f.progress->IsShown());
}

TEST(ProgressCancelDialog, ResetClearsAndChoosesTheCancelButton) {
    Fixture f;
    // Both passes use one dialog, so the second also shows that Finish leaves it ready for another
    // Begin.
    for (const bool showCancel : {false, true}) {
        // Stale percent and text are shown first, so the checks below prove that Begin clears them
        // rather than finding them empty.
        f.progress->SetPercent(40);
        f.progress->SetText("old");
        f.progress->ShowProgress();
        f.progress->Begin(showCancel);
        EXPECT_EQ(f.progress->CancelButton()->IsShown(), showCancel);
        EXPECT_EQ(f.progress->Gauge()->GetValue(), 0);
        EXPECT_EQ(f.progress->Label()->GetLabel(), "");
        EXPECT_TRUE(f.progress->IsShown());
        EXPECT_TRUE(f.progress->Running());
        f.progress->Finish();
        EXPECT_FALSE(f.progress->IsShown());
        EXPECT_FALSE(f.progress->Running());
    }
}

TEST(ProgressCancelDialog, CancelTwiceAsksTwiceAndKeepsTheWindow) {
    Fixture f;
    f.progress->Begin(true);
    f.progress->ClickCancel();
    f.progress->ClickCancel();
    // Cancel neither hides nor disables the dialog, so each click reaches onCancel and the window
    // stays until Finish.
    EXPECT_EQ(f.cancels, 2) << "the runner's cancel takes a second ask as the first";
    EXPECT_TRUE(f.progress->IsShown());
    f.progress->Finish();
}

// The window has the keyboard while a job runs, and only Escape (or a click of
// Cancel) asks the job to end: Return, Space and the navigation keys, meant for
// another window, stop at it; Cancel is neither the default button nor on the
// keyboard's way.
TEST(ProgressCancelDialog, OnlyEscapeOfTheKeysAsksTheJobToEnd) {
    Fixture f;
    f.progress->Begin(true);
    // Tab cannot move focus to Cancel, and Return does not press it as the default button; only
    // Escape or a mouse click reaches it.
    EXPECT_FALSE(f.progress->CancelButton()->CanAcceptFocusFromKeyboard());
    EXPECT_NE(f.progress->GetDefaultItem(), f.progress->CancelButton());
    for (const int key : {int(WXK_RETURN), int(WXK_NUMPAD_ENTER), int(WXK_SPACE), int(WXK_NUMPAD_SPACE), int(WXK_TAB),
                          int(WXK_LEFT), int(WXK_RIGHT), int(WXK_UP), int(WXK_DOWN), int(WXK_F10), int('C')}) {
        EXPECT_TRUE(PressKey(*f.progress, key)) << "key " << key << " goes no further";
        EXPECT_EQ(f.cancels, 0) << "key " << key;
    }
    EXPECT_TRUE(PressKey(*f.progress, WXK_ESCAPE));
    EXPECT_EQ(f.cancels, 1);
    EXPECT_TRUE(f.progress->IsShown()) << "until the job has ended";
    f.progress->Finish();
    // Escape is still swallowed once no job runs, but it no longer reaches onCancel.
    EXPECT_TRUE(PressKey(*f.progress, WXK_ESCAPE));
    EXPECT_EQ(f.cancels, 1) << "no job runs";
}

TEST(ProgressCancelDialog, OnlyTheTimerCopiesPercentAndText) {
    Fixture f;
    f.progress->Reset(true);
    f.progress->SetPercent(55);
    f.progress->SetText("Rendering...\nline two");
    // Setting percent and text leaves the controls alone; only ShowProgress copies them.
    EXPECT_EQ(f.progress->Gauge()->GetValue(), 0);
    EXPECT_EQ(f.progress->Label()->GetLabel(), "");
    f.progress->ShowProgress();
    EXPECT_EQ(f.progress->Gauge()->GetValue(), 55);
    EXPECT_EQ(f.progress->Label()->GetLabel(), "Rendering...\nline two");

    const struct {
        int written, shown;
    } cases[] = {{100, 100}, {250, 100}, {-3, 0}, {0, 0}};
    for (const auto& c : cases) {
        f.progress->SetPercent(c.written);
        f.progress->ShowProgress();
        EXPECT_EQ(f.progress->Gauge()->GetValue(), c.shown) << c.written;
    }
}

TEST(ProgressCancelDialog, TimerShowsProgressOnTheGuiThread) {
    Fixture f;
    f.progress->Begin(false);
    f.progress->SetPercent(75);
    f.progress->SetText("Writing a file...");
    // Begin starts a timer whose ticks copy the values. The loop lets events run for up to two
    // seconds and stops early once the gauge shows 75.
    const wxLongLong until = wxGetLocalTimeMillis() + 2000;
    while (f.progress->Gauge()->GetValue() != 75 && wxGetLocalTimeMillis() < until) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    EXPECT_EQ(f.progress->Gauge()->GetValue(), 75);
    EXPECT_EQ(f.progress->Label()->GetLabel(), "Writing a file...");
    f.progress->Finish();
}

TEST(ProgressCancelDialog, CloseBoxIgnoredWhileAJobRunsAndOnlyHidesAfter) {
    Fixture f;
    f.progress->Begin(true);
    // While a job runs, a close from the window manager is vetoed and the window stays.
    EXPECT_TRUE(CloseFromWindowManager(f.progress));
    EXPECT_TRUE(f.progress->IsShown());
    f.progress->Finish();
    f.progress->Show();
    // No job: the window goes out of sight but stays for its owner.
    EXPECT_TRUE(CloseFromWindowManager(f.progress));
    EXPECT_FALSE(f.progress->IsShown());
    // Lets any deferred work run, so the Begin below proves the close only hid the window and did
    // not destroy it.
    wxTheApp->ProcessPendingEvents();
    f.progress->Begin(false);  // still a live window
    f.progress->Finish();
}

TEST(ProgressCancelDialog, WorkerWritesWhileTheGuiThreadShows) {
    Fixture f;
    f.progress->Begin(true);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 20000; ++i) {
            f.progress->SetPercent(i % 101);
            f.progress->SetText(wxString::Format("Frame %d of many, a longer text to copy", i));
        }
        done = true;
    });
    while (!done) f.progress->ShowProgress();
    worker.join();
    // After the join, a last copy shows the final values the worker wrote.
    f.progress->ShowProgress();
    EXPECT_TRUE(f.progress->Label()->GetLabel().StartsWith("Frame "));
    EXPECT_LE(f.progress->Gauge()->GetValue(), 100);
    f.progress->Finish();
}

TEST(ProgressCancelDialog, HiddenRightAfterBeingShownStaysHidden) {
    Fixture f;
    f.progress->Begin(false);
    f.progress->Finish();
    EXPECT_FALSE(f.progress->IsShown());
    // About 200 ms of yielding lets any show or timer event queued by Begin run; none of them may
    // show the window again.
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    EXPECT_FALSE(f.progress->IsShown());
}
