// The stored settings as outside input: hostile files never reach a window or block
// the viewer, and unusable files are left as they are.

#include "WxTestEnvironment.h"
#include "platform/fs/PrivateFolder.h"
#include "viewer/ViewerSettings.h"
#include "viewer/WindowLayout.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/frame.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace vl;

namespace {

// The application's configuration file under a private home, restored afterwards.
class HostileSettings {
public:
    // Points HOME at a fresh private folder and detaches the global config, so OpenViewerSettings
    // creates a new one that reads the file there. The destructor deletes that config and restores
    // the previous config and HOME.
    HostileSettings() {
        const char* home = std::getenv("HOME");
        // An unset HOME is restored as empty rather than left unset.
        previousHome_ = home ? home : "";
        setenv("HOME", home_.Path().c_str(), 1);
        previousConfig_ = wxConfigBase::Set(nullptr);
    }
    ~HostileSettings() {
        delete wxConfigBase::Set(previousConfig_);
        setenv("HOME", previousHome_.c_str(), 1);
    }
    std::filesystem::path File() const {
        // Asks wxWidgets for this application's local config file name, which on this platform it
        // derives from HOME.
        return wxFileConfig::GetLocalFileName(wxTheApp->GetAppName(), wxCONFIG_USE_LOCAL_FILE).utf8_string();
    }
    void Write(const std::string& bytes) const {
        std::ofstream(File(), std::ios::binary) << bytes;
    }

private:
    platform::PrivateFolder home_ {"settings-home"};
    std::string previousHome_;
    wxConfigBase* previousConfig_ = nullptr;
};

// The default rectangle and minimum size that every case passes to RestoreWindowLayout.
const wxRect kDefault(10, 20, 500, 400);
const wxSize kMinimum(300, 200);

}  // namespace

TEST(ViewerSettings, HostileValuesKeepTheirDefaults) {
    struct Case {
        const char* name;
        std::string file;
        wxRect expected;
    };
    // The explicit length 16 keeps the embedded zero bytes, which would otherwise end the literal
    // early.
    const std::string junk("\x01\xff\xfe\x00[\x80=\x7f\n\x00\x00=]]\r\n", 16);
    // A value out of range falls back to its own default only. In the first row the positions 30
    // and 40 are kept while the size returns to 500 x 400. A height of 1025 is refused, but
    // exactly 1280 x 1024 is accepted.
    const Case cases[] = {
        {"huge and negative sizes", "[Layouts/Test]\nWidth=99999999\nHeight=-5\nPosX=30\nPosY=40\n",
         wxRect(30, 40, 500, 400)},
        // Xvfb's screen is 1280 x 1024: a window of 30000 x 30000 took the display
        // server 3.6 GB and the viewer a render of that size.
        {"larger than the displays", "[Layouts/Test]\nWidth=30000\nHeight=1025\nPosX=30\nPosY=40\n",
         wxRect(30, 40, 500, 400)},
        {"as large as the displays", "[Layouts/Test]\nWidth=1280\nHeight=1024\nPosX=0\nPosY=0\n",
         wxRect(0, 0, 1280, 1024)},
        {"overflowing numbers", "[Layouts/Test]\nWidth=99999999999999999999999999\nPosX=-99999999999999999999\n",
         kDefault},
        {"not numbers", "[Layouts/Test]\nWidth=nan\nHeight=inf\nPosX=0x10\nPosY=1e3\nVisible=maybe\n", kDefault},
        {"binary junk", junk, kDefault},
        {"valid values", "[Layouts/Test]\nWidth=640\nHeight=480\nPosX=5\nPosY=6\nVisible=1\n", wxRect(5, 6, 640, 480)},
    };
    // Each case gets its own home and config file, so nothing carries over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileSettings settings;
        settings.Write(c.file);
        OpenViewerSettings();
        ASSERT_NE(wxConfigBase::Get(false), nullptr);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "settings");
        RestoreWindowLayout("/Layouts/Test/", kDefault, kMinimum, frame, false);
        EXPECT_EQ(frame->GetPosition(), c.expected.GetPosition());
        EXPECT_EQ(frame->GetSize(), c.expected.GetSize());
        frame->Destroy();
        // A missing key answers with its default.
        EXPECT_TRUE(ReadStoredBool("/Layouts/Test/Missing", true));
        wxConfigBase::Get()->Flush();
    }
}

