#pragma once
// The "Log" tool window: an empty, read-only text field. The main frame creates it
// hidden, keeps its place with the other window layouts, and holds it for its own
// life; its close box only hides it. GUI thread only.

#include "viewer/forms/_LogPanel.h"

namespace vl {

class LogPanel : public _LogPanel {
public:
    explicit LogPanel(wxWindow* parent);
    ~LogPanel() override;

private:
    void OnClose(wxCloseEvent& event);

    wxWindow* parent_;
};

}  // namespace vl
