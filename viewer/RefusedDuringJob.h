#pragma once
// What a window refuses while a job holds the renderer, shown and said: pushed onto
// a window (the main frame, the presets panel), it answers the update-UI events of
// the window's tools and menu items as disabled while refused() holds, before the
// window's own handlers (the toolkit draws a tool's picture greyed only when the
// tool itself is disabled), and a tool or menu command that comes all the same is
// not run but told why (tell). Otherwise the window's handlers decide, a command
// none of them enables or disables being enabled. GUI thread only; pop it before
// the window goes.

#include <wx/event.h>

#include <functional>

namespace vl {

class RefusedDuringJob final : public wxEvtHandler {
public:
    RefusedDuringJob(std::function<bool()> refused, std::function<void()> tell);
    ~RefusedDuringJob() override;

private:
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnCommand(wxCommandEvent& event);

    std::function<bool()> refused_;
    std::function<void()> tell_;
};

}  // namespace vl
