#pragma once
// The close box of a dialog ends it with Cancel, once: the handler does not let
// the close event go on, so the toolkit's own close handling (which presses
// Cancel) does not end the dialog a second time.

#include <wx/dialog.h>

inline void EndDialogOnce(wxDialog& dialog, int code) {
    if (dialog.IsModal()) {
        dialog.EndModal(code);
    } else {
        dialog.SetReturnCode(code);
        dialog.Hide();
    }
}
