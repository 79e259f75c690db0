#include "viewer/OpenDialogs.h"

#include "platform/toolkit/NativeDialog.h"

#include <wx/dialog.h>

#include <algorithm>

namespace vl {

int OpenDialogs::Enter(wxDialog* dialog) {
    open_.push_back({dialog, false});
    return wxID_NONE;
}

void OpenDialogs::Exit(wxDialog* dialog) {
    const auto last = std::find_if(open_.rbegin(), open_.rend(), [dialog](const Open& o) { return o.dialog == dialog; });
    if (last != open_.rend()) open_.erase(std::next(last).base());
}

void OpenDialogs::CancelAll() {
    for (Open& open : open_) {
        if (open.cancelled) continue;
        open.cancelled = true;
        // The toolkit's own loop ends with EndModal; a native one (a message box) answers Cancel.
        if (open.dialog->IsModal())
            open.dialog->EndModal(wxID_CANCEL);
        else
            platform::CancelNativeDialog(*open.dialog);
    }
}

}  // namespace vl