TEST(ViewerSettings, StoredNumbersOutsideTheirRangeKeepTheirDefaults) {
    HostileSettings settings;
    settings.Write("[N]\nnan=nan\ninf=-inf\nhuge=1e309\nhex=0x10\ncomma=1,5\nword=fast\nempty=\nbelow=0.099\n"
                   "low=0.1\nhigh=3\nabove=3.0001\nexponent=2.5e-1\n");
    OpenViewerSettings();
    const struct {
        const char* key;
        double expected;
    } cases[] = {{"nan", 7}, {"inf", 7}, {"huge", 7}, {"hex", 7},         {"comma", 7},  {"word", 7},
                 {"empty", 7}, {"below", 7}, {"low", 0.1}, {"high", 3}, {"above", 7}, {"exponent", 0.25},
                 {"missing", 7}};
    // The default is 7 and the range is 0.1 to 3, inclusive at both ends. So 0.1 and 3 are kept,
    // 0.099 and 3.0001 fall to 7, as does any text that is not a whole decimal number, and 2.5e-1
    // reads as 0.25.
    for (const auto& c : cases)
        EXPECT_EQ(ReadStoredDouble(wxString("/N/") + c.key, 7, 0.1, 3), c.expected) << c.key;
    // ReadStoredLong with range 0 to 5 accepts 3.
    EXPECT_EQ(ReadStoredLong("/N/high", 7, 0, 5), 3);
    EXPECT_EQ(ReadStoredLong("/N/exponent", 7, 0, 5), 7) << "not a whole number";
}

TEST(ViewerSettings, UnusableFilesAreNeitherReadNorOverwritten) {
    {
        SCOPED_TRACE("a 10 MB line");
        HostileSettings settings;
        // 10 << 20 digits make a single line of 10 MiB of sevens.
        settings.Write("[Layouts/Test]\nWidth=" + std::string(10 << 20, '7') + "\n");
        OpenViewerSettings();
        EXPECT_EQ(ReadStoredLong("/Layouts/Test/Width", 123, 0, kMaxLayoutExtent), 123);
        wxConfigBase::Get()->Write("/Layouts/Test/Height", 5);
        wxConfigBase::Get()->Flush();
        // The file keeps its exact size: 10 MiB of digits plus 22 bytes for the section line,
        // "Width=" and the final newline. The Height write was therefore not flushed into it.
        EXPECT_EQ(std::filesystem::file_size(settings.File()), (10u << 20) + 22u);
    }
    {
        SCOPED_TRACE("a directory in place of the file");
        HostileSettings settings;
        // A directory sits at the config path; the write and flush below must leave it as a
        // directory.
        std::filesystem::create_directory(settings.File());
        OpenViewerSettings();
        EXPECT_EQ(ReadStoredLong("/Layouts/Test/Width", 123, 0, kMaxLayoutExtent), 123);
        wxConfigBase::Get()->Write("/Layouts/Test/Width", 5);
        wxConfigBase::Get()->Flush();
        EXPECT_TRUE(std::filesystem::is_directory(settings.File()));
    }
}

TEST(ViewerSettings, StoredValuesSurviveARestart) {
    HostileSettings settings;
    OpenViewerSettings();
    wxConfigBase::Get()->Write("/Layouts/Test/Width", 777);
    wxConfigBase::Get()->Flush();
    // Deleting the global config stands for the program ending; the second OpenViewerSettings then
    // reads the file afresh.
    delete wxConfigBase::Set(nullptr);
    OpenViewerSettings();
    EXPECT_EQ(ReadStoredLong("/Layouts/Test/Width", 0, 0, kMaxLayoutExtent), 777);
}
