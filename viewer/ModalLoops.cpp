#include "viewer/ModalLoops.h"

#include "platform/toolkit/NativeDialog.h"
#include "platform/toolkit/PopupMenu.h"

#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/window.h>

#include <algorithm>

namespace vl {

namespace {
constexpr int kBoxesEndedAfterMs = 20;
}

std::vector<ModalLoops*>& ModalLoops::Instances() {
    static std::vector<ModalLoops*> instances;
    return instances;
}

ModalLoops::ModalLoops() {
    boxesEnded_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (onExit) onExit();
    });
    Register();
    Instances().push_back(this);
}

ModalLoops::~ModalLoops() {
    std::erase(Instances(), this);
    Unregister();
}

int ModalLoops::PopupMenu(wxWindow& window, wxMenu& menu, const wxPoint& at) {
    // A copy: a loop's end may let an instance go (its frame closes).
    for (ModalLoops* loops : std::vector<ModalLoops*>(Instances())) loops->Entered({nullptr, &menu, false});
    const int chosen = window.GetPopupMenuSelectionFromUser(menu, at);
    for (ModalLoops* loops : std::vector<ModalLoops*>(Instances()))
        if (std::find(Instances().begin(), Instances().end(), loops) != Instances().end()) loops->Left(&menu);
    return chosen;
}

int ModalLoops::Enter(wxDialog* dialog) {
    Entered({dialog, nullptr, false});
    return wxID_NONE;
}

void ModalLoops::Exit(wxDialog* dialog) {
    Left(dialog);
}

void ModalLoops::Entered(const Open& open) {
    open_.push_back(open);
}

void ModalLoops::Left(const void* loop) {
    const auto last = std::find_if(open_.rbegin(), open_.rend(), [loop](const Open& o) {
        return static_cast<const void*>(o.dialog) == loop || static_cast<const void*>(o.menu) == loop;
    });
    if (last != open_.rend()) open_.erase(std::next(last).base());
    if (onExit) onExit();
}

void ModalLoops::CancelInnermost() {
    // Only the innermost: the toolkit ends an outer loop while an inner one runs
    // in no reliable way. The next call, once it has gone, ends the one around it.
    if (open_.empty()) return;
    Open& innermost = open_.back();
    if (innermost.menu != nullptr) {
        if (innermost.cancelled) return;
        innermost.cancelled = true;
        platform::CancelPopupMenu(*innermost.menu);
        return;
    }
    wxDialog* dialog = innermost.dialog;
    // Innermost of all are the boxes the toolkit opens over a dialog of its own
    // (a file dialog's error box), listed nowhere but by the toolkit. Their loops
    // end only once this thread has returned to them, so the next call comes from
    // a timer rather than from the queue this thread empties before it returns.
    if (platform::CancelToolkitBoxesOver(*dialog)) {
        if (!boxesEnded_.IsRunning()) boxesEnded_.StartOnce(kBoxesEndedAfterMs);
        return;
    }
    if (innermost.cancelled) return;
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
