#pragma once
// Whether a window shows every text and control whole, as the toolkit lays it out:
// every shown child at least its best size and inside its parent's client area (a
// scroll area's: inside all that it scrolls over),
// every toolbar as wide as all of its tools (none in an overflow menu) and every
// tool named, every single-line field wide enough for its text, every status
// field wide enough for its text.

#include <string>
#include <vector>

class wxWindow;

namespace vl::test {

// One line per fault, naming the control by its path from the top window.
std::vector<std::string> FitFaults(wxWindow* top);

// Every top-level window's tree, for a failure message.
std::string DescribeTree(wxWindow* top);

}  // namespace vl::test
