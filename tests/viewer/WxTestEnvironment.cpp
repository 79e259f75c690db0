#include "WxTestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>

namespace vl::test {

const char* SourceDir() {
    const char* dir = std::getenv("VL_SOURCE_DIR");
    return dir ? dir : ".";
}

namespace {

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "viewer_window_tests";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run under xvfb-run";
        ASSERT_TRUE(wxTheApp->CallOnInit());
        // Errors go to stderr; a log dialog would wait for a click that never comes.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        // So would the toolkit's dialog for a failed assertion: it fails the test instead.
        wxSetAssertHandler([](const wxString& file, int line, const wxString& function, const wxString& condition,
                              const wxString& message) {
            ADD_FAILURE_AT(file.utf8_string().c_str(), line)
                << function.utf8_string() << ": " << condition.utf8_string() << " " << message.utf8_string();
        });
        wxInitAllImageHandlers();
        wxSetWorkingDirectory(SourceDir());
    }
    void TearDown() override {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

}  // namespace
}  // namespace vl::test
