#pragma once
// wxTEST_DIALOG for GoogleTest: an expectation that is not met fails the test, and
// a dialog nobody expected is dismissed (Cancel) instead of waiting for a user.

#define wxTEST_DIALOG_HOOK_CLASS vl::test::GTestModalHook

#include "viewer/MessageDialog.h"

#include <gtest/gtest.h>
#include <wx/testing.h>

#include <functional>

namespace vl::test {

class GTestModalHook : public wxTestingModalHook {
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    int Enter(wxDialog* dialog) override {
        const int result = wxTestingModalHook::Enter(dialog);
        if (result != wxID_NONE) return result;
        ADD_FAILURE() << "a dialog nobody answered: " << DescribeUnexpectedDialog(dialog);
        return wxID_CANCEL;
    }
    void ReportFailure(const wxString& message) override { ADD_FAILURE() << message; }
    wxString DescribeUnexpectedDialog(wxDialog* dialog) const override {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            return "a message box \"" + box->GetMessage() + "\"";
        return wxTestingModalHook::DescribeUnexpectedDialog(dialog);
    }
};

// Runs fn and fails the test when it opens any modal dialog (which is dismissed).
inline void WithoutDialogs(const std::function<void()>& fn) {
    GTestModalHook hook(__FILE__, __LINE__, "WithoutDialogs");
    fn();
    hook.CheckUnmetExpectations();
}

// Answers a modal dialog of type T by running act on it (the dialog is not shown;
// act may set its controls and press its buttons) and returning answer.
template <class T>
class ExpectModalDoing : public wxExpectModalBase<T, ExpectModalDoing<T>> {
public:
    ExpectModalDoing(std::function<void(T*)> act, int answer) : act_(std::move(act)), answer_(answer) {}

protected:
    int OnInvoked(T* dialog) const override {
        act_(dialog);
        return answer_;
    }

private:
    std::function<void(T*)> act_;
    int answer_;
};

// A message box whose text is kept for the test to check; the test fails unless
// the box shows that icon (the error icon, unless told otherwise).
class ExpectMessage : public wxExpectModalBase<MessageDialog, ExpectMessage> {
public:
    explicit ExpectMessage(wxString* text, long icon = wxICON_ERROR) : text_(text), icon_(icon) {}

protected:
    int OnInvoked(MessageDialog* dialog) const override {
        *text_ = dialog->GetMessage();
        EXPECT_EQ(dialog->GetMessageDialogStyle() & wxICON_MASK, icon_) << "the icon of \"" << *text_ << "\"";
        return wxID_OK;
    }

private:
    wxString* text_;
    long icon_;
};

}  // namespace vl::test
