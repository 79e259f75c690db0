#pragma once
// The progress window of long jobs that hold the renderer (image capture, movies,
// light maps): a gauge, a line or two of text, and a Cancel button.
//
// Threads: the job may write the percent and the text from any thread; only the
// window's 100 ms timer, on the GUI thread, copies them into the controls.
// Everything else (Reset, Begin, Finish, showing and hiding, onCancel) runs on the
// GUI thread.
//
// Use: Begin (reset, show, timer on); SetPercent/SetText while working; Finish
// (timer off, hidden). A click of Cancel, Escape and the window manager's close
// while the timer runs all call onCancel (the job runner's cancel); the window
// stays until the job has ended, since the job still writes into it. The window
// takes the keyboard as it shows, for Escape; every other key does nothing: Cancel
// is no default button and never has the keyboard, so Return or Space, meant for
// another window, does not end the job.

#include "viewer/forms/_ProgressCancelDialog.h"

#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace vl {

class ProgressCancelDialog : public _ProgressCancelDialog {
public:
    static constexpr int kTimerPeriodMs = 100;

    explicit ProgressCancelDialog(wxWindow* parent);
    ~ProgressCancelDialog() override;

    // Clears the gauge and the label, shows or hides Cancel and centres the window
    // on its parent.
    void Reset(bool showCancel);
    // Reset, show with the keyboard, and start the timer.
    void Begin(bool showCancel);
    // Stop the timer and hide.
    void Finish();

    // Any thread. The percent is limited to 0 .. 100.
    void SetPercent(int percent);
    void SetText(const wxString& text);
    wxString Text() const;
    bool Running() const { return timer_.IsRunning(); }

    // Remembers what was asked last (see wanted_).
    bool Show(bool show = true) override;

    // GUI thread: the timer's work, copying percent and text into the controls.
    void ShowProgress();

    // GUI thread: the user asked the job to end.
    std::function<void()> onCancel;
    // GUI thread, read on each tick when set: the percent, for a job that leaves it
    // to the window to ask (instead of SetPercent).
    std::function<int()> percentSource;

protected:
    void OnCancel(wxCommandEvent& event) override;
    void OnTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnShow(wxShowEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void RequestCancel();

private:
    // What Show was asked last. GTK may report the window shown after a quick show
    // and hide (the map arrives late); it is then hidden again.
    bool wanted_ = false;
    // Where Reset put the window, until it first moves on the screen.
    wxPoint placedAt_;
    bool placing_ = false;
    wxTimer timer_;
    std::atomic<int> percent_{0};
    mutable std::mutex textLock_;
    wxString text_;  // deep copies only: wxString shares nothing between threads then
};

}  // namespace vl
