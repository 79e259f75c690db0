#pragma once
// Driving the viewer's own modal dialogs in tests: shown for real with the
// user's actions run once they are up, or answered through the toolkit's modal
// hook when some other code shows them. The toolkit's assertions (a dialog
// ended twice, an unmet expectation) fail the test.

#include "ModalAnswers.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/debug.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/testing.h>
#include <wx/timer.h>

#include <functional>

namespace vl::test {

// For the scope of a test: a toolkit assertion is a test failure.
class AssertionsFail {
public:
    AssertionsFail() {
        previous_ = wxSetAssertHandler([](const wxString& file, int line, const wxString& function,
                                          const wxString& condition, const wxString& message) {
            ADD_FAILURE_AT(file.utf8_string().c_str(), line)
                << function.utf8_string() << ": " << condition.utf8_string() << " " << message.utf8_string();
        });
    }
    ~AssertionsFail() { wxSetAssertHandler(previous_); }

private:
    wxAssertHandler_t previous_;
};

inline constexpr int kStillOpen = 4242;

// ShowModal, with `user` run once the dialog is up; a dialog the user left open
// ends after a few seconds with kStillOpen.
inline int RunModal(wxDialog& dialog, const std::function<void()>& user) {
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) {
        if (dialog.IsModal()) dialog.EndModal(kStillOpen);
    });
    guard.StartOnce(5000);
    dialog.CallAfter(user);
    return dialog.ShowModal();
}

// A click of a dialog's button, as the button sends it.
inline bool PressButton(wxDialog& dialog, int id) {
    wxWindow* button = dialog.FindWindow(id);
    if (button == nullptr) return false;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    return button->GetEventHandler()->ProcessEvent(event);
}

// A choice of a list entry, as the list sends it.
inline void Select(wxChoice* choice, int index) {
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(event);
}

// A click on a radio button, as the button sends it.
inline void Click(wxRadioButton* radio) {
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(event);
}

}  // namespace vl::test
