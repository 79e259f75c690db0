#pragma once
// The viewer program's start-up, from the application's OnInit: shared by the
// program and by the test programs that run the same frame.

#include <wx/string.h>

class wxApp;

namespace vl {

class MainFrame;

// Numbers with a decimal point, the application's names for its settings, the
// command line (-h<channel> -p<host process>), the main frame built and shown
// with programFolder as the working folder (its pictures load from there; the
// previous folder comes back afterwards), and the host told the viewer is up.
// Null when the command line does not name both (the usage text went to stderr),
// or the host is gone before the viewer could take the channel over. Once the host
// is gone the process ends within 2 s, closed as for the host's quit where it can.
MainFrame* StartViewer(wxApp& app, const wxString& programFolder);

}  // namespace vl
