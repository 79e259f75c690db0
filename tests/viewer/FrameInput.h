#pragma once
// The user's input to the main frame as the toolkit delivers it: events sent
// straight to the window that would receive them, without a window manager or a
// synthetic keyboard in between.

#include "viewer/MainFrame.h"

#include <wx/event.h>
#include <wx/toolbar.h>

namespace vl::test {

// A click of a tool; propagates to the frame as the toolbar's own event does.
inline bool ClickTool(MainFrame& frame, int id) {
    wxToolBar* toolBar = frame.GetToolBar();
    wxCommandEvent event(wxEVT_TOOL, id);
    event.SetEventObject(toolBar);
    return toolBar->GetEventHandler()->ProcessEvent(event);
}

inline bool ChooseMenuItem(MainFrame& frame, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(&frame);
    return frame.GetEventHandler()->ProcessEvent(event);
}

inline void PressKey(MainFrame& frame, int keyCode, bool down) {
    wxKeyEvent event(down ? wxEVT_KEY_DOWN : wxEVT_KEY_UP);
    event.m_keyCode = keyCode;
    event.SetEventObject(frame.DrawingPanel());
    frame.DrawingPanel()->GetEventHandler()->ProcessEvent(event);
}

// A mouse event at a point of the drawing panel; rotation for the wheel.
inline void SendMouse(MainFrame& frame, wxEventType type, wxPoint at, int rotation = 0) {
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.m_wheelRotation = rotation;
    event.m_wheelDelta = 120;
    event.SetEventObject(frame.DrawingPanel());
    frame.DrawingPanel()->GetEventHandler()->ProcessEvent(event);
}

}  // namespace vl::test
