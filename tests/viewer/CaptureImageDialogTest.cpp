// The image settings dialog: what it shows from the configuration, what OK checks
// and stores, Cancel and the close box; the size check behind it; the log window.

#include "DialogTesting.h"
#include "WxTestEnvironment.h"
#include "renderer/RenderImage.h"
#include "viewer/CaptureFileFilters.h"
#include "viewer/CaptureImageDialog.h"
#include "viewer/LogPanel.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <memory>

using namespace vl;
using vl::test::ExpectMessage;

namespace {

// The default limit of each OpenDialog. Among the sizes the tests below check against it, only
// 16000 x 16000 is expected to need more.
constexpr std::size_t kMemoryLimit = std::size_t{1} << 30;  // 1 GiB of float image

// Owns one capture dialog with no parent and 800 x 600 as the window size it reports, shown
// modelessly so that a test can set its controls and click its buttons directly; the toolkit
// destroys it when the helper goes out of scope.
struct OpenDialog {
    std::unique_ptr<CaptureImageDialog> dialog;
    explicit OpenDialog(std::size_t memoryLimit = kMemoryLimit)
        : dialog(new CaptureImageDialog(nullptr, wxSize(800, 600), memoryLimit)) {
        dialog->Show();
        // An empty format list means showing did not fill the controls; InitDialog sends the init
        // event that loads the stored choices, and the check keeps them from being loaded a second
        // time.
        if (Formats()->GetCount() == 0) dialog->InitDialog();
    }
    // Top-level windows are deleted by the toolkit after Destroy, so ownership is released instead
    // of letting unique_ptr delete the dialog.
    ~OpenDialog() { dialog.release()->Destroy(); }
    template <class T>
    T* Control(int id) const {
        // Null when no child has that id or the child is of another type.
        return dynamic_cast<T*>(dialog->FindWindow(id));
    }
    wxChoice* Formats() const { return Control<wxChoice>(kCaptureFormatList); }
    wxRadioButton* WindowSize() const { return Control<wxRadioButton>(kCaptureWindowSize); }
    wxRadioButton* Custom() const { return Control<wxRadioButton>(kCaptureCustomSize); }
    wxTextCtrl* Width() const { return Control<wxTextCtrl>(kCaptureWidth); }
    wxTextCtrl* Height() const { return Control<wxTextCtrl>(kCaptureHeight); }
    // Builds the command event the button itself would send, with the button as its object, and
    // processes it synchronously, so the dialog's handler for that id, message boxes included, has
    // run before Click returns. The id must name a child of the dialog.
    void Click(int id) const {
        wxWindow* button = dialog->FindWindow(id);
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
};

// Tells a key that was never written apart from one written with a zero or default value, which
// ReadLong with a default cannot.
bool Stored(const test::ScopedMemoryConfig& config, const char* key) {
    return config->HasEntry(key);
}

}  // namespace

// Each filter is a description and a pattern split by a bar; CaptureFormatName keeps the part
// before it, so "PNG (*.png)|*.png" gives "PNG (*.png)", the text the format list shows.
TEST(CaptureFileFilters, ThreeFormatsNamedUpToTheirBar) {
    ASSERT_EQ(CaptureFileFilters().size(), 3u);
    EXPECT_EQ(CaptureFileFilters()[0], "JPEG (*.jpg)|*.jpg");
    EXPECT_EQ(CaptureFileFilters()[1], "PNG (*.png)|*.png");
    EXPECT_EQ(CaptureFileFilters()[2], "BMP (*.bmp)|*.bmp");
    EXPECT_EQ(CaptureFormatName(CaptureFileFilters()[1]), "PNG (*.png)");
}

// Sides below 3 are too small, and kMaxImageSide is the largest side accepted. With BytesFor(2000,
// 1000) as the limit, an image of exactly that size fits and one more row does not, so the memory
// cap is inclusive.
TEST(CaptureSize, RangeAndMemoryCap) {
    const struct {
        long width, height;
        std::size_t limit;
        CaptureSizeProblem expected;
    } cases[] = {
        {3, 3, kMemoryLimit, CaptureSizeProblem::None},
        {2, 480, kMemoryLimit, CaptureSizeProblem::TooSmall},
        {640, -5, kMemoryLimit, CaptureSizeProblem::TooSmall},
        {kMaxImageSide, 3, kMemoryLimit, CaptureSizeProblem::None},
        {kMaxImageSide + 1, 480, kMemoryLimit, CaptureSizeProblem::TooLarge},
        // Narrowed to 32 bits this would be 3.
        {4294967299L, 480, kMemoryLimit, CaptureSizeProblem::TooLarge},
        {2000, 1000, RenderImage::BytesFor(2000, 1000), CaptureSizeProblem::None},
        {2000, 1001, RenderImage::BytesFor(2000, 1000), CaptureSizeProblem::TooMuchMemory},
        {16000, 16000, kMemoryLimit, CaptureSizeProblem::TooMuchMemory},
    };
    // The streamed size names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(CheckCaptureSize(c.width, c.height, c.limit), c.expected) << c.width << " x " << c.height;
}

// Stored values the dialog cannot use fall back one by one. Formats 7 and -4 are not among the
// three entries and show JPEG. Size 2 is neither 0 nor 1 and shows the window size. A width of
// 16385, one past the 16384 named as the largest side, shows 640 while a height of 16384 is kept,
// and a height of 0 shows 480.
TEST(CaptureImageDialog, ShowsTheStoredChoicesOrTheDefaults) {
    const struct {
        long format, size, width, height;  // -1: not stored
        const char* shownFormat;
        bool custom;
        const char *shownWidth, *shownHeight;
    } cases[] = {
        {-1, -1, -1, -1, "JPEG (*.jpg)", false, "640", "480"},
        {2, 1, 1920, 1080, "BMP (*.bmp)", true, "1920", "1080"},
        {1, 0, 300, 200, "PNG (*.png)", false, "300", "200"},
        {7, 0, -1, -1, "JPEG (*.jpg)", false, "640", "480"},
        {-4, 0, -1, -1, "JPEG (*.jpg)", false, "640", "480"},
        {1, 2, 99999999999, 0, "PNG (*.png)", false, "640", "480"},
        {1, 1, 16385, 16384, "PNG (*.png)", true, "640", "16384"},
    };
    for (const auto& c : cases) {
        // A fresh in-memory configuration for each case. It is declared before the dialog, so the
        // dialog reads it when it initialises and is destroyed before it.
        test::ScopedMemoryConfig config;
        if (c.format != -1) config->Write("/CaptureImageDialog/Format", c.format);
        if (c.size != -1) config->Write("/CaptureImageDialog/Size", c.size);
        if (c.width != -1) config->Write("/CaptureImageDialog/Width", c.width);
        if (c.height != -1) config->Write("/CaptureImageDialog/Height", c.height);
        OpenDialog d;
        EXPECT_EQ(d.dialog->GetTitle(), "Image Settings");
        ASSERT_EQ(d.Formats()->GetCount(), 3u);
        EXPECT_EQ(d.Formats()->GetString(2), "BMP (*.bmp)");
        EXPECT_EQ(d.Formats()->GetStringSelection(), c.shownFormat) << c.format;
        EXPECT_EQ(d.Custom()->GetValue(), c.custom);
        EXPECT_EQ(d.WindowSize()->GetValue(), !c.custom);
        EXPECT_EQ(d.Width()->GetValue(), c.shownWidth);
        EXPECT_EQ(d.Height()->GetValue(), c.shownHeight);
        // The fields stay open to typing whichever size is chosen.
        EXPECT_TRUE(d.Width()->IsEnabled());
    }
}

// Each case must bring up exactly one error box with that text. "12.5" and a number too long for a
// long count as no number at all, while 4294967299 parses and is then too large.
TEST(CaptureImageDialog, OkChecksTheCustomSizeBeforeStoringAnything) {
    const struct {
        const char *width, *height;
        const char* message;  // empty: the dialog closes
    } cases[] = {
        {"abc", "480", "Invalid parameters."},
        {"640", "", "Invalid parameters."},
        {"12.5", "480", "Invalid parameters."},
        {"1920", "2", "Width and Height must be larger than 2."},
        {"-640", "480", "Width and Height must be larger than 2."},
        {"4294967299", "480", "Width and Height must not be larger than 16384."},
        {"99999999999999999999", "480", "Invalid parameters."},
        {"16000", "16000", "An image of 16000 x 16000 pixels needs more memory than the renderer may use."},
    };
    for (const auto& c : cases) {
        test::ScopedMemoryConfig config;
        OpenDialog d;
        // Neither call sends an event; OK reads the radio button and both fields as they stand.
        d.Custom()->SetValue(true);
        d.Width()->ChangeValue(c.width);
        d.Height()->ChangeValue(c.height);
        wxString message;
        // Click runs with ExpectMessage answering the box. The box's text lands in message, and
        // the test fails if no message box appears or it lacks the error icon.
        wxTEST_DIALOG(d.Click(wxID_OK), ExpectMessage(&message));
        EXPECT_EQ(message, c.message) << c.width << " x " << c.height;
        EXPECT_TRUE(d.dialog->IsShown()) << "stays open";
        // Entries are counted recursively across all groups, so a write under any path would show.
        EXPECT_EQ(config->GetNumberOfEntries(true), 0u) << "nothing stored";
        EXPECT_EQ(d.Width()->GetValue(), c.width) << "the fields as the user left them";
    }
}

// The custom size with a height of " 3 ": blanks around the number are accepted, and 3, the
// smallest side allowed, is stored. Size 1 is the custom choice and Format is the list position.
TEST(CaptureImageDialog, OkStoresWhatItAccepted) {
    {
        test::ScopedMemoryConfig config;
        OpenDialog d;
        d.Custom()->SetValue(true);
        d.Formats()->SetSelection(1);
        d.Width()->ChangeValue("1920");
        d.Height()->ChangeValue(" 3 ");
        // Any message box raised by OK would fail the test here, so a size that OK accepts brings
        // up none.
        test::WithoutDialogs([&] { d.Click(wxID_OK); });
        EXPECT_FALSE(d.dialog->IsShown());
        EXPECT_EQ(config->ReadLong("/CaptureImageDialog/Width", 0), 1920);
        EXPECT_EQ(config->ReadLong("/CaptureImageDialog/Height", 0), 3);
        EXPECT_EQ(config->ReadLong("/CaptureImageDialog/Size", 0), 1);
        EXPECT_EQ(config->ReadLong("/CaptureImageDialog/Format", 0), 1);
        wxString filter;
        long width = 0, height = 0;
        // GetSettings gives the full filter string, bar and pattern included, not just the listed
        // name.
        EXPECT_TRUE(d.dialog->GetSettings(filter, width, height));
        EXPECT_EQ(filter, "PNG (*.png)|*.png");
        EXPECT_EQ(width, 1920);
        EXPECT_EQ(height, 3);
    }
    {
        // The window's size: the fields are not read, and what they hold is not stored.
        test::ScopedMemoryConfig config;
        // With nothing stored the window size is chosen.
        OpenDialog d;
        d.Formats()->SetSelection(2);
        d.Width()->ChangeValue("garbage");
        d.Height()->ChangeValue("");
        test::WithoutDialogs([&] { d.Click(wxID_OK); });
        EXPECT_FALSE(d.dialog->IsShown());
        EXPECT_EQ(config->ReadLong("/CaptureImageDialog/Size", -1), 0);
        EXPECT_EQ(config->ReadLong("/CaptureImageDialog/Format", -1), 2);
        EXPECT_FALSE(Stored(config, "/CaptureImageDialog/Width"));
        EXPECT_FALSE(Stored(config, "/CaptureImageDialog/Height"));
        wxString filter;
        long width = 0, height = 0;
        EXPECT_TRUE(d.dialog->GetSettings(filter, width, height));
        EXPECT_EQ(filter, "BMP (*.bmp)|*.bmp");
        // The 800 x 600 that OpenDialog passed to the dialog's constructor.
        EXPECT_EQ(wxSize(width, height), wxSize(800, 600));
    }
}

// Both ways leave the width field changed; neither may store it, nor the format or the size
// choice.
TEST(CaptureImageDialog, CancelAndTheCloseBoxStoreNothing) {
    for (const bool closeBox : {false, true}) {
        test::ScopedMemoryConfig config;
        OpenDialog d;
        d.Custom()->SetValue(true);
        d.Width()->ChangeValue("1000");
        if (closeBox) {
            // The close event the window manager's close box would send, with veto allowed as for
            // a user's close.
            wxCloseEvent close(wxEVT_CLOSE_WINDOW, d.dialog->GetId());
            close.SetEventObject(d.dialog.get());
            close.SetCanVeto(true);
            test::WithoutDialogs([&] { d.dialog->GetEventHandler()->ProcessEvent(close); });
        } else {
            test::WithoutDialogs([&] { d.Click(wxID_CANCEL); });
        }
        EXPECT_FALSE(d.dialog->IsShown());
        if (closeBox) {
            // The close box must end the dialog as Cancel does; for the Cancel button only the
            // hiding is checked.
            EXPECT_EQ(d.dialog->GetReturnCode(), wxID_CANCEL);
        }
        EXPECT_EQ(config->GetNumberOfEntries(true), 0u);
    }
}

namespace {
// Counts toolkit assertions while CountAssertion stands in for the usual handler.
int g_assertions = 0;
void CountAssertion(const wxString&, int, const wxString&, const wxString&, const wxString&) {
    ++g_assertions;
}
}  // namespace

// Checks that closing a modal dialog ends it without any toolkit assertion, such as one from
// ending the modal loop a second time. The previous handler is restored before the checks, so a
// failing expectation does not leave it in place.
TEST(CaptureImageDialog, TheCloseBoxEndsAModalDialogOnce) {
    test::ScopedMemoryConfig config;
    g_assertions = 0;
    const wxAssertHandler_t previous = wxSetAssertHandler(&CountAssertion);
    auto* dialog = new CaptureImageDialog(nullptr, wxSize(800, 600), kMemoryLimit);
    // CallAfter queues Close to run from the event loop that ShowModal enters, so the dialog is
    // closed while it is modal.
    wxTheApp->CallAfter([dialog] { dialog->Close(); });
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
    wxSetAssertHandler(previous);
    EXPECT_EQ(g_assertions, 0) << "ended twice";
    EXPECT_EQ(config->GetNumberOfEntries(true), 0u);
    // Destroy rather than delete, as for any top-level window.
    dialog->Destroy();
}

TEST(LogPanel, AnEmptyReadOnlyToolWindowThatOnlyHides) {
    auto* parent = new wxFrame(nullptr, wxID_ANY, "parent");
    auto* log = new LogPanel(parent);
    EXPECT_EQ(log->GetTitle(), "Log");
    EXPECT_EQ(log->GetSize(), wxSize(500, 300));
    EXPECT_TRUE(log->HasFlag(wxFRAME_TOOL_WINDOW));
    EXPECT_TRUE(log->HasFlag(wxFRAME_FLOAT_ON_PARENT));
    wxTextCtrl* text = nullptr;
    // The text control is not a direct child: it is looked for among the children of the log
    // window's first child.
    for (wxWindow* child : log->GetChildren().front()->GetChildren())
        if ((text = dynamic_cast<wxTextCtrl*>(child))) break;
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->IsMultiLine());
    EXPECT_FALSE(text->IsEditable());
    EXPECT_TRUE(text->IsEmpty());
    log->Show();
    // Close reports false because the close was vetoed and the window only hidden.
    EXPECT_FALSE(log->Close());  // the close box
    EXPECT_FALSE(log->IsShown());
    // A window closed for good would be deleted while pending events are processed; showing it
    // afterwards shows that it was kept.
    wxTheApp->ProcessPendingEvents();
    log->Show();  // still there
    EXPECT_TRUE(log->IsShown());
    // The log window goes with its parent; the pending events let the toolkit finish deleting both
    // before the next test.
    parent->Destroy();
    wxTheApp->ProcessPendingEvents();
}
