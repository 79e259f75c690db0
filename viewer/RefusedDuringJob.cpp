#include "viewer/RefusedDuringJob.h"

#include <wx/window.h>

namespace vl {

RefusedDuringJob::RefusedDuringJob(std::function<bool()> refused, std::function<void()> tell)
    : refused_(std::move(refused)), tell_(std::move(tell)) {
    Bind(wxEVT_UPDATE_UI, &RefusedDuringJob::OnUpdateUI, this);
    Bind(wxEVT_TOOL, &RefusedDuringJob::OnCommand, this);
    Bind(wxEVT_MENU, &RefusedDuringJob::OnCommand, this);
}

RefusedDuringJob::~RefusedDuringJob() {
    Unbind(wxEVT_MENU, &RefusedDuringJob::OnCommand, this);
    Unbind(wxEVT_TOOL, &RefusedDuringJob::OnCommand, this);
    Unbind(wxEVT_UPDATE_UI, &RefusedDuringJob::OnUpdateUI, this);
}

void RefusedDuringJob::OnUpdateUI(wxUpdateUIEvent& event) {
    // A window's update of itself (a toolbar's) is not a command's: a toolbar
    // disabled as a window keeps its tools from being drawn again as they change.
    const auto* window = dynamic_cast<const wxWindow*>(event.GetEventObject());
    if (window && window->GetId() == event.GetId()) {
        event.Skip();
        return;
    }
    if (refused_()) {
        event.Enable(false);
        return;
    }
    // Enabled again, unless the window's own handlers say otherwise: a command they
    // leave alone would stay as the job left it.
    event.Enable(true);
    if (wxEvtHandler* next = GetNextHandler()) next->ProcessEventLocally(event);
    event.Skip(false);
}

void RefusedDuringJob::OnCommand(wxCommandEvent& event) {
    if (refused_()) {
        tell_();
        return;
    }
    event.Skip();
}

}  // namespace vl
