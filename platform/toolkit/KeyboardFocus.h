#pragma once
// The keyboard's focus given to a window whatever the toolkit believes. wxWidgets
// keeps a window's focus as it last heard of it: when disabling its frame took the
// focus away while another top-level window was active (a job's progress window, a
// file dialog), no focus-out reaches it, and its SetFocus then does nothing.
// GUI thread only.

class wxWindow;

namespace vl::platform {

// Makes window (one without scroll bars of its own) the focus of its top-level
// window: keys reach it whenever that window is the active one. Nothing for a
// disabled or hidden window, which cannot hold the focus.
void TakeKeyboardFocus(wxWindow& window);

}  // namespace vl::platform
