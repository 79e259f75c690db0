#pragma once
// Where a top-level window's frame stands on the screen, as the display server has
// it. The toolkit keeps its own copy of the place, which a window manager's notice
// of a restack (openbox answers every raise with one) sets to the place of the
// window inside the frame: one title bar lower than the frame stands. GUI thread only.

#include <wx/gdicmn.h>

#include <optional>

class wxTopLevelWindow;

namespace vl::platform {

// Starts following the display server's notices of the window's place; best before
// the window first shows. FrameOnScreen starts it too.
void FollowFramePlace(const wxTopLevelWindow& window);

// The frame's outer rectangle, the window manager's decorations included (the
// window's own rectangle without a window manager); none while the window is not
// shown, and none while the program has asked for a place the server has not
// noticed yet: the toolkit's copy is the truer one then.
std::optional<wxRect> FrameOnScreen(const wxTopLevelWindow& window);

}  // namespace vl::platform
