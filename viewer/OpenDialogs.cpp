#include "viewer/OpenDialogs.h"

#include "platform/toolkit/NativeDialog.h"

#include <wx/dialog.h>

#include <algorithm>

namespace vl {

namespace {
constexpr int kBoxesEndedAfterMs = 20;
}

OpenDialogs::OpenDialogs() {
    boxesEnded_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (onExit) onExit();
    });
    Register();
}

int OpenDialogs::Enter(wxDialog* dialog) {
    open_.push_back({dialog, false});
    return wxID_NONE;
}

void OpenDialogs::Exit(wxDialog* dialog) {
    const auto last = std::find_if(open_.rbegin(), open_.rend(), [dialog](const Open& o) { return o.dialog == dialog; });
    if (last != open_.rend()) open_.erase(std::next(last).base());
    if (onExit) onExit();
}

void OpenDialogs::CancelInnermost() {
    // Only the innermost: the toolkit ends an outer loop while an inner one runs
    // in no reliable way. The next call, once it has gone, ends the one around it.
    if (open_.empty()) return;
    wxDialog* dialog = open_.back().dialog;
    // Innermost of all are the boxes the toolkit opens over a dialog of its own
    // (a file dialog's error box), listed nowhere but by the toolkit. Their loops
    // end only once this thread has returned to them, so the next call comes from
    // a timer rather than from the queue this thread empties before it returns.
    if (platform::CancelToolkitBoxesOver(*dialog)) {
        if (!boxesEnded_.IsRunning()) boxesEnded_.StartOnce(kBoxesEndedAfterMs);
        return;
    }
    if (open_.back().cancelled) return;
    // A dialog may be listed twice (a message box's loop is announced twice).
    for (Open& open : open_)
        if (open.dialog == dialog) open.cancelled = true;
    // The toolkit's own loop ends with EndModal; a native one (a file dialog) answers Cancel.
    if (dialog->IsModal())
        dialog->EndModal(wxID_CANCEL);
    else
        platform::CancelNativeDialog(*dialog);
}

}  // namespace vl
