#pragma once
// Dialogs that GTK runs itself (wxMessageDialog: its own loop, no wxWidgets modal
// loop) cannot be ended with EndModal, nor can the boxes GTK opens over a dialog
// of its own (a file chooser's error box), which wxWidgets never hears of.
// GUI thread only.

class wxDialog;

namespace vl::platform {

// Ends a natively run dialog as if its Cancel (or its close box) were pressed; false
// when dialog is not one.
bool CancelNativeDialog(wxDialog& dialog);

// Ends the toolkit's own boxes shown over dialog (transient for it, or for a box
// over it), innermost first, as if their Cancel were pressed; each runs a loop of
// its own above the dialog's, which goes once the box's handler returns. False
// when none is shown.
bool CancelToolkitBoxesOver(wxDialog& dialog);

}  // namespace vl::platform
