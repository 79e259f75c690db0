#include "viewer/LogPanel.h"

#include <wx/intl.h>

namespace vl {

LogPanel::LogPanel(wxWindow* parent) : _LogPanel(parent, wxID_ANY, _("Log"), wxDefaultPosition, wxSize(500, 300)),
                                       parent_(parent) {
    Bind(wxEVT_CLOSE_WINDOW, &LogPanel::OnClose, this);
}

LogPanel::~LogPanel() {
    Unbind(wxEVT_CLOSE_WINDOW, &LogPanel::OnClose, this);
}

void LogPanel::OnClose(wxCloseEvent& event) {
    // Its owner holds it until the owner goes; then the close cannot be refused.
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    event.Veto();
    Hide();
}

}  // namespace vl
