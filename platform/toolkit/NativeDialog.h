#pragma once
// Dialogs that GTK runs itself (wxMessageDialog: its own loop, no wxWidgets modal
// loop) cannot be ended with EndModal. GUI thread only.

class wxDialog;

namespace vl::platform {

// Ends a natively run dialog as if its Cancel (or its close box) were pressed; false
// when dialog is not one.
bool CancelNativeDialog(wxDialog& dialog);

}  // namespace vl::platform
