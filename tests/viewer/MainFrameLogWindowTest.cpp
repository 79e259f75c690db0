// The main frame's log window: made with the frame, placed from the stored layout,
// and hidden whatever that layout says.

#include "MainFrameTestSupport.h"
#include "WxTestEnvironment.h"

#include <gtest/gtest.h>

using namespace vl;
using namespace vl::test;

TEST(MainFrameLogWindow, HiddenWhateverTheStoredLayoutSays) {
    ScopedMemoryConfig config;
    config->Write("/Layouts/LogPanel/Visible", true);
    config->Write("/Layouts/LogPanel/PosX", 40L);
    config->Write("/Layouts/LogPanel/PosY", 50L);
    config->Write("/Layouts/LogPanel/Width", 420L);
    config->Write("/Layouts/LogPanel/Height", 310L);
    FramePtr frame = NewFrame();
    wxTopLevelWindow* log = frame->GetPanels().log;
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->GetTitle(), "Log");
    EXPECT_FALSE(log->IsShown());
    EXPECT_EQ(log->GetSize(), wxSize(420, 310));
    EXPECT_EQ(log->GetParent(), frame.get());
}
